// A fixture whose test body runs on the main queue: a RunLoop installed for the test, and a bounded
// wait that runs queued answers until a condition holds (a hang is the failure, not slowness).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "platform/MainQueue.h"

namespace ardeno::test {

class MainQueueTest : public ::testing::Test {
protected:
    void SetUp() override { MainQueue::install(&loop_); }
    void TearDown() override { MainQueue::install(nullptr); }
    bool runUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        loop_.runUntil([&] { return done() || std::chrono::steady_clock::now() > deadline; });
        return done();
    }

    RunLoop loop_;
};

}  // namespace ardeno::test

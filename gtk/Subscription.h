// Helpers for views that follow models: an observer held for as long as the view lives, and a
// widget's own handler kept quiet while the view writes a model's value into that widget.
#pragma once

#include <sigc++/connection.h>

#include <utility>

#include "app/Widgets.h"

namespace ardeno::gtk {

// An observer of a model for as long as this lives; the model must outlive it.
class Subscription {
public:
    Subscription() = default;
    Subscription(Observable& model, Observable::Observer observer)
        : model_(&model), token_(model.addObserver(std::move(observer))) {}
    Subscription(Subscription&& other) noexcept
        : model_(std::exchange(other.model_, nullptr)), token_(other.token_) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            model_ = std::exchange(other.model_, nullptr);
            token_ = other.token_;
        }
        return *this;
    }
    ~Subscription() { reset(); }
    void reset() {
        if (model_) model_->removeObserver(token_);
        model_ = nullptr;
    }

private:
    Observable* model_ = nullptr;
    int token_ = 0;
};

// Blocks a widget's signal connection for this scope: a value shown from the model is not a
// person's move, so it must not go back to the model as one.
class ScopedBlock {
public:
    explicit ScopedBlock(sigc::connection& connection)
        : connection_(connection), wasBlocked_(connection.block()) {}
    ~ScopedBlock() { connection_.block(wasBlocked_); }
    ScopedBlock(const ScopedBlock&) = delete;
    ScopedBlock& operator=(const ScopedBlock&) = delete;

private:
    sigc::connection& connection_;
    bool wasBlocked_;
};

}  // namespace ardeno::gtk

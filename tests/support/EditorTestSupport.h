// An editor screen over a store and Documents folder of the test's own, on a small phone profile
// so that every tier stays small, with the preview view's presented frames kept for checking.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "EngineTestSupport.h"
#include "PrismelContext.h"
#include "TempDirectory.h"
#include "app/AppDelegate.h"
#include "app/ViewController.h"
#include "platform/MainQueue.h"

namespace ardeno::test {

class EditorTest : public ::testing::Test {
protected:
    // A phone whose longer side is 480 points at scale 1: preview box 310 x 312 pixels,
    // thumbnails 45 pixels on the short side.
    explicit EditorTest(const std::string& profile = "phone-480@1");
    ~EditorTest() override;

    // The editor after viewDidLoad and the first viewWillAppear.
    ViewController& startEditor();
    // Opens an image as import would hand it over.
    void openPhoto(const Image& image);
    // The last frame the preview view presented.
    Bitmap presentedFrame();
    // film(exposure -0.1(image)) computed by the engine directly, for comparing.
    Bitmap filmLook(const Image& image, const std::string& film, int strength);

    RunLoop loop_;
    TempDirectory dir_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<AppDelegate> app_;
    std::unique_ptr<Application> application_;
    std::unique_ptr<ViewController> editor_;
    std::mutex frameMutex_;
    Bitmap lastFrame_;
    std::string profile_;
};

// A smooth, colourful test photo (no sharp edges, so resampling barely changes it).
Image gradientPhoto(int width, int height, ImageOrientation orientation = ImageOrientation::Up);

}  // namespace ardeno::test

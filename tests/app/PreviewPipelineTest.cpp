// The preview pipeline on its own, with a host of the test's: a request made while a frame is
// drawn replaces the one due (a film replaced in time is never loaded), tiers made on a worker are
// adopted on the main thread, and the Mood image is made once per tier and radius.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "EditorTestSupport.h"
#include "PrismelContext.h"
#include "app/PreviewPipeline.h"
#include "platform/MainQueue.h"

namespace ardeno {
namespace {

class Preview : public ::testing::Test {
protected:
    Preview() {
        MainQueue::install(&loop_);
        session_.setWorkingImage(test::gradientPhoto(120, 90));
        pipeline_ = std::make_unique<PreviewPipeline>(
            device_,
            PreviewPipeline::Host{
                .look = [this] { return look_; },
                .moodRadius = [this] { return moodRadius_; },
                .moodImage =
                    [this](const Image& image, float) {
                        ++moodImages_;
                        return image;
                    },
                .batch = [] { return false; },
                .notify = [this](Notice::Kind, std::string text) { notices_.push_back(std::move(text)); },
            });
        pipeline_->previewView()->setPresenter([this](const Bitmap&) {
            std::lock_guard lock(framesMutex_);
            ++frames_;
        });
    }
    ~Preview() override {
        pipeline_.reset();
        MainQueue::install(nullptr);
    }
    int frames() {
        std::lock_guard lock(framesMutex_);
        return frames_;
    }

    RunLoop loop_;
    DeviceProfile device_ = DeviceProfile::parse("phone-480@1").value();
    EditSession session_;
    prismel::PrismelFilmLook look_ = prismel::PrismelFilmLook::forTable("TLVN_02.jpg", 8);
    std::optional<float> moodRadius_;
    int moodImages_ = 0;
    std::vector<std::string> notices_;
    std::mutex framesMutex_;
    int frames_ = 0;
    std::unique_ptr<PreviewPipeline> pipeline_;
};

TEST_F(Preview, ARequestWhileAFrameIsDrawnReplacesTheOneDue) {
    pipeline_->buildTiers(session_);
    // The processing queue held up: the first request is the frame in flight, the missing film is
    // due and then replaced before it is drawn, so it is never loaded.
    std::promise<void> hold;
    prismel::dispatchAsyncOnProcessingQueue([held = hold.get_future().share()] { held.wait(); });
    pipeline_->updatePreview();
    look_ = prismel::PrismelFilmLook::forTable("NotAFilm.jpg", 10);
    pipeline_->updatePreview();
    look_ = prismel::PrismelFilmLook::forTable("TLVN_03.jpg", 5);
    pipeline_->updatePreview();
    EXPECT_TRUE(pipeline_->refreshPending());
    hold.set_value();
    pipeline_->finishPendingPreview();
    EXPECT_FALSE(pipeline_->refreshPending());
    EXPECT_EQ(frames(), 2);
    EXPECT_TRUE(notices_.empty()) << notices_.front();

    // The same missing film drawn is told, once, and the preview still shows the photo.
    look_ = prismel::PrismelFilmLook::forTable("NotAFilm.jpg", 10);
    pipeline_->updatePreview();
    pipeline_->finishPendingPreview();
    EXPECT_EQ(frames(), 3);
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_NE(notices_.front().find("NotAFilm"), std::string::npos) << notices_.front();
}

TEST_F(Preview, TiersMadeOnAWorkerAreAdoptedAndTheMoodImageIsMadeOncePerTier) {
    // Nothing to draw before there is a tier.
    pipeline_->updatePreview();
    EXPECT_FALSE(pipeline_->refreshPending());

    auto made = std::async(std::launch::async, [session = session_, device = device_] {
                    return PreviewPipeline::makeTiers(session, device, false);
                }).get();
    pipeline_->adoptTiers(std::move(made));
    const Image& tier = pipeline_->previewTier();
    EXPECT_NEAR(tier.width(), pipeline_->sizeCompressed().width, 1);
    EXPECT_NEAR(tier.height(), pipeline_->sizeCompressed().height, 1);
    EXPECT_EQ(pipeline_->sizeOriginal(), (prismel::Size{120, 90}));
    EXPECT_LT(pipeline_->thumbnailTier().width(), tier.width());

    // Batch use draws nothing: the working image stands in for both tiers.
    const auto batch = PreviewPipeline::makeTiers(session_, device_, true);
    EXPECT_EQ(batch.preview.bitmap().data(), session_.workingImage().bitmap().data());
    EXPECT_EQ(batch.thumbnail.bitmap().data(), session_.workingImage().bitmap().data());

    moodRadius_ = 1.05f;
    for (int strength : {3, 4}) {
        look_.strength = strength;
        pipeline_->updatePreview();
        pipeline_->finishPendingPreview();
    }
    EXPECT_EQ(moodImages_, 1);
    moodRadius_ = 2.0f;
    pipeline_->updatePreview();
    EXPECT_EQ(moodImages_, 2);
    pipeline_->buildTiers(session_);
    pipeline_->updatePreview();
    pipeline_->finishPendingPreview();
    EXPECT_EQ(moodImages_, 3);
    EXPECT_EQ(frames(), 4);
    EXPECT_TRUE(notices_.empty());
}

}  // namespace
}  // namespace ardeno

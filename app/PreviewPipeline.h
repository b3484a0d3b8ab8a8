// The editor's preview pipeline: the preview and thumbnail tiers of the working image, the preview
// view that shows the film chosen on the preview tier, the original view that shows the photo as
// opened, and the preview refresh that draws the newest choice without waiting for it.
//
// Threads: requests are made on the main thread, which owns the tiers and the original. A refresh
// is drawn on the processing queue by a chain whose objects live there alone; one frame is drawn
// at a time, and a request made while a frame is drawn replaces the one due after it (the newest
// choice wins; frames are never queued). The queue never waits on the main thread: errors of a
// frame are told through the Host on the main queue. Workers make tiers with the static makeTiers
// from a copy of the session; the main thread adopts them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "Linux/PrismelPicture.h"
#include "Linux/PrismelView.h"
#include "PrismelFilmLookupFilter.h"
#include "app/DeviceProfile.h"
#include "app/EditSession.h"
#include "app/Widgets.h"

namespace ardeno {

class PreviewPipeline {
public:
    // What the pipeline asks of the screen that holds it; all called on the main thread.
    struct Host {
        // The film look chosen now.
        std::function<prismel::PrismelFilmLook()> look;
        // The Mood radius of the preview while the Mood is shown; nothing without it.
        std::function<std::optional<float>()> moodRadius;
        // The preview tier through the Mood effect at that radius (the tier itself when it fails).
        std::function<Image(const Image&, float)> moodImage;
        // Batch use: no preview view or original view is drawn, the tiers are the working image.
        std::function<bool()> batch;
        std::function<void(Notice::Kind, std::string)> notify;
    };
    PreviewPipeline(const DeviceProfile& device, Host host);
    ~PreviewPipeline();
    PreviewPipeline(const PreviewPipeline&) = delete;
    PreviewPipeline& operator=(const PreviewPipeline&) = delete;

    // --- Tiers ---
    // The preview and thumbnail tiers of a working image, with the sizes and rotation code they
    // are drawn at.
    struct Tiers {
        Image preview, thumbnail;
        prismel::Size sizeOriginal, sizeCompressed;
        int rotationCode = 2;
    };
    // Made from a copy of the session anywhere (a worker's bake).
    static Tiers makeTiers(const EditSession& session, const DeviceProfile& device, bool batch);
    // Taken over on the main thread.
    void adoptTiers(Tiers tiers);
    void buildTiers(const EditSession& session) { adoptTiers(makeTiers(session, device_, host_.batch())); }
    // The tiers made again at the device's sizes (another profile); the Mood image goes with the
    // old tier, and the original follows when it is the preview tier itself.
    void remakeTiers(const EditSession& session);
    const Image& previewTier() const { return preview_; }
    const Image& thumbnailTier() const { return thumbnail_; }
    prismel::Size sizeOriginal() const { return sizeOriginal_; }
    prismel::Size sizeCompressed() const { return sizeCompressed_; }
    int rotationCode() const { return rotationCode_; }

    // --- The preview view ---
    const std::shared_ptr<prismel::PrismelView>& previewView() const { return previewView_; }
    // Redraws the preview from the current choice without waiting for it.
    void updatePreview();
    // Waits until the preview shows the newest choice: the frame being drawn and the one due after
    // it. Main thread; for code that must see the frame (tests, a read-back) and before the preview
    // is drawn another way.
    void finishPendingPreview();
    // Whether a preview frame is being drawn or due.
    bool refreshPending() const;
    // Waits for the frame in flight and drops the one due: the preview is about to be drawn
    // another way, which is newer than both.
    void settle();
    // input → filter (its input rotation set by the caller) → view (fill mode 1), drawn and waited
    // for; the picture it was drawn from, for the caller to take apart. A refresh still due on the
    // preview view is dropped first.
    std::shared_ptr<prismel::PrismelPicture> showThroughChain(
        const Image& input, const std::shared_ptr<prismel::PrismelOutput>& filter,
        const std::shared_ptr<prismel::PrismelView>& view);

    // --- The original view ---
    const std::shared_ptr<prismel::PrismelView>& originalView() const { return originalView_; }
    // The preview tier as it is now becomes what the original view shows.
    void keepOriginal() {
        originalSource_ = preview_;
        originalRotate_ = rotationCode_;
    }
    // Shows the original, drawn again at the original view's size now (the window may have been
    // resized since the photo was opened).
    void originalShow();
    void originalHide() { originalViewHidden_ = true; }
    bool originalViewHidden() const { return originalViewHidden_; }

private:
    struct Chain;
    struct Request;
    Request request();
    // Notices about frames drawn since the last call (the film of a frame could not be loaded).
    void reportErrors();

    const DeviceProfile& device_;
    Host host_;
    Image preview_, thumbnail_;
    prismel::Size sizeOriginal_, sizeCompressed_;
    int rotationCode_ = 2;
    std::uint64_t tiersGeneration_ = 0;  // changes whenever the preview tier is made again
    std::shared_ptr<prismel::PrismelView> previewView_, originalView_;
    Image originalSource_;  // what the original view shows, and its rotation code
    int originalRotate_ = 2;
    bool originalViewHidden_ = true;
    // The chain kept on the processing queue with the frame in flight and the one due after it;
    // the Mood image of the preview tier, made once per input.
    std::shared_ptr<Chain> chain_;
    std::optional<std::pair<std::tuple<std::uint64_t, float>, Image>> mood_;
    // Notices of frames that end after the pipeline has gone are dropped.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace ardeno

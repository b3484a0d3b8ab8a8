#include "app/PreviewPipeline.h"

#include <mutex>
#include <vector>

#include "PrismelContext.h"
#include "PrismelExposureFilter.h"
#include "PrismelLookupTableGroup.h"
#include "app/Orientation.h"
#include "platform/ImageCodec.h"
#include "platform/MainQueue.h"

namespace ardeno {

using prismel::asInput;

using prismel::PrismelInput;
using prismel::PrismelOutput;
using prismel::PrismelPicture;
using prismel::PrismelView;
using prismel::Size;

namespace {}  // namespace

// One preview frame as chosen on the main thread: its input (the preview tier or its Mood image,
// named by the tiers' generation, Mood and radius), the look, the film pass's rotation and size.
struct PreviewPipeline::Request {
    std::tuple<std::uint64_t, bool, float> input;
    Image image;
    prismel::PrismelFilmLook look;
    prismel::PrismelInputRotation rotation = prismel::noRotation;
    Size size;
};

// The preview's chain, kept across refreshes: the uploaded input stays while only the film or its
// strength changes, and the film group (exposure −0.1 and film in one pass) made for the chosen
// film stays while its strength changes (a uniform), so dragging the slider draws without
// uploading anything. The chain's objects are
// touched only on the processing queue; the frame in flight, the one due and the errors are
// shared with the main thread under the mutex. The queue draws a due frame as soon as the one in
// flight is presented, so drawing never waits for the main thread, which paints meanwhile.
struct PreviewPipeline::Chain {
    std::shared_ptr<PrismelView> view;
    std::optional<std::tuple<std::uint64_t, bool, float>> input;
    std::shared_ptr<PrismelPicture> picture;
    std::shared_ptr<PrismelOutput> film;  // the group linked now
    std::string groupFilm;                // the film (and its base table) the kept group is for
    std::shared_ptr<PrismelOutput> group;

    std::mutex mutex;
    bool inFlight = false;
    std::unique_ptr<Request> due;
    std::vector<std::string> errors;

    // On the processing queue.
    void draw(const Request& request);
    void drawWhileDue(std::unique_ptr<Request> request, std::function<void()> drawn);
    void unlink() {
        if (picture) picture->removeAllTargets();
        if (film) film->removeAllTargets();
    }
};

void PreviewPipeline::Chain::draw(const Request& request) {
    bool newPicture = false;
    if (input != request.input || !picture) {
        if (picture) picture->removeAllTargets();
        picture = std::make_shared<PrismelPicture>(request.image);
        input = request.input;
        newPicture = true;
    }
    const std::string filmName = request.look.baseTableName + "+" + request.look.tableName;
    if (filmName != groupFilm) {
        group.reset();
        groupFilm = filmName;
    }
    if (auto kept = std::dynamic_pointer_cast<prismel::PrismelFilmLookupFilter>(group))
        kept->setStrength(request.look.strength);
    if (!group) {
        auto made = ardeno::makeExposedFilmFilter(request.look);
        if (made) {
            group = *made;
        } else {
            // Shown without its film, and not kept: the film may load next time.
            groupFilm.clear();
            auto exposure = std::make_shared<prismel::PrismelExposureFilter>();
            exposure->setExposure(kChainExposure);
            group = exposure;
            std::lock_guard lock(mutex);
            errors.push_back(made.error());
        }
    }
    if (group != film || newPicture) {
        // Taking the picture's targets away first keeps it from handing its last frame to the new
        // group as it is added: the frame is drawn once, below.
        picture->removeAllTargets();
        if (film && group != film) film->removeAllTargets();
        picture->addTarget(asInput(group));
        film = group;
    }
    asInput(group)->setInputRotation(request.rotation, 0);
    group->forceProcessingAtSize(request.size);
    group->addTarget(view);
    view->setFillMode(prismel::PrismelFillMode::aspectFit);
    // A still table reaches a kept group's second input once per frame, as a new group's does when
    // it is made.
    if (auto table = std::dynamic_pointer_cast<prismel::PrismelLookupTableGroup>(group))
        table->lookupImageSource()->processImage();
    // No capture: nothing reads this frame back but the view, and a capture would keep every
    // frame's framebuffer of a kept group out of the pool. On this queue the frame is drawn and
    // presented before processImage returns.
    picture->processImage();
}

void PreviewPipeline::Chain::drawWhileDue(std::unique_ptr<Request> request, std::function<void()> drawn) {
    while (request) {
        draw(*request);
        std::lock_guard lock(mutex);
        request = std::move(due);
        if (!request) inFlight = false;
    }
    drawn();
}

PreviewPipeline::PreviewPipeline(const DeviceProfile& device, Host host)
    : device_(device), host_(std::move(host)) {
    const Size box = device_.previewBox();
    previewView_ = std::make_shared<PrismelView>(box, device_.screenScale());
    originalView_ = std::make_shared<PrismelView>(box, device_.screenScale());
}

PreviewPipeline::~PreviewPipeline() {
    if (!chain_) return;
    // The frame in flight ends and the chain comes apart on the queue; no frame is due any more
    // and nobody is left to hear of errors.
    {
        std::lock_guard lock(chain_->mutex);
        chain_->due.reset();
    }
    prismel::dispatchSyncOnProcessingQueue([chain = chain_] { chain->unlink(); });
}

// ---------------------------------------------------------------------------------------------
// Tiers

PreviewPipeline::Tiers PreviewPipeline::makeTiers(const EditSession& session, const DeviceProfile& device,
                                                  bool batch) {
    const Image& working = session.workingImage();
    const bool swap = orientationCase(working.imageOrientation()).swapsSides;
    Tiers tiers;
    tiers.rotationCode = session.rotationCode();
    tiers.sizeOriginal = session.sizeOriginal();
    tiers.sizeCompressed = tiers.sizeOriginal;
    if (batch) {
        // Nothing is shown in batch use: the working image stands in for both display tiers.
        tiers.preview = tiers.thumbnail = working;
        return tiers;
    }
    const Bitmap& stored = working.bitmap();
    // The preview tier starts from a quality 0.7 re-encoding, which drops memory before the resize.
    auto decoded = jpegRoundTrip(Image(stored), JPEGOptions{70});
    tiers.preview = decoded ? Image(decoded->bitmap(), 1.0, working.imageOrientation())
                            : Image(stored, 1.0, working.imageOrientation());
    const double textureLimit = prismel::PrismelContext::maximumTextureSizeForThisDevice();
    tiers.sizeCompressed =
        DeviceProfile::boundedTierSize(device.previewTierSize(tiers.sizeOriginal, swap), textureLimit);
    tiers.preview = Image(imageOrEmpty(resizedImage(tiers.preview, tiers.sizeCompressed)).bitmap(), 1.0,
                          working.imageOrientation());
    const Size thumbnailSize =
        DeviceProfile::boundedTierSize(device.thumbnailTierSize(tiers.sizeCompressed), textureLimit);
    tiers.thumbnail = Image(imageOrEmpty(resizedImage(tiers.preview, thumbnailSize)).bitmap(), 1.0,
                            working.imageOrientation());
    return tiers;
}

void PreviewPipeline::adoptTiers(Tiers tiers) {
    assertMainThread("The tiers were taken over");
    ++tiersGeneration_;
    rotationCode_ = tiers.rotationCode;
    sizeOriginal_ = tiers.sizeOriginal;
    sizeCompressed_ = tiers.sizeCompressed;
    preview_ = std::move(tiers.preview);
    thumbnail_ = std::move(tiers.thumbnail);
}

void PreviewPipeline::remakeTiers(const EditSession& session) {
    // No film applied since the photo was opened: the original is the preview tier itself.
    const bool originalIsTier = originalSource_.bitmap().data() == preview_.bitmap().data();
    buildTiers(session);
    mood_.reset();
    if (originalIsTier) originalSource_ = preview_;
}

// ---------------------------------------------------------------------------------------------
// The preview refresh

PreviewPipeline::Request PreviewPipeline::request() {
    Request request;
    const std::optional<float> radius = host_.moodRadius();
    request.input = {tiersGeneration_, radius.has_value(), radius.value_or(0.0f)};
    request.image = preview_;
    if (radius) {
        // The Mood effect is costly: made once for this tier and radius.
        const std::tuple<std::uint64_t, float> key{tiersGeneration_, *radius};
        if (!mood_ || mood_->first != key) mood_.emplace(key, host_.moodImage(preview_, *radius));
        request.image = mood_->second;
    }
    // "LKUP.png" (no film) makes a plain filter.
    request.look = host_.look();
    request.rotation = inputRotationForCode(rotationCode_);
    request.size = sizeCompressed_;
    return request;
}

void PreviewPipeline::updatePreview() {
    if (preview_.empty()) return;
    assertMainThread("The preview was refreshed");
    auto next = std::make_unique<Request>(request());
    if (!chain_) {
        chain_ = std::make_shared<Chain>();
        chain_->view = previewView_;
    }
    {
        std::lock_guard lock(chain_->mutex);
        if (chain_->inFlight) {
            // One frame at a time: this choice is drawn as soon as the frame in flight is done,
            // unless a newer one replaces it first.
            chain_->due = std::move(next);
            return;
        }
        chain_->inFlight = true;
    }
    prismel::dispatchAsyncOnProcessingQueue([this, chain = chain_,
                                             next = std::shared_ptr<Request>(std::move(next)),
                                             alive = std::weak_ptr<char>(alive_)]() mutable {
        chain->drawWhileDue(std::make_unique<Request>(std::move(*next)), [this, alive] {
            MainQueue::current().post([this, alive] {
                if (alive.lock()) reportErrors();
            });
        });
    });
}

void PreviewPipeline::reportErrors() {
    if (!chain_) return;
    std::vector<std::string> errors;
    {
        std::lock_guard lock(chain_->mutex);
        errors.swap(chain_->errors);
    }
    for (auto& error : errors) host_.notify(Notice::Kind::Error, std::move(error));
}

bool PreviewPipeline::refreshPending() const {
    if (!chain_) return false;
    std::lock_guard lock(chain_->mutex);
    return chain_->inFlight;
}

void PreviewPipeline::finishPendingPreview() {
    if (!chain_) return;
    // The queue draws the frame due right after the one in flight, in the same task.
    if (refreshPending()) prismel::dispatchSyncOnProcessingQueue([] {});
    reportErrors();
}

void PreviewPipeline::settle() {
    if (!chain_) return;
    {
        std::lock_guard lock(chain_->mutex);
        chain_->due.reset();
    }
    finishPendingPreview();
}

std::shared_ptr<PrismelPicture> PreviewPipeline::showThroughChain(
    const Image& input, const std::shared_ptr<PrismelOutput>& filter,
    const std::shared_ptr<PrismelView>& view) {
    // A refresh drawn after this frame would overwrite it with an older choice.
    if (view == previewView_) settle();
    auto picture = std::make_shared<PrismelPicture>(input);
    view->setFillMode(prismel::PrismelFillMode::aspectFit);
    picture->addTarget(asInput(filter));
    filter->addTarget(view);
    filter->useNextFrameForImageCapture();
    picture->processImage();
    // Wait until the view has presented the frame before the chain can be taken apart; the view
    // reads its own pixels, so reading the filter's back as well would only repeat that work.
    prismel::dispatchSyncOnProcessingQueue([] {});
    return picture;
}

// ---------------------------------------------------------------------------------------------
// The original view

void PreviewPipeline::originalShow() {
    originalViewHidden_ = false;
    if (host_.batch() || originalSource_.empty()) return;
    // A chain of its own: the preview's chain may be in use for the film shown meanwhile.
    auto exposure = std::make_shared<prismel::PrismelExposureFilter>();
    exposure->setExposure(kChainExposure);
    exposure->setInputRotation(inputRotationForCode(originalRotate_), 0);
    auto picture = std::make_shared<PrismelPicture>(originalSource_);
    originalView_->setFillMode(prismel::PrismelFillMode::aspectFit);
    picture->addTarget(exposure);
    exposure->addTarget(originalView_);
    picture->processImage();
    prismel::dispatchSyncOnProcessingQueue([] {});
    exposure->removeAllTargets();
    picture->removeAllTargets();
}

}  // namespace ardeno

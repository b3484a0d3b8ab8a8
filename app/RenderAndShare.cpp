// The Save and the render panel; the shares are in ShareActions.cpp.
#include "app/RenderAndShare.h"

#include "app/Strings.h"
#include "platform/ImageCodec.h"

namespace ardeno {

namespace {

constexpr const char* kSavedFile = "ArdenoFilm.jpeg";
// Saves here only remove this file; none of them writes it.
constexpr const char* kShareFile = "Share.jpeg";

}  // namespace

// device_ and overlay_ are kept as references, so both must outlive this object, while the folder
// and the host callbacks are moved in and owned.
RenderAndShare::RenderAndShare(std::filesystem::path documents, const DeviceProfile& device,
                               ProgressOverlay& overlay, Host host)
    : documents_(std::move(documents)), device_(device), overlay_(overlay), host_(std::move(host)) {}

// Returns a reference to the member, made on first use unless setPhotoLibrary supplied one. The
// worker in startSave therefore captures its own copy of the shared_ptr, which keeps the library
// alive even if the member is replaced meanwhile.
const std::shared_ptr<PhotoLibrary>& RenderAndShare::photoLibrary() {
    if (!library_) library_ = std::make_shared<PhotoLibrary>();
    return library_;
}

// Only an authorised library leads to startSave, at once or from the answer to the request. A
// denied library is asked again just like an undetermined one.
void RenderAndShare::savePhoto() {
    auto& library = photoLibrary();
    switch (library->authorizationStatus()) {
        case PhotoLibraryAuthorizationStatus::Authorized:
            startSave();
            break;
        case PhotoLibraryAuthorizationStatus::NotDetermined:
        case PhotoLibraryAuthorizationStatus::Denied: {
            std::weak_ptr<char> alive = alive_;
            library->requestAuthorization([this, alive](PhotoLibraryAuthorizationStatus status) {
                // The answer may come after this object is gone; the check has to precede any use
                // of a member, host_ included.
                if (!alive.lock()) return;
                if (status == PhotoLibraryAuthorizationStatus::Authorized) {
                    startSave();
                    return;
                }
                Alert alert;
                alert.tag = 27;
                alert.message =
                    localizedString(kPhotosRefusedText, {{"folder", photoLibrary()->folder().string()}});
                // The button is pressed later still, so alive is checked once more.
                alert.actions.push_back({"OK", [this, alive] {
                                             if (alive.lock() && host_.openSettingsPage)
                                                 host_.openSettingsPage();
                                         }});
                host_.presentAlert(alert);
            });
            break;
        }
        // No request, alert or save follows here; the panel stays as it was.
        case PhotoLibraryAuthorizationStatus::Restricted:
            break;
    }
}

void RenderAndShare::startSave() {
    auto input = host_.saveInput();
    if (!input) {
        // Without a photo the overlay never shows: the error goes to the panel as the only
        // failure, with no asset address and no size note.
        finishSave(RenderOutcome{{}, {input.error()}, {}});
        return;
    }
    // The worker gets the photo, the library and the folder, never this piece: what it brings
    // back changes the panel here, on the main thread.
    auto outcome = std::make_shared<RenderOutcome>();
    std::weak_ptr<char> alive = alive_;
    // While the overlay is still shown this call returns false and neither callback runs, so the
    // press changes nothing. The worker fills outcome before the overlay queues the second
    // callback, so the two never touch it at the same time.
    overlay_.showWhileExecuting(
        [input = std::move(*input), library = photoLibrary(), documents = documents_, outcome]() mutable {
            *outcome = saveWork(std::move(input), library, documents);
        },
        [this, alive, outcome] {
            if (alive.lock()) finishSave(*outcome);
        });
}

// Blocks the caller for the whole render and shows no overlay. It does not ask for authorisation
// either, but ends in the same finishSave as the button's Save.
RenderOutcome RenderAndShare::savePhotoAction() {
    auto input = host_.saveInput();
    const RenderOutcome outcome = input ? saveWork(std::move(*input), photoLibrary(), documents_)
                                        : RenderOutcome{{}, {input.error()}, {}};
    finishSave(outcome);
    return outcome;
}

// A failed render or encode returns before any file is touched. After that the steps are
// independent: a failed library write is noted and the Documents copy is still attempted. One
// failure is enough to make saved() false, even with assetURL filled in.
RenderOutcome RenderAndShare::saveWork(SaveInput input, const std::shared_ptr<PhotoLibrary>& library,
                                       const std::filesystem::path& documents) {
    RenderOutcome outcome;
    auto photo = input.session.render(input.metadata);
    if (!photo) {
        outcome.failures.push_back(photo.error());
        return outcome;
    }
    outcome.sizeNote = photo->sizeNote;
    // One encode: the library photo's file, its metadata included; the other files are its bytes.
    auto bytes = library->encodePhoto(photo->stored, photo->properties);
    if (!bytes) {
        outcome.failures.push_back("the photo library: " + bytes.error());
        return outcome;
    }
    if (auto url = library->writeEncodedPhoto(*bytes))
        outcome.assetURL = *url;
    else
        outcome.failures.push_back("the photo library: " + url.error());
    // The share file of an earlier Save would hand over the wrong photo; a share makes it again.
    std::error_code ignored;
    // The error_code overload keeps a missing file, the usual case after a Save without shares,
    // from throwing.
    std::filesystem::remove(documents / kShareFile, ignored);
    if (auto written = writeFileAtomically(documents / kSavedFile, *bytes); !written)
        outcome.failures.push_back(std::string(kSavedFile) + ": " + written.error());
    return outcome;
}

// Both ways of saving end here, failed ones included, so rendersFinished_ counts attempts that
// ended and lastRenderSaved_ tells how the latest went.
void RenderAndShare::finishSave(const RenderOutcome& outcome) {
    assertMainThread("A save ended");
    movieCancel.hidden = true;
    movieClose.hidden = false;
    ++rendersFinished_;
    lastRenderSaved_ = outcome.saved();
    if (outcome.saved()) {
        movieLabel.text =
            localizedString(kSavedInCameraRollText, {{"folder", photoLibrary()->folder().string()}});
        if (!outcome.sizeNote.empty()) movieLabel.text += "\n" + outcome.sizeNote;
    } else {
        std::string text = "Not saved:";
        for (const auto& failure : outcome.failures) text += "\n" + failure;
        movieLabel.text = text;
        host_.notify(Notice::Kind::Error, text);
    }
    // Placing the top edge at panelTop is what opens the panel, since isOpen looks at the frame
    // and not at hidden.
    movieBackground.frame = {0, host_.panelTop(), device_.screenBounds().width, panelHeight()};
    movieBackground.hidden = false;
    changes.notifyObservers();
    // Comes last, so the host finds the label, the frame and the counters already set.
    if (host_.saved) host_.saved(outcome);
}

void RenderAndShare::closeRender() { deviceChanged(false); }

void RenderAndShare::deviceChanged(bool wasOpen) {
    const Size screen = device_.screenBounds();
    // A closed panel rests one point below the screen: on a height of 568 it sits at 569, and
    // isOpen's test against 568 gives false. wasOpen must be read under the old bounds, because a
    // panel parked at 321 for a height of 320 would count as open once the height is 568.
    movieBackground.frame = {0, wasOpen ? host_.panelTop() : screen.height + 1, screen.width, panelHeight()};
    changes.notifyObservers();
}

}  // namespace ardeno

// The editor's Save and its render panel with the shares.
//
// A Save renders the photo being edited once, encodes it once (JPEG with the library photo's
// metadata: orientation, GPS when allowed, sRGB) and stores those bytes in the photo library;
// "ArdenoFilm.jpeg" in the Documents folder is a copy of the same bytes. The panel then says where
// the photo went and offers the shares. Every share works on "Share.jpeg", which is made from the
// saved bytes when a share first asks for it: the saved photo, shown upright by every viewer that
// honours its orientation entry. "Fit into Square" draws that photo upright into "ShareSquare.jpeg".
//
// Threads: everything here runs on the main thread, except saveWork, which the progress overlay
// runs on its worker with a copy of what it needs; its outcome is applied on the main thread.
// Observers of `changes` hear of every change of the panel, its buttons and its notices.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/DeviceProfile.h"
#include "app/EditSession.h"
#include "app/ProgressOverlay.h"
#include "app/Sharing.h"
#include "app/Widgets.h"
#include "platform/PhotoLibrary.h"

namespace ardeno {

// What a Save takes from the editor: a copy of the photo being edited with its film and Mood
// chosen, and what its metadata may keep.
struct SaveInput {
    EditSession session;
    RenderMetadata metadata;
};

// What a Save wrote, and what failed; the panel says where the photo was saved only when nothing did.
struct RenderOutcome {
    std::string assetURL;  // the library photo
    std::vector<std::string> failures;
    std::string sizeNote;  // the photo was saved smaller than it was opened: the size and why
    bool saved() const { return failures.empty(); }
};

class RenderAndShare {
public:
    // What the piece asks of the screen that holds it; all called on the main thread.
    struct Host {
        // The photo being edited for a Save; an error when none is open.
        std::function<Expected<SaveInput>()> saveInput;
        // After a Save's outcome is on the panel: the screen's own controls follow.
        std::function<void(const RenderOutcome&)> saved;
        std::function<void(Alert)> presentAlert;
        std::function<void(Notice::Kind, std::string)> notify;
        std::function<void()> openSettingsPage;
        // Where the panel's top edge sits when it is up.
        std::function<double()> panelTop;
    };
    RenderAndShare(std::filesystem::path documents, const DeviceProfile& device, ProgressOverlay& overlay,
                   Host host);
    RenderAndShare(const RenderAndShare&) = delete;
    RenderAndShare& operator=(const RenderAndShare&) = delete;

    // --- Save ---
    // The save button: asks for the library folder when needed, then saves under the overlay.
    void savePhoto();
    // The same Save at once, on the calling (main) thread.
    RenderOutcome savePhotoAction();
    // The Save's work: render, one encode, the library photo and "ArdenoFilm.jpeg". Touches no
    // model (it runs on the overlay's worker).
    static RenderOutcome saveWork(SaveInput input, const std::shared_ptr<PhotoLibrary>& library,
                                  const std::filesystem::path& documents);
    // The panel's close button: the panel slides away.
    void closeRender();
    // Whether the panel is up (call before the profile changes), and the panel laid out again
    // for the new profile, up or down as it was.
    bool isOpen() const { return movieBackground.frame.y <= device_.screenBounds().height; }
    void deviceChanged(bool wasOpen);
    // Saves ended so far, and whether the last one saved the photo.
    std::uint64_t rendersFinished() const { return rendersFinished_; }
    bool lastRenderSaved() const { return lastRenderSaved_; }
    void setPhotoLibrary(std::shared_ptr<PhotoLibrary> library) { library_ = std::move(library); }
    // The library in use (the default folder's, made on first use).
    const std::shared_ptr<PhotoLibrary>& photoLibrary();

    // --- Shares and outside links ---
    // What an action cannot do (no mail program, no application, nothing saved yet) becomes
    // shareNotice.
    void shareEmail();
    void shareTwitter();
    void shareFacebook();
    void shareWeibo();
    // The Instagram choice sheet (tag 5): "Share to Instagram" or "Fit into Square".
    void shareInstagram();
    void shareInstagramAction();
    void fitInstagram();
    void shareInstagramActionSquare();
    void shareTumblr();
    void shareImage();
    // The social composers do not exist on this platform.
    static bool isSocialAvailable() { return false; }
    void rateThisApp();
    void giftThisApp();
    void goTwitter();
    void goFacebook();
    void goEmail();
    // The mail program's outcome: a failure shows "Cannot Send Mail".
    void mailComposeController(MailComposeResult result, const std::string& error = {});
    // The Instagram sheet's buttons: 0 share, 1 square; any other index is "Cancel".
    void instagramSheetClicked(int buttonIndex);
    // "Share.jpeg", made from the last saved photo when missing; an error when nothing was saved.
    Expected<std::filesystem::path> shareFile();
    // The saved photo upright, centred on a square of its longer side, written as "ShareSquare.jpeg".
    Expected<std::filesystem::path> writeSquareVariant();
    // The open-with menu's choice starts that application with the file; cancel closes it.
    void openInMenuChoose(int index);
    void openInMenuCancel();
    void setShareServices(ShareServices services) { shareServices_ = std::move(services); }
    const OutsideLinks& outsideLinks() const { return outsideLinks_; }

    // --- Models ---
    Panel movieBackground;
    Label movieLabel;
    Button movieCancel, movieClose;
    // The share buttons; the social ones stay hidden without social composers.
    Button buttonShare, buttonEmail, buttonInstagram, buttonTumblr;
    Button buttonTwitter = socialButton(), buttonFacebook = socialButton(), buttonWeibo = socialButton();
    std::optional<OpenInMenu> presentedOpenInMenu;
    std::optional<std::string> shareNotice;
    Observable changes;

private:
    static Button socialButton() {
        Button button;
        button.hidden = !isSocialAvailable();
        return button;
    }
    // Starts the Save under the overlay once the library may be written.
    void startSave();
    void finishSave(const RenderOutcome& outcome);
    double panelHeight() const { return device_.slidingPanelHeight(); }
    MailComposer& mailComposer();
    OpenInService& openInService();
    URLOpener& urlOpener();
    // The open-with menu for a file: aimed at the application of `scheme` when one is registered,
    // otherwise any application that takes an image.
    void presentOpenIn(const Expected<std::filesystem::path>& file, const std::string& scheme,
                       const std::string& typeIdentifier, std::map<std::string, std::string> annotation);
    void openOutsideAddress(const std::string& url, const std::string& fallback = {});
    // Answers that arrive later (mail, the desktop's chooser) tell the observers too.
    void setShareNotice(std::string text);

    std::filesystem::path documents_;
    const DeviceProfile& device_;
    ProgressOverlay& overlay_;
    Host host_;
    std::shared_ptr<PhotoLibrary> library_;
    std::uint64_t rendersFinished_ = 0;
    bool lastRenderSaved_ = false;
    ShareServices shareServices_;
    OutsideLinks outsideLinks_;
    // Answers that arrive after the piece has gone are dropped.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace ardeno

// The render panel's sharing actions and the editor's outside links. Every file action works on
// "Share.jpeg", the upright render the last save left in the Documents folder. The desktop has no
// social composers, so Twitter, Facebook and Weibo only say so; Instagram and Tumblr are reached
// through the application registered for their URL scheme, or else any image application.
#include <cmath>

#include "app/Strings.h"
#include "app/ViewController.h"
#include "platform/Drawing.h"
#include "platform/ImageCodec.h"

namespace ardeno {

namespace {

constexpr const char* kShareFile = "Share.jpeg";
constexpr const char* kSquareFile = "ShareSquare.jpeg";
constexpr const char* kHashtag = "#ardenofilm";
constexpr const char* kMailSubject = "From Ardeno Film";
constexpr const char* kAttachmentName = "ArdenoFilm.jpeg";
constexpr const char* kImageType = "public.image";
// Set on the sheet and again on the alert its buttons pass to actionSheet, so both carry the same
// tag.
constexpr int kInstagramSheetTag = 5;
constexpr int kSquareQuality = 90;

// The string table's text for the key "EnableWeibo".
constexpr const char* kEnableWeiboText = "Sina Weibo is not set up on this computer.";

constexpr const char* kNothingToShare = "There is no rendered photo to share yet. Render the photo first.";
constexpr const char* kNoMailProgram = "No mail program is set up, so nothing can be mailed from here.";
constexpr const char* kNoImageApplication = "No application that opens photos is installed.";

// The button has a null handler: pressing it has nothing further to run.
Alert okAlert(const std::string& title) {
    Alert alert;
    alert.title = title;
    alert.actions.push_back({"OK", nullptr});
    return alert;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Services

MailComposer& ViewController::mailComposer() {
    // A service already present in shareServices_ is used as it is; the desktop one only fills a
    // gap, on first use, and is then kept. The other two services follow the same pattern.
    if (!shareServices_.mail) shareServices_.mail = std::make_shared<DesktopMailComposer>();
    return *shareServices_.mail;
}

OpenInService& ViewController::openInService() {
    if (!shareServices_.openIn) shareServices_.openIn = std::make_shared<DesktopOpenInService>();
    return *shareServices_.openIn;
}

URLOpener& ViewController::urlOpener() {
    if (!shareServices_.urls) shareServices_.urls = std::make_shared<DesktopURLOpener>();
    return *shareServices_.urls;
}

// Only joins the path. Whether the file exists is for the callers to find out, by reading it,
// decoding it or testing for a regular file.
std::filesystem::path ViewController::shareFile(const char* name) const {
    return app_.documentsDirectory() / name;
}

// ---------------------------------------------------------------------------------------------
// Mail

void ViewController::shareEmail() {
    // The file is read before the mail program is looked for, so with neither available the notice
    // speaks of the missing photo. An unreadable file counts as a missing one.
    auto bytes = readFileBytes(shareFile(kShareFile));
    if (!bytes) {
        shareNotice = kNothingToShare;
        return;
    }
    if (!mailComposer().canSendMail()) {
        shareNotice = kNoMailProgram;
        return;
    }
    MailMessage message;
    message.subject = kMailSubject;
    // The recipient gets the upright render under the program's name.
    message.attachments.push_back({std::move(*bytes), "image/jpeg", kAttachmentName});
    std::weak_ptr<char> alive = shareAlive_;
    mailComposer().compose(message, [this, alive](MailComposeResult result, const std::string& error) {
        // The mail program may answer after this screen has gone, and then the result is dropped.
        if (alive.lock()) mailComposeController(result, error);
    });
}

// Needs no saved photo: the message has a recipient and a subject but no attachment.
void ViewController::goEmail() {
    if (!mailComposer().canSendMail()) {
        shareNotice = kNoMailProgram;
        return;
    }
    MailMessage message;
    message.toRecipients.push_back(outsideLinks_.contactAddress);
    message.subject = kMailSubject;
    std::weak_ptr<char> alive = shareAlive_;
    mailComposer().compose(message, [this, alive](MailComposeResult result, const std::string& error) {
        if (alive.lock()) mailComposeController(result, error);
    });
}

// Any result other than Failed passes silently. An empty error text leaves shareNotice as it was
// and shows the alert alone.
void ViewController::mailComposeController(MailComposeResult result, const std::string& error) {
    if (result != MailComposeResult::Failed) return;
    // The alert says that it failed; the notice says why.
    if (!error.empty()) shareNotice = error;
    presentedAlert = okAlert("Cannot Send Mail");
    changes.notifyObservers();
}

// ---------------------------------------------------------------------------------------------
// Social composers

void ViewController::shareTwitter() {
    if (!isSocialAvailable())
        shareNotice = "Sharing to Twitter needs the Twitter application, which this system lacks.";
}

void ViewController::shareFacebook() {
    if (!isSocialAvailable())
        shareNotice = "Sharing to Facebook needs the Facebook application, which this system lacks.";
}

void ViewController::shareWeibo() {
    if (!isSocialAvailable()) {
        presentedAlert = okAlert(kEnableWeiboText);
        changes.notifyObservers();
    }
}

// ---------------------------------------------------------------------------------------------
// Instagram, Tumblr and any other application

void ViewController::shareInstagram() {
    Alert sheet;
    sheet.tag = kInstagramSheetTag;
    sheet.title = N_("Instagram");
    sheet.message = N_("Share the saved photo as it is, or fitted into a square?");
    // The order fixes the index each button reports, and instagramSheetClicked acts on 0 and 1.
    // Moving a title here without changing that method would make a button do another's work.
    const char* titles[] = {N_("Share to Instagram"), N_("Fit into Square"), N_("Cancel")};
    for (int index = 0; index < 3; ++index)
        sheet.actions.push_back({titles[index], [this, index] {
                                     Alert pressed;
                                     pressed.tag = kInstagramSheetTag;
                                     actionSheet(pressed, index);
                                 }});
    presentedAlert = sheet;
    changes.notifyObservers();
}

void ViewController::instagramSheetClicked(int buttonIndex) {
    // The front end closes the sheet; its button's handler is still running here.
    if (buttonIndex == 0)
        shareInstagramAction();
    else if (buttonIndex == 1)
        fitInstagram();
}

void ViewController::shareInstagramAction() {
    presentOpenIn(shareFile(kShareFile), "instagram", "com.instagram.photo",
                  {{"InstagramCaption", kHashtag}});
}

// Offers whatever square file is in the folder and does not make one. fitInstagram writes it first
// and stops on an error, so a square left from an earlier photo is not offered in place of a
// failed one.
void ViewController::shareInstagramActionSquare() {
    presentOpenIn(shareFile(kSquareFile), "instagram", "com.instagram.photo",
                  {{"InstagramCaption", kHashtag}});
}

void ViewController::shareTumblr() {
    presentOpenIn(shareFile(kShareFile), "tumblr", "com.tumblr.tumblr", {{"TumblrTags", kHashtag}});
}

// The empty scheme skips the search for one particular application, leaving the desktop's chooser
// or the list of image applications.
void ViewController::shareImage() { presentOpenIn(shareFile(kShareFile), "", kImageType, {}); }

void ViewController::fitInstagram() {
    auto square = writeSquareVariant();
    if (!square) {
        shareNotice = square.error();
        return;
    }
    shareInstagramActionSquare();
}

Expected<std::filesystem::path> ViewController::writeSquareVariant() {
    auto share = decodeImageFile(shareFile(kShareFile));
    // Every decoding failure, a missing file included, is reported as nothing to share; encoding
    // and writing errors below keep their own text.
    if (!share) return makeError(kNothingToShare);
    // The square is made from the photo that was saved, whatever is open, turned or cropped since.
    const Bitmap shown = orientedBitmap(share->bitmap(), share->imageOrientation());
    const double w = shown.width(), h = shown.height();
    const double S = std::max(w, h);
    RectF rect;
    // A portrait photo of 3000 by 4000 gives S = 4000 and e = 3000, so it is drawn at x = 500 over
    // the full height, with a 500-pixel bar on either side. Equal sides also come this way: e
    // equals S and no bar remains.
    if (w <= h) {
        const float e = static_cast<float>(S * w / h);
        rect = {(S - e) / 2, 0, e, S};
    } else {
        // The same for landscape: 4000 by 3000 gives d = 3000 and a top edge at 500.
        const float d = static_cast<float>(S * h / w);
        rect = {0, (S - d) / 2, S, d};
    }
    const int side = static_cast<int>(std::lround(S));
    // The canvas is transparent; JPEG has no alpha, so the bars come out black.
    auto jpeg = encodeJPEG(imageInRect(*share, side, side, rect), JPEGOptions{kSquareQuality});
    if (!jpeg) return makeError(jpeg.error());
    const auto path = shareFile(kSquareFile);
    if (auto written = writeFileAtomically(path, *jpeg); !written) return makeError(written.error());
    return path;
}

// Tries three ways in order and stops at the first that applies: the application registered for
// the scheme, the desktop's own chooser, then a menu of all applications that take JPEG images.
// Each call ends with a menu, a chooser or a notice.
void ViewController::presentOpenIn(const std::filesystem::path& file, const std::string& scheme,
                                   const std::string& typeIdentifier,
                                   std::map<std::string, std::string> annotation) {
    // Clears the earlier menu first, because the paths that end in a notice or the chooser set no
    // new one and would otherwise leave it up with its old file.
    presentedOpenInMenu.reset();
    std::error_code error;
    // With the error_code overload a file system error makes the test false instead of throwing,
    // so it is treated as a missing photo.
    if (!std::filesystem::is_regular_file(file, error)) {
        shareNotice = kNothingToShare;
        return;
    }
    // Aimed at the application itself when it is installed: the menu offers only it.
    if (!scheme.empty())
        if (auto aimed = openInService().applicationForURLScheme(scheme)) {
            // Only this menu carries the caller's type identifier and annotation, such as the
            // Instagram caption; the general menu below uses the plain image type and no
            // annotation.
            presentedOpenInMenu = OpenInMenu{file, typeIdentifier, std::move(annotation), {*aimed}};
            return;
        }
    if (openInService().hasDesktopChooser()) {
        std::weak_ptr<char> alive = shareAlive_;
        openInService().openWithDesktopChooser(file, [this, alive](Expected<void> opened) {
            // The chooser reports back through this callback, possibly after the screen has gone.
            // Success needs no message.
            if (alive.lock() && !opened) shareNotice = "The photo could not be opened: " + opened.error();
        });
        return;
    }
    auto applications = openInService().applicationsForContentType("image/jpeg");
    if (applications.empty()) {
        shareNotice = kNoImageApplication;
        return;
    }
    presentedOpenInMenu = OpenInMenu{file, kImageType, {}, std::move(applications)};
}

// A call without a menu, or with an index outside its list, is ignored and leaves an open menu
// open.
void ViewController::openInMenuChoose(int index) {
    if (!presentedOpenInMenu || index < 0 ||
        index >= static_cast<int>(presentedOpenInMenu->applications.size()))
        return;
    // The menu is moved into a local before the reset because chosen refers into its list and is
    // still needed for the launch and the message. The menu is closed even when the launch fails.
    const OpenInMenu menu = std::move(*presentedOpenInMenu);
    presentedOpenInMenu.reset();
    const ApplicationEntry& chosen = menu.applications[static_cast<std::size_t>(index)];
    if (auto launched = openInService().launch(chosen.id, menu.file); !launched)
        shareNotice = "The photo could not be opened in " + chosen.name + ": " + launched.error();
}

// ---------------------------------------------------------------------------------------------
// Outside links

void ViewController::openOutsideAddress(const std::string& url, const std::string& fallback) {
    std::string target = url;
    // The fallback replaces the address only when nothing can open the first one, and is then
    // checked in turn, so the notice names the last address tried. If an address can be opened but
    // opening it fails, the error is shown and the fallback is not tried.
    if (!urlOpener().canOpenURL(target) && !fallback.empty()) target = fallback;
    if (!urlOpener().canOpenURL(target)) {
        shareNotice = "No application is installed that opens " + target;
        return;
    }
    if (auto opened = urlOpener().openURL(target); !opened) shareNotice = opened.error();
}

void ViewController::rateThisApp() {
    openOutsideAddress(outsideLinks_.softwareCentrePage, outsideLinks_.reviewPage);
}

// Has no second address: when nothing opens the gift page, the notice follows directly.
void ViewController::giftThisApp() { openOutsideAddress(outsideLinks_.giftPage); }

// The profile address is preferred, and the web page is used where no application handles it.
void ViewController::goTwitter() {
    openOutsideAddress(outsideLinks_.twitterProfile, outsideLinks_.twitterWebPage);
}

void ViewController::goFacebook() {
    openOutsideAddress(outsideLinks_.facebookPage, outsideLinks_.facebookWebPage);
}

}  // namespace ardeno

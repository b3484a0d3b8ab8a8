// The render panel's sharing actions and the editor's outside links. Every file action works on
// "Share.jpeg", the last saved photo's bytes (see RenderAndShare.h). The desktop has no
// social composers, so Twitter, Facebook and Weibo only say so; Instagram and Tumblr are reached
// through the application registered for their URL scheme, or else any image application.
#include <cmath>

#include "app/RenderAndShare.h"
#include "app/Strings.h"
#include "platform/Drawing.h"
#include "platform/ImageCodec.h"

namespace ardeno {

namespace {

constexpr const char* kShareFile = "Share.jpeg";
constexpr const char* kSavedFile = "ArdenoFilm.jpeg";
constexpr const char* kSquareFile = "ShareSquare.jpeg";
constexpr const char* kHashtag = "#ardenofilm";
constexpr const char* kMailSubject = "From Ardeno Film";
constexpr const char* kAttachmentName = "ArdenoFilm.jpeg";
constexpr const char* kImageType = "public.image";
constexpr int kInstagramSheetTag = 5;
constexpr int kSquareQuality = 90;

// The string table's text for the key "EnableWeibo".
constexpr const char* kEnableWeiboText = "Sina Weibo is not set up on this computer.";

constexpr const char* kNothingToShare = "There is no rendered photo to share yet. Render the photo first.";
constexpr const char* kNoMailProgram = "No mail program is set up, so nothing can be mailed from here.";
constexpr const char* kNoImageApplication = "No application that opens photos is installed.";

Alert okAlert(const std::string& title) {
    Alert alert;
    alert.title = title;
    alert.actions.push_back({"OK", nullptr});
    return alert;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Services

MailComposer& RenderAndShare::mailComposer() {
    if (!shareServices_.mail) shareServices_.mail = std::make_shared<DesktopMailComposer>();
    return *shareServices_.mail;
}

OpenInService& RenderAndShare::openInService() {
    if (!shareServices_.openIn) shareServices_.openIn = std::make_shared<DesktopOpenInService>();
    return *shareServices_.openIn;
}

URLOpener& RenderAndShare::urlOpener() {
    if (!shareServices_.urls) shareServices_.urls = std::make_shared<DesktopURLOpener>();
    return *shareServices_.urls;
}

Expected<std::filesystem::path> RenderAndShare::shareFile() {
    const auto share = documents_ / kShareFile;
    std::error_code error;
    if (std::filesystem::is_regular_file(share, error)) return share;
    // The saved photo's own bytes: what every share hands over is what the library got, without
    // its position: a photo sent to someone never tells where it was taken. Its orientation entry
    // shows it upright; the rest of its metadata is the library photo's.
    auto saved = readFileBytes(documents_ / kSavedFile);
    if (!saved) return makeError(kNothingToShare);
    auto shared = withoutLocation(*saved);
    if (!shared) return makeError(shared.error());
    if (auto written = writeFileAtomically(share, *shared); !written) return makeError(written.error());
    return share;
}

void RenderAndShare::setShareNotice(std::string text) {
    shareNotice = std::move(text);
    changes.notifyObservers();
}

// ---------------------------------------------------------------------------------------------
// Mail

void RenderAndShare::shareEmail() {
    auto file = shareFile();
    auto bytes = file ? readFileBytes(*file) : Expected<std::vector<std::uint8_t>>(makeError(file.error()));
    if (!bytes) {
        setShareNotice(kNothingToShare);
        return;
    }
    if (!mailComposer().canSendMail()) {
        setShareNotice(kNoMailProgram);
        return;
    }
    MailMessage message;
    message.subject = kMailSubject;
    // The recipient gets the saved photo under the program's name.
    message.attachments.push_back({std::move(*bytes), "image/jpeg", kAttachmentName});
    std::weak_ptr<char> alive = alive_;
    mailComposer().compose(message, [this, alive](MailComposeResult result, const std::string& error) {
        if (alive.lock()) mailComposeController(result, error);
    });
}

void RenderAndShare::goEmail() {
    if (!mailComposer().canSendMail()) {
        setShareNotice(kNoMailProgram);
        return;
    }
    MailMessage message;
    message.toRecipients.push_back(outsideLinks_.contactAddress);
    message.subject = kMailSubject;
    std::weak_ptr<char> alive = alive_;
    mailComposer().compose(message, [this, alive](MailComposeResult result, const std::string& error) {
        if (alive.lock()) mailComposeController(result, error);
    });
}

void RenderAndShare::mailComposeController(MailComposeResult result, const std::string& error) {
    if (result != MailComposeResult::Failed) return;
    // The alert says that it failed; the notice says why.
    if (!error.empty()) setShareNotice(error);
    host_.presentAlert(okAlert("Cannot Send Mail"));
}

// ---------------------------------------------------------------------------------------------
// Social composers

void RenderAndShare::shareTwitter() {
    if (!isSocialAvailable())
        setShareNotice("Sharing to Twitter needs the Twitter application, which this system lacks.");
}

void RenderAndShare::shareFacebook() {
    if (!isSocialAvailable())
        setShareNotice("Sharing to Facebook needs the Facebook application, which this system lacks.");
}

void RenderAndShare::shareWeibo() {
    if (!isSocialAvailable()) host_.presentAlert(okAlert(kEnableWeiboText));
}

// ---------------------------------------------------------------------------------------------
// Instagram, Tumblr and any other application

void RenderAndShare::shareInstagram() {
    Alert sheet;
    sheet.tag = kInstagramSheetTag;
    sheet.title = N_("Instagram");
    sheet.message = N_("Share the saved photo as it is, or fitted into a square?");
    const char* titles[] = {N_("Share to Instagram"), N_("Fit into Square"), N_("Cancel")};
    std::weak_ptr<char> alive = alive_;
    for (int index = 0; index < 3; ++index)
        sheet.actions.push_back({titles[index], [this, alive, index] {
                                     if (alive.lock()) instagramSheetClicked(index);
                                 }});
    host_.presentAlert(sheet);
}

void RenderAndShare::instagramSheetClicked(int buttonIndex) {
    // The front end closes the sheet; its button's handler is still running here.
    if (buttonIndex == 0)
        shareInstagramAction();
    else if (buttonIndex == 1)
        fitInstagram();
}

void RenderAndShare::shareInstagramAction() {
    presentOpenIn(shareFile(), "instagram", "com.instagram.photo", {{"InstagramCaption", kHashtag}});
}

void RenderAndShare::shareInstagramActionSquare() {
    presentOpenIn(documents_ / kSquareFile, "instagram", "com.instagram.photo",
                  {{"InstagramCaption", kHashtag}});
}

void RenderAndShare::shareTumblr() {
    presentOpenIn(shareFile(), "tumblr", "com.tumblr.tumblr", {{"TumblrTags", kHashtag}});
}

void RenderAndShare::shareImage() { presentOpenIn(shareFile(), "", kImageType, {}); }

void RenderAndShare::fitInstagram() {
    auto square = writeSquareVariant();
    if (!square) {
        setShareNotice(square.error());
        return;
    }
    shareInstagramActionSquare();
}

Expected<std::filesystem::path> RenderAndShare::writeSquareVariant() {
    auto file = shareFile();
    if (!file) return makeError(file.error());
    auto share = decodeImageFile(*file);
    if (!share) return makeError(kNothingToShare);
    // The square is made from the photo that was saved, whatever is open, turned or cropped since.
    const Bitmap shown = orientedBitmap(share->bitmap(), share->imageOrientation());
    const double w = shown.width(), h = shown.height();
    const double S = std::max(w, h);
    RectF rect;
    if (w <= h) {
        const float e = static_cast<float>(S * w / h);
        rect = {(S - e) / 2, 0, e, S};
    } else {
        const float d = static_cast<float>(S * h / w);
        rect = {0, (S - d) / 2, S, d};
    }
    const int side = static_cast<int>(std::lround(S));
    // The canvas is transparent; JPEG has no alpha, so the bars come out black.
    auto jpeg = encodeJPEG(imageInRect(*share, side, side, rect), JPEGOptions{kSquareQuality});
    if (!jpeg) return makeError(jpeg.error());
    const auto path = documents_ / kSquareFile;
    if (auto written = writeFileAtomically(path, *jpeg); !written) return makeError(written.error());
    return path;
}

void RenderAndShare::presentOpenIn(const Expected<std::filesystem::path>& shared, const std::string& scheme,
                                   const std::string& typeIdentifier,
                                   std::map<std::string, std::string> annotation) {
    presentedOpenInMenu.reset();
    std::error_code error;
    if (!shared || !std::filesystem::is_regular_file(*shared, error)) {
        setShareNotice(kNothingToShare);
        return;
    }
    const std::filesystem::path& file = *shared;
    // Aimed at the application itself when it is installed: the menu offers only it.
    if (!scheme.empty())
        if (auto aimed = openInService().applicationForURLScheme(scheme)) {
            presentedOpenInMenu = OpenInMenu{file, typeIdentifier, std::move(annotation), {*aimed}};
            changes.notifyObservers();
            return;
        }
    if (openInService().hasDesktopChooser()) {
        std::weak_ptr<char> alive = alive_;
        openInService().openWithDesktopChooser(file, [this, alive](Expected<void> opened) {
            if (alive.lock() && !opened) setShareNotice("The photo could not be opened: " + opened.error());
        });
        return;
    }
    auto applications = openInService().applicationsForContentType("image/jpeg");
    if (applications.empty()) {
        setShareNotice(kNoImageApplication);
        return;
    }
    presentedOpenInMenu = OpenInMenu{file, kImageType, {}, std::move(applications)};
    changes.notifyObservers();
}

void RenderAndShare::openInMenuChoose(int index) {
    if (!presentedOpenInMenu || index < 0 ||
        index >= static_cast<int>(presentedOpenInMenu->applications.size()))
        return;
    const OpenInMenu menu = std::move(*presentedOpenInMenu);
    presentedOpenInMenu.reset();
    const ApplicationEntry& chosen = menu.applications[static_cast<std::size_t>(index)];
    if (auto launched = openInService().launch(chosen.id, menu.file); !launched)
        shareNotice = "The photo could not be opened in " + chosen.name + ": " + launched.error();
    changes.notifyObservers();
}

void RenderAndShare::openInMenuCancel() {
    presentedOpenInMenu.reset();
    changes.notifyObservers();
}

// ---------------------------------------------------------------------------------------------
// Outside links

void RenderAndShare::openOutsideAddress(const std::string& url, const std::string& fallback) {
    std::string target = url;
    if (!urlOpener().canOpenURL(target) && !fallback.empty()) target = fallback;
    if (!urlOpener().canOpenURL(target)) {
        setShareNotice("No application is installed that opens " + target);
        return;
    }
    if (auto opened = urlOpener().openURL(target); !opened) setShareNotice(opened.error());
}

void RenderAndShare::rateThisApp() {
    openOutsideAddress(outsideLinks_.softwareCentrePage, outsideLinks_.reviewPage);
}

void RenderAndShare::giftThisApp() { openOutsideAddress(outsideLinks_.giftPage); }

void RenderAndShare::goTwitter() {
    openOutsideAddress(outsideLinks_.twitterProfile, outsideLinks_.twitterWebPage);
}

void RenderAndShare::goFacebook() {
    openOutsideAddress(outsideLinks_.facebookPage, outsideLinks_.facebookWebPage);
}

}  // namespace ardeno

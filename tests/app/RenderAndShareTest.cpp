/*
 * Drives the editor's share panel and Save against a desktop of recorder applications, then checks
 * the files on disk, the bytes each recorder received and the notices, alerts and menus left in
 * the editor. ShareActions puts a flat-coloured "Share.jpeg" in place without a Save, so sharing
 * is tested on known bytes. RenderSave builds on it with a photo library in the temporary
 * directory and goes through the real path: open, confirm, save, then share. Recorders are
 * registered before the action that should find them, and a test waits for a recorder's calls
 * before it reads them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>

#include "EditorTestSupport.h"
#include "RecordingDesktop.h"
#include "app/RenderAndShare.h"
#include "app/ViewController.h"
#include "platform/Drawing.h"
#include "platform/ImageCodec.h"
#include "platform/ImageProperties.h"

namespace ardeno {
namespace {

// Before anything asks GIO about applications.
test::RecordingDesktop& desktop = test::RecordingDesktop::instance();

// Red is far from black, which lets one channel tell photo from bar: 230 for the photo, near 0 for
// a bar. The checks allow a difference of 8 per channel because the colour has been through JPEG.
constexpr test::RGBA kPhotoColour{230, 60, 40, 255};

// The desktop recorder is shared by the whole program, while the editor and the documents
// directory belong to one test.
class ShareActions : public test::EditorTest {
protected:
    void SetUp() override { startEditor(); }
    // Registrations live in the shared desktop object, so without this a "viewer" from one test
    // would be offered in the menus of the next.
    void TearDown() override { desktop.unregisterAll(); }
    RenderAndShare& panel() { return editor_->renderAndShare(); }

    // A render of w x h: the editor's photo, and "Share.jpeg" in one colour.
    std::vector<std::uint8_t> renderPhoto(int width, int height) {
        // The open photo is a gradient while the file to share is one flat colour. A share made
        // from the open photo instead of the file would therefore show in the pixels and the
        // bytes.
        openPhoto(test::gradientPhoto(width, height));
        auto jpeg = encodeJPEG(Image(test::makeBitmap(width, height, [](int, int) { return kPhotoColour; })),
                               JPEGOptions{95});
        // Written straight to the file without a Save, and the same bytes are returned so that a
        // test can compare them with what an application received.
        EXPECT_TRUE(writeFileAtomically(documents() / "Share.jpeg", *jpeg).ok());
        return *jpeg;
    }
    std::filesystem::path documents() const { return dir_.path() / "Documents"; }
    std::vector<std::uint8_t> bytesOf(const std::filesystem::path& path) {
        return readFileBytes(path).value();
    }
    bool runUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        loop_.runUntil([&] { return done() || std::chrono::steady_clock::now() > deadline; });
        return done();
    }
    // Reads the menu without checking for it, so a menu must be presented when this is called. Ids
    // keep the menu's order, which is the order openInMenuChoose counts in.
    std::vector<std::string> appIds() {
        std::vector<std::string> ids;
        for (const auto& app : panel().presentedOpenInMenu->applications) ids.push_back(app.id);
        return ids;
    }
    // Needs a presented alert, as it dereferences the optional unchecked. The order of the titles
    // is part of what the tests compare.
    std::vector<std::string> buttonTitles() const {
        std::vector<std::string> titles;
        for (const auto& action : editor_->presentedAlert->actions) titles.push_back(action.title);
        return titles;
    }
};

// One photo size and where its pixels must lie once centred on a square whose side is the longer
// edge. For 300 x 200 the bars are (300 - 200) / 2 = 50 wide, so the photo covers 50 to 50 + 200 -
// 1 = 249.
struct SquareCase {
    int width, height;
    // Where the photo lies on the square, as [first, last] pixel along the axis it does not fill.
    int first, last;
    bool barsAboveAndBelow;
};

// The square is made from the photo that was saved: a photo of other proportions opened (or the
// open one turned) since does not squash it.
TEST_F(ShareActions, TheSquareIsMadeFromThePhotoThatWasSaved) {
    // Both photos have a long side of 300, so the size of the square cannot tell which one was
    // used; the pixels have to. The 100 x 300 photo would leave bars at x = 5 and x = 294, where
    // the saved one has colour.
    renderPhoto(300, 200);
    openPhoto(test::gradientPhoto(100, 300));
    ASSERT_TRUE(panel().writeSquareVariant().ok());
    const Bitmap square = decodeImageFile(documents() / "ShareSquare.jpeg").value().bitmap().toRGBA();
    ASSERT_EQ(square.width(), 300);
    ASSERT_EQ(square.height(), 300);
    // Bars above and below the saved 300 x 200 photo, none beside it.
    EXPECT_LE(test::pixelAt(square, 150, 20)[0], 40);
    // The photo fills rows 50 to 249, so row 60 is just inside it and row 20, checked above, is
    // well inside the bar.
    EXPECT_NEAR(test::pixelAt(square, 150, 60)[0], kPhotoColour[0], 8);
    EXPECT_NEAR(test::pixelAt(square, 5, 150)[0], kPhotoColour[0], 8);
    EXPECT_NEAR(test::pixelAt(square, 294, 150)[0], kPhotoColour[0], 8);
}

TEST_F(ShareActions, FitIntoSquareCentresThePhotoOnBlackBars) {
    // The 3000 x 2000, 2000 x 3000 and square renders at a tenth of the size: the same geometry.
    const SquareCase cases[] = {
        {300, 200, 50, 249, true}, {200, 300, 50, 249, false}, {200, 200, 0, 199, true}};
    // Each pass overwrites "Share.jpeg" and "ShareSquare.jpeg", so the square has to be written
    // again after each render.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        renderPhoto(c.width, c.height);
        ASSERT_TRUE(panel().writeSquareVariant().ok());
        const Bitmap square = decodeImageFile(documents() / "ShareSquare.jpeg").value().bitmap().toRGBA();
        const int side = std::max(c.width, c.height);
        ASSERT_EQ(square.width(), side);
        ASSERT_EQ(square.height(), side);

        // Along the axis across the bars, through the middle of the photo.
        std::vector<int> photoPixels;
        // Walks one line of pixels from edge to edge across both bars and collects the positions
        // that belong to the photo.
        for (int i = 0; i < side; ++i) {
            const test::RGBA p =
                c.barsAboveAndBelow ? test::pixelAt(square, side / 2, i) : test::pixelAt(square, i, side / 2);
            // 128 lies about halfway between the bar's 0 and the photo's 230, so JPEG noise at the
            // edge does not move a pixel to the other side.
            if (p[0] > 128)
                photoPixels.push_back(i);
            else  // JPEG rings a little next to the edge
                EXPECT_LE(std::max({p[0], p[1], p[2]}), 40) << "bar pixel " << i;
        }
        // Fatal on purpose: front() and back() below are undefined on an empty vector.
        ASSERT_FALSE(photoPixels.empty());
        EXPECT_EQ(photoPixels.front(), c.first);
        EXPECT_EQ(photoPixels.back(), c.last);
        // With the first and last positions right, the count proves there is no gap between them:
        // 249 - 50 + 1 = 200 pixels.
        EXPECT_EQ(static_cast<int>(photoPixels.size()), c.last - c.first + 1);
        const test::RGBA centre = test::pixelAt(square, side / 2, side / 2);
        EXPECT_NEAR(centre[0], kPhotoColour[0], 8);
        EXPECT_NEAR(centre[1], kPhotoColour[1], 8);
        EXPECT_NEAR(centre[2], kPhotoColour[2], 8);
    }
}

TEST_F(ShareActions, MailHandsOverTheSubjectAndShareJpegNamedArdenoFilm) {
    // Handling the mailto scheme is what makes this recorder the mail application; it needs no
    // image type.
    desktop.registerRecorder("mail", "Mail Recorder", {"x-scheme-handler/mailto"});
    const auto share = renderPhoto(40, 30);
    panel().shareEmail();
    EXPECT_FALSE(panel().shareNotice.has_value());

    const auto calls = desktop.waitForCalls("mail", 1);
    ASSERT_EQ(calls.size(), 1u);
    const std::string& address = calls[0].arguments.at(0);
    // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
    // path after "attach=" depends on the temporary directory and is left out.
    EXPECT_EQ(address.rfind("mailto:?subject=From%20Ardeno%20Film&attach=", 0), 0u) << address;
    EXPECT_EQ(address.substr(address.size() - std::string("/ArdenoFilm.jpeg").size()), "/ArdenoFilm.jpeg");
    // The attachment has another name than "Share.jpeg", so its contents are compared to show it
    // is the same render.
    EXPECT_EQ(calls[0].files.at(0), share);
    // A handed-over mail closes quietly.
    loop_.runPending();
    EXPECT_FALSE(editor_->presentedAlert.has_value());

    // The mail to the maker: the contact address and the subject, nothing attached.
    panel().goEmail();
    // The count covers the recorder's calls since the start of the test, so 2 means the first mail
    // and this one.
    const auto both = desktop.waitForCalls("mail", 2);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].arguments, std::vector<std::string>{"mailto:" + panel().outsideLinks().contactAddress +
                                                          "?subject=From%20Ardeno%20Film"});
}

TEST_F(ShareActions, OnlyAFailedMailShowsCannotSendMail) {
    // Failed has to stay last: the alert it raises is the one examined after the loop.
    for (auto result : {MailComposeResult::Cancelled, MailComposeResult::Saved, MailComposeResult::Sent,
                        MailComposeResult::Failed}) {
        // Clears the alert of the previous pass, so that the check sees only what this result
        // caused.
        editor_->presentedAlert.reset();
        panel().mailComposeController(result);
        EXPECT_EQ(editor_->presentedAlert.has_value(), result == MailComposeResult::Failed);
    }
    EXPECT_EQ(editor_->presentedAlert->title, "Cannot Send Mail");
    EXPECT_TRUE(editor_->presentedAlert->message.empty());
    EXPECT_EQ(buttonTitles(), std::vector<std::string>{"OK"});
}

TEST_F(ShareActions, OpenWithHandsTheChosenApplicationShareJpeg) {
    // "%f" is the desktop entry code for a single local file path, which is why the recorder is
    // expected to get a plain path and not a URI.
    desktop.registerRecorder("viewer", "Photo Recorder", {"image/jpeg"}, "%f");
    const auto share = renderPhoto(40, 30);
    panel().shareImage();
    ASSERT_TRUE(panel().presentedOpenInMenu.has_value());
    EXPECT_EQ(panel().presentedOpenInMenu->typeIdentifier, "public.image");
    EXPECT_EQ(appIds(), std::vector<std::string>{"viewer.desktop"});

    // The index counts in the menu's application list, which holds just the viewer here. Choosing
    // also closes the menu.
    panel().openInMenuChoose(0);
    EXPECT_FALSE(panel().presentedOpenInMenu.has_value());
    const auto calls = desktop.waitForCalls("viewer", 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments, std::vector<std::string>{(documents() / "Share.jpeg").string()});
    EXPECT_EQ(calls[0].files.at(0), share);
    EXPECT_FALSE(panel().shareNotice.has_value());
}

TEST_F(ShareActions, InstagramAndTumblrGoToTheirApplicationOnlyWhenOneIsRegistered) {
    // Only a general image viewer is registered at first. The Instagram and Tumblr recorders come
    // later in the test, so both outcomes are seen with the same editor and render.
    desktop.registerRecorder("viewer", "Photo Recorder", {"image/jpeg"}, "%f");
    const auto share = renderPhoto(40, 30);

    // The choice sheet.
    panel().shareInstagram();
    ASSERT_TRUE(editor_->presentedAlert.has_value());
    EXPECT_EQ(editor_->presentedAlert->tag, 5);
    EXPECT_EQ(buttonTitles(), (std::vector<std::string>{"Share to Instagram", "Fit into Square", "Cancel"}));

    // Not installed: any application that takes an image.
    EXPECT_TRUE(editor_->presentedAlert->press("Share to Instagram"));
    ASSERT_TRUE(panel().presentedOpenInMenu.has_value());
    EXPECT_EQ(panel().presentedOpenInMenu->typeIdentifier, "public.image");
    EXPECT_TRUE(panel().presentedOpenInMenu->annotation.empty());
    EXPECT_EQ(appIds(), std::vector<std::string>{"viewer.desktop"});
    panel().shareTumblr();
    EXPECT_EQ(panel().presentedOpenInMenu->typeIdentifier, "public.image");
    EXPECT_EQ(appIds(), std::vector<std::string>{"viewer.desktop"});

    // Installed: the menu offers that application, with its type and the hashtag.
    desktop.registerRecorder("instagram", "Instagram", {"x-scheme-handler/instagram"});
    // Registered while the panel is already in use: the next share has to find the new
    // applications, so an answer kept from the earlier calls would fail here.
    desktop.registerRecorder("tumblr", "Tumblr", {"x-scheme-handler/tumblr"});
    // The menu from the Tumblr share is still up with type "public.image", so the new type below
    // shows that this call replaced it. The viewer stays registered, yet it must no longer be
    // listed.
    panel().shareInstagramAction();
    ASSERT_TRUE(panel().presentedOpenInMenu.has_value());
    EXPECT_EQ(panel().presentedOpenInMenu->typeIdentifier, "com.instagram.photo");
    EXPECT_EQ(panel().presentedOpenInMenu->annotation.at("InstagramCaption"), "#ardenofilm");
    EXPECT_EQ(appIds(), std::vector<std::string>{"instagram.desktop"});
    panel().openInMenuChoose(0);
    auto calls = desktop.waitForCalls("instagram", 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].files.at(0), share);

    panel().shareTumblr();
    EXPECT_EQ(panel().presentedOpenInMenu->typeIdentifier, "com.tumblr.tumblr");
    EXPECT_EQ(panel().presentedOpenInMenu->annotation.at("TumblrTags"), "#ardenofilm");
    EXPECT_EQ(appIds(), std::vector<std::string>{"tumblr.desktop"});
    // Closes the Tumblr menu, so that the menu checked next can only come from the square share.
    panel().openInMenuCancel();

    // "Fit into Square" hands over the square variant.
    panel().shareInstagram();
    EXPECT_TRUE(editor_->presentedAlert->press("Fit into Square"));
    ASSERT_TRUE(panel().presentedOpenInMenu.has_value());
    EXPECT_EQ(panel().presentedOpenInMenu->file, documents() / "ShareSquare.jpeg");
    panel().openInMenuChoose(0);
    // The second Instagram call; the first, with the plain render, stays at index 0.
    calls = desktop.waitForCalls("instagram", 2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].files.at(0), bytesOf(documents() / "ShareSquare.jpeg"));
}

TEST_F(ShareActions, WithNothingToHandOverToEveryActionSaysSoAtOnce) {
    renderPhoto(40, 30);
    // Member function pointers paired with their names, so that one loop can run them and a
    // failure names the action. No recorder is registered yet, although a render exists, so the
    // missing application is the only reason to refuse.
    const std::pair<const char*, void (RenderAndShare::*)()> actions[] = {
        {"shareEmail", &RenderAndShare::shareEmail},
        {"goEmail", &RenderAndShare::goEmail},
        {"shareImage", &RenderAndShare::shareImage},
        {"shareInstagramAction", &RenderAndShare::shareInstagramAction},
        {"fitInstagram", &RenderAndShare::fitInstagram},
        {"shareTumblr", &RenderAndShare::shareTumblr},
        {"shareTwitter", &RenderAndShare::shareTwitter},
        {"shareFacebook", &RenderAndShare::shareFacebook},
        {"rateThisApp", &RenderAndShare::rateThisApp},
        {"giftThisApp", &RenderAndShare::giftThisApp},
        {"goTwitter", &RenderAndShare::goTwitter},
        {"goFacebook", &RenderAndShare::goFacebook},
    };
    for (const auto& [name, action] : actions) {
        SCOPED_TRACE(name);
        // A notice left by the previous action would satisfy the check below without this one
        // having said a thing.
        panel().shareNotice.reset();
        // The notice is there when the action returns: nothing is waited for.
        (panel().*action)();
        EXPECT_TRUE(panel().shareNotice.has_value());
        EXPECT_FALSE(panel().presentedOpenInMenu.has_value());
        EXPECT_FALSE(editor_->presentedAlert.has_value());
    }

    // Without a render there is nothing to share, whatever is installed.
    desktop.registerRecorder("viewer", "Photo Recorder", {"image/jpeg"}, "%f");
    // The viewer can take an image now, which leaves the missing file as the only obstacle.
    std::filesystem::remove(documents() / "Share.jpeg");
    panel().shareImage();
    EXPECT_FALSE(panel().presentedOpenInMenu.has_value());
    // The loop above left a notice of its own behind, so it is the text, not the presence of a
    // notice, that shows this share was refused for want of a render.
    EXPECT_NE(panel().shareNotice->find("Render the photo first"), std::string::npos);
}

TEST_F(ShareActions, OutsideLinksOpenInTheirApplicationOrFallBackToTheWeb) {
    // Only https has a handler at this point, so a link with a scheme of its own has to fall back
    // to its web address.
    desktop.registerRecorder("browser", "Browser Recorder", {"x-scheme-handler/https"});
    const OutsideLinks& links = panel().outsideLinks();
    panel().rateThisApp();  // no software centre: its web page
    panel().goFacebook();   // no Facebook application: the page's web address
    panel().giftThisApp();
    auto calls = desktop.waitForCalls("browser", 3);
    ASSERT_EQ(calls.size(), 3u);
    // The three browsers run side by side, so their calls may finish in any order.
    std::multiset<std::string> opened;
    for (const auto& call : calls) opened.insert(call.arguments.at(0));
    // A multiset ignores the order but still counts repeats, so one page opened twice in place of
    // another would fail.
    EXPECT_EQ(opened, (std::multiset<std::string>{links.reviewPage, links.facebookWebPage, links.giftPage}));

    desktop.registerRecorder("software", "Software Recorder", {"x-scheme-handler/appstream"});
    panel().rateThisApp();
    // Calls are counted per recorder, so this is the first for "software" although the browser
    // already has three.
    calls = desktop.waitForCalls("software", 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments, std::vector<std::string>{"appstream://film.ardeno.ArdenoFilm"});
    EXPECT_FALSE(panel().shareNotice.has_value());
}

TEST_F(ShareActions, WithoutSocialComposersTheirButtonsHideAndWeiboExplains) {
    EXPECT_FALSE(RenderAndShare::isSocialAvailable());
    EXPECT_TRUE(panel().buttonTwitter.hidden);
    EXPECT_TRUE(panel().buttonFacebook.hidden);
    EXPECT_TRUE(panel().buttonWeibo.hidden);
    EXPECT_FALSE(panel().buttonShare.hidden);

    panel().shareWeibo();
    ASSERT_TRUE(editor_->presentedAlert.has_value());
    // A plain alert with tag 0, unlike the Instagram choice sheet, which carries tag 5.
    EXPECT_EQ(editor_->presentedAlert->tag, 0);
    EXPECT_FALSE(editor_->presentedAlert->title.empty());
    EXPECT_TRUE(editor_->presentedAlert->message.empty());
    EXPECT_EQ(buttonTitles(), std::vector<std::string>{"OK"});
}

// ---------------------------------------------------------------------------------------------
// Save

class RenderSave : public ShareActions {
protected:
    void SetUp() override {
        // The base has to run first, because it starts the editor that receives the library below.
        ShareActions::SetUp();
        // Keeps saved photos inside the test's temporary directory, beside "Documents".
        library_ = std::make_shared<PhotoLibrary>(dir_.path() / "Pictures");
        editor_->setPhotoLibrary(library_);
    }
    Image decodeFile(const std::filesystem::path& path) { return decodeImageFile(path).value(); }
    // A photo stored sideways with the "right" tag: displayed, it is the 90 x 120 gradient.
    std::filesystem::path sidewaysPhoto() {
        const Image upright = test::gradientPhoto(90, 120);
        // Turning the 90 x 120 photo counterclockwise stores it as 120 x 90. The Right tag asks
        // the viewer to turn it clockwise, which undoes this.
        const Bitmap stored = rotateCounterClockwise(upright.bitmap());
        auto jpeg = encodeJPEG(Image(stored, 1.0, ImageOrientation::Right), JPEGOptions{95});
        const auto source = dir_.path() / "sideways.jpg";
        EXPECT_TRUE(writeFileAtomically(source, *jpeg).ok());
        return source;
    }

    std::shared_ptr<PhotoLibrary> library_;
};

// One encode: the library photo, "ArdenoFilm.jpeg" and the "Share.jpeg" a share makes are the same
// bytes, with the library photo's metadata, and every one displays upright.
TEST_F(RenderSave, ASidewaysPhotoIsSavedOnceInItsStorageOrientationAndEveryFileDisplaysUpright) {
    // Opening only proposes the photo; it is confirmed next, and the film is chosen after that, so
    // the save below has both.
    ASSERT_TRUE(editor_->openPhotoFile(sidewaysPhoto()).ok());
    editor_->selectConfirmedPhoto();
    editor_->chooseFilm("TLVN_03.jpg", 5);

    const RenderOutcome outcome = editor_->savePhotoAction();
    // The streamed text is evaluated only when the assertion fails, so front() is not called on
    // the empty list of a successful save.
    ASSERT_TRUE(outcome.saved()) << outcome.failures.front();
    // Where the photo went, in Linux words.
    EXPECT_EQ(panel().movieLabel.text, "Saved in " + (dir_.path() / "Pictures").string());
    EXPECT_TRUE(editor_->notices.notices.empty());

    // The reference is the editor's upright photo with the same film and strength. It is compared
    // with a tolerance of 12 per channel, since the saved file has been through JPEG.
    const Bitmap expected = filmLook(editor_->frameImageResize(), "TLVN_03.jpg", 5);
    const auto libraryFile = PhotoLibrary::pathForAssetURL(outcome.assetURL).value();
    const Image saved = decodeFile(libraryFile);
    EXPECT_EQ(saved.imageOrientation(), ImageOrientation::Right);
    EXPECT_EQ(saved.bitmap().width(), 120);  // storage orientation: sideways
    EXPECT_LE(test::maxChannelDifference(uprightImage(saved).bitmap(), expected), 12);

    const auto properties = readImagePropertiesFile(libraryFile).value();
    // 6 is the EXIF value for the Right orientation, so the tag in the file agrees with the
    // decoded image.
    EXPECT_EQ(properties.find(kImagePropertyOrientation)->integer(), 6);
    const PropertyDictionary* exif = properties.dictionary(kImagePropertyExifDictionary);
    ASSERT_NE(exif, nullptr);
    // The EXIF size describes the stored pixels, 120 x 90, not the 90 x 120 seen on display.
    EXPECT_EQ(exif->find(kImagePropertyExifPixelXDimension)->integer(), 120);
    EXPECT_EQ(exif->find(kImagePropertyExifPixelYDimension)->integer(), 90);
    EXPECT_EQ(exif->find("ColorSpace")->integer(), 1);  // sRGB

    const auto libraryBytes = bytesOf(libraryFile);
    EXPECT_EQ(bytesOf(documents() / "ArdenoFilm.jpeg"), libraryBytes);
    // No share has asked for it yet.
    EXPECT_FALSE(std::filesystem::exists(documents() / "Share.jpeg"));
    // Asking for the share file is what creates "Share.jpeg". This photo has no position to
    // remove, so the result can match the library photo byte for byte.
    ASSERT_TRUE(panel().shareFile().ok());
    EXPECT_EQ(bytesOf(documents() / "Share.jpeg"), libraryBytes);
    EXPECT_LE(
        test::maxChannelDifference(uprightImage(decodeFile(documents() / "Share.jpeg")).bitmap(), expected),
        12);
}

// The square is drawn from the saved sideways photo as it displays: 120 high, bars beside it.
TEST_F(RenderSave, FitIntoSquareDrawsTheSavedSidewaysPhotoUpright) {
    desktop.registerRecorder("viewer", "Photo Recorder", {"image/jpeg"}, "%f");
    ASSERT_TRUE(editor_->openPhotoFile(sidewaysPhoto()).ok());
    editor_->selectConfirmedPhoto();
    ASSERT_TRUE(editor_->savePhotoAction().saved());
    // Another photo opened since does not change what is shared.
    openPhoto(test::gradientPhoto(300, 100));

    panel().fitInstagram();
    ASSERT_TRUE(panel().presentedOpenInMenu.has_value());
    const Bitmap square = decodeFile(documents() / "ShareSquare.jpeg").bitmap().toRGBA();
    // The longer displayed side of the saved photo. Had the 300 x 100 photo opened since been
    // used, the side would be 300.
    ASSERT_EQ(square.width(), 120);
    ASSERT_EQ(square.height(), 120);
    const Bitmap upright = test::gradientPhoto(90, 120).bitmap().toRGBA();
    // Bars left and right of the 90-wide photo; the photo's top row is the gradient's top row.
    EXPECT_LE(test::pixelAt(square, 5, 60)[0], 40);
    // The bars are (120 - 90) / 2 = 15 wide, so the photo covers columns 15 to 104, and columns 5
    // and 114 are both bar.
    EXPECT_LE(test::pixelAt(square, 114, 60)[0], 40);
    const test::RGBA top = test::pixelAt(square, 60, 2), bottom = test::pixelAt(square, 60, 117);
    // Column 60 of the square is column 60 - 15 = 45 of the photo. Rows need no shift, as the
    // photo fills the full height.
    const test::RGBA wantTop = test::pixelAt(upright, 45, 2), wantBottom = test::pixelAt(upright, 45, 117);
    // The film and the exposure move colours a little; a photo on its side would swap these.
    EXPECT_LT(std::abs(top[1] - wantTop[1]), std::abs(top[1] - wantBottom[1]));
    // Only closeness is compared, not equality: each end must be nearer to its own end of the
    // gradient than to the other.
    EXPECT_LT(std::abs(bottom[1] - wantBottom[1]), std::abs(bottom[1] - wantTop[1]));
}

// A second Save replaces what the shares hand over, even after a share made "Share.jpeg".
TEST_F(RenderSave, EachSaveIsWhatTheNextShareHandsOver) {
    desktop.registerRecorder("viewer", "Photo Recorder", {"image/jpeg"}, "%f");
    openPhoto(test::gradientPhoto(40, 30));
    const RenderOutcome first = editor_->savePhotoAction();
    ASSERT_TRUE(first.saved());
    panel().shareImage();
    panel().openInMenuChoose(0);
    // Waits until the viewer has recorded the file. The next save and share replace "Share.jpeg",
    // and a viewer still starting could otherwise read the second photo.
    ASSERT_EQ(desktop.waitForCalls("viewer", 1).size(), 1u);

    // Other proportions make the two files differ, which the last check relies on to tell the
    // shares apart.
    openPhoto(test::gradientPhoto(30, 40));
    const RenderOutcome second = editor_->savePhotoAction();
    ASSERT_TRUE(second.saved());
    panel().shareImage();
    panel().openInMenuChoose(0);
    const auto calls = desktop.waitForCalls("viewer", 2);
    ASSERT_EQ(calls.size(), 2u);
    // The first call still holds the first photo's bytes, so the recorder kept the contents and
    // not just a path that has since been rewritten.
    EXPECT_EQ(calls[0].files.at(0), bytesOf(PhotoLibrary::pathForAssetURL(first.assetURL).value()));
    EXPECT_EQ(calls[1].files.at(0), bytesOf(PhotoLibrary::pathForAssetURL(second.assetURL).value()));
    EXPECT_NE(calls[0].files.at(0), calls[1].files.at(0));
}

TEST_F(RenderSave, MakerNotesGoAndGPSFollowsLocationPermission) {
    // The camera photo with its maker note, given a GPS position.
    auto bytes = readFileBytes(std::string(ARDENO_FIXTURE_DIR) + "/fujifilm_f40fd.jpg").value();
    // Holds nothing but the position; the camera model checked further down comes from the
    // fixture's own metadata.
    PropertyDictionary withGps;
    Location here;
    here.latitude = 48.85;
    here.longitude = 2.35;
    withGps.set(kImagePropertyGPSDictionary, getGPSDictionaryForLocation(here));
    const auto source = dir_.path() / "camera.jpg";
    ASSERT_TRUE(writeFileAtomically(source, writeImageProperties(bytes, withGps).value()).ok());

    // Both passes open the same source file with its position, so the location permission is the
    // only thing that differs.
    for (bool allowed : {true, false}) {
        SCOPED_TRACE(allowed);
        // An empty location stands for permission refused, and is set before the photo is opened.
        editor_->setLocationService(
            std::make_shared<FixedLocationService>(allowed ? std::optional(here) : std::nullopt));
        ASSERT_TRUE(editor_->openPhotoFile(source).ok());
        editor_->selectConfirmedPhoto();
        auto photo = editor_->renderPhoto();
        ASSERT_TRUE(photo.ok());
        EXPECT_EQ(photo->properties.dictionary(kImagePropertyMakerFujiDictionary), nullptr);
        // The position must be there exactly when it is allowed: present in the first pass, absent
        // in the second.
        EXPECT_EQ(photo->properties.dictionary(kImagePropertyGPSDictionary) != nullptr, allowed);
        const PropertyDictionary* tiff = photo->properties.dictionary(kImagePropertyTIFFDictionary);
        ASSERT_NE(tiff, nullptr);
        // Compares the beginning only, so text stored after the model name does not matter.
        EXPECT_EQ(tiff->find(kImagePropertyTIFFModel)->text()->rfind("FinePix F40fd", 0), 0u);
        // The saved file carries the same; a share never carries the position, and keeps the rest.
        const RenderOutcome outcome = editor_->savePhotoAction();
        ASSERT_TRUE(outcome.saved());
        const auto saved = readImagePropertiesFile(dir_.path() / "Documents" / "ArdenoFilm.jpeg").value();
        EXPECT_EQ(saved.dictionary(kImagePropertyGPSDictionary) != nullptr, allowed);
        // In the first pass the saved file has a position and the shared one must not, so here the
        // share cannot be a plain copy of the save.
        const auto shared = readImagePropertiesFile(panel().shareFile().value()).value();
        EXPECT_EQ(shared.dictionary(kImagePropertyGPSDictionary), nullptr);
        EXPECT_EQ(shared.dictionary(kImagePropertyMakerFujiDictionary), nullptr);
        const PropertyDictionary* sharedTiff = shared.dictionary(kImagePropertyTIFFDictionary);
        ASSERT_NE(sharedTiff, nullptr);
        EXPECT_EQ(sharedTiff->find(kImagePropertyTIFFModel)->text()->rfind("FinePix F40fd", 0), 0u);
    }
}

// A crafted latitude (0xFFFFFFFF/1 degrees) with location granted: the photo opens with a warning
// naming the file, and Save writes it without a position instead of crashing.
TEST_F(RenderSave, AnImpossibleGPSPositionIsToldAtOpenAndLeftOutOfTheSave) {
    // Copied under a new name into the test's directory; the warning is expected to quote this
    // name.
    const auto source = dir_.path() / "far-away.jpg";
    std::filesystem::copy_file(std::filesystem::path(ARDENO_FIXTURE_DIR) / "gps_latitude_overflow.jpg",
                               source);
    Location here;
    here.latitude = 48.85;
    here.longitude = 2.35;
    // With a location granted, a missing position in the saved file can only be due to the invalid
    // data, not to a refused permission.
    editor_->setLocationService(std::make_shared<FixedLocationService>(here));
    ASSERT_TRUE(editor_->openPhotoFile(source).ok());
    editor_->selectConfirmedPhoto();
    ASSERT_EQ(editor_->notices.notices.size(), 1u);
    EXPECT_EQ(editor_->notices.notices[0].kind, Notice::Kind::Warning);
    EXPECT_NE(editor_->notices.notices[0].text.find("far-away.jpg: the GPS data is not valid"),
              std::string::npos)
        << editor_->notices.notices[0].text;

    const RenderOutcome outcome = editor_->savePhotoAction();
    ASSERT_TRUE(outcome.saved()) << outcome.failures.front();
    const auto saved =
        readImagePropertiesFile(PhotoLibrary::pathForAssetURL(outcome.assetURL).value()).value();
    // The invalid position is dropped, and the device's own location is not written in its place.
    EXPECT_EQ(saved.dictionary(kImagePropertyGPSDictionary), nullptr);
}

TEST_F(RenderSave, AFailedLibraryWriteIsReportedAndThePhotoCanStillBeShared) {
    // A library folder under a regular file cannot be made by anyone, root included.
    std::ofstream(dir_.path() / "file") << "x";
    // Replaces the working library from SetUp. The temporary stream above has closed by now, so
    // the regular file is already in the way.
    editor_->setPhotoLibrary(std::make_shared<PhotoLibrary>(dir_.path() / "file" / "library"));
    editor_->setFrameImageResize(test::gradientPhoto(40, 30));
    editor_->pickedPhoto();
    const RenderOutcome outcome = editor_->savePhotoAction();
    EXPECT_FALSE(outcome.saved());
    // The label must not claim success and has to name the library as what failed.
    EXPECT_EQ(panel().movieLabel.text.find("Saved"), std::string::npos);
    EXPECT_NE(panel().movieLabel.text.find("photo library"), std::string::npos);
    ASSERT_EQ(editor_->notices.notices.size(), 1u);
    EXPECT_EQ(editor_->notices.notices[0].kind, Notice::Kind::Error);
    EXPECT_NE(editor_->notices.notices[0].text.find("photo library"), std::string::npos);
    // The copy in "Documents" does not depend on the library, and it is what the share below has
    // to work from.
    EXPECT_TRUE(std::filesystem::exists(documents() / "ArdenoFilm.jpeg"));
    EXPECT_TRUE(panel().shareFile().ok());
}

}  // namespace
}  // namespace ardeno

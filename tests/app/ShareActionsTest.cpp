/*
 * Exercises the editor's sharing actions against a recording desktop whose registered applications
 * note the arguments and files they are given. A test usually writes a one-colour Share.jpeg,
 * calls an action, and then looks at the menu, alert or notice the editor presents or waits for
 * the recorder's call. The square variant is checked by decoding ShareSquare.jpeg and reading its
 * pixels. The desktop is shared by the whole file, so which applications are registered, and when,
 * decides the route an action takes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "EditorTestSupport.h"
#include "RecordingDesktop.h"
#include "app/ViewController.h"
#include "platform/ImageCodec.h"

namespace ardeno {
namespace {

// Before anything asks GIO about applications.
test::RecordingDesktop& desktop = test::RecordingDesktop::instance();

// The strong red channel tells the photo from the black bars: 230 against about 0, with a
// threshold of 128 between them.
constexpr test::RGBA kPhotoColour{230, 60, 40, 255};

class ShareActions : public test::EditorTest {
protected:
    void SetUp() override { startEditor(); }
    // The desktop outlives each test, so an application left registered would change which route
    // the next test's actions take.
    void TearDown() override { desktop.unregisterAll(); }

    // A render of w x h: the editor's photo, and "Share.jpeg" in one colour.
    std::vector<std::uint8_t> renderPhoto(int width, int height) {
        // The editor holds a gradient while Share.jpeg is a flat colour. Code that used the open
        // photo in place of the saved file would therefore give visibly different pixels. The
        // returned bytes let a test compare exactly what an application received.
        openPhoto(test::gradientPhoto(width, height));
        auto jpeg = encodeJPEG(Image(test::makeBitmap(width, height, [](int, int) { return kPhotoColour; })),
                               JPEGOptions{95});
        // EXPECT is used because ASSERT returns without a value, which does not compile in a
        // function returning a vector.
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
    // Reads through the optional menu, so a menu must be presented before this is called. The same
    // holds for buttonTitles and the alert.
    std::vector<std::string> appIds() const {
        std::vector<std::string> ids;
        for (const auto& app : editor_->presentedOpenInMenu->applications) ids.push_back(app.id);
        return ids;
    }
    std::vector<std::string> buttonTitles() const {
        std::vector<std::string> titles;
        for (const auto& action : editor_->presentedAlert->actions) titles.push_back(action.title);
        return titles;
    }
};

// One render size and where its photo should lie in the square. For 300 x 200 the side is 300 and
// the spare 100 rows split into 50 and 50, so the photo covers rows 50 to 249.
struct SquareCase {
    int width, height;
    // Where the photo lies on the square, as [first, last] pixel along the axis it does not fill.
    int first, last;
    bool barsAboveAndBelow;
};

// The square is made from the photo that was saved: a photo of other proportions opened (or the
// open one turned) since does not squash it.
TEST_F(ShareActions, TheSquareIsMadeFromThePhotoThatWasSaved) {
    renderPhoto(300, 200);
    // This photo would also give a square of side 300, so the size checks alone cannot tell the
    // two apart. Its bars would stand left and right, though, and the probes below would find
    // photo at y 20 and a bar at x 5.
    openPhoto(test::gradientPhoto(100, 300));
    ASSERT_TRUE(editor_->writeSquareVariant().ok());
    const Bitmap square = decodeImageFile(documents() / "ShareSquare.jpeg").value().bitmap().toRGBA();
    ASSERT_EQ(square.width(), 300);
    ASSERT_EQ(square.height(), 300);
    // Bars above and below the saved 300 x 200 photo, none beside it.
    EXPECT_LE(test::pixelAt(square, 150, 20)[0], 40);
    // Row 60 is just inside the photo, which starts at row 50.
    EXPECT_NEAR(test::pixelAt(square, 150, 60)[0], kPhotoColour[0], 8);
    // Columns 5 and 294 lie near the two side edges, where photo colour shows that the full width
    // is filled.
    EXPECT_NEAR(test::pixelAt(square, 5, 150)[0], kPhotoColour[0], 8);
    EXPECT_NEAR(test::pixelAt(square, 294, 150)[0], kPhotoColour[0], 8);
}

// Walks one line of pixels through the middle of each square and sorts them into photo and bar.
// The 200 x 200 case has no bars, so its range is the whole side, 0 to 199, and either direction
// would serve.
TEST_F(ShareActions, FitIntoSquareCentresThePhotoOnBlackBars) {
    // The 3000 x 2000, 2000 x 3000 and square renders at a tenth of the size: the same geometry.
    const SquareCase cases[] = {
        {300, 200, 50, 249, true}, {200, 300, 50, 249, false}, {200, 200, 0, 199, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        renderPhoto(c.width, c.height);
        ASSERT_TRUE(editor_->writeSquareVariant().ok());
        const Bitmap square = decodeImageFile(documents() / "ShareSquare.jpeg").value().bitmap().toRGBA();
        const int side = std::max(c.width, c.height);
        ASSERT_EQ(square.width(), side);
        ASSERT_EQ(square.height(), side);

        // Along the axis across the bars, through the middle of the photo.
        std::vector<int> photoPixels;
        for (int i = 0; i < side; ++i) {
            // Bars above and below are crossed by varying y at the middle column; bars at the
            // sides are crossed by varying x at the middle row.
            const test::RGBA p =
                c.barsAboveAndBelow ? test::pixelAt(square, side / 2, i) : test::pixelAt(square, i, side / 2);
            if (p[0] > 128)
                photoPixels.push_back(i);
            else  // JPEG rings a little next to the edge
                EXPECT_LE(std::max({p[0], p[1], p[2]}), 40) << "bar pixel " << i;
        }
        // front() and back() need a non-empty list.
        ASSERT_FALSE(photoPixels.empty());
        EXPECT_EQ(photoPixels.front(), c.first);
        EXPECT_EQ(photoPixels.back(), c.last);
        // The ends alone would not reveal a dark gap inside the photo. The count does: 249 - 50 +
        // 1 = 200 pixels must all have passed the threshold.
        EXPECT_EQ(static_cast<int>(photoPixels.size()), c.last - c.first + 1);
        const test::RGBA centre = test::pixelAt(square, side / 2, side / 2);
        EXPECT_NEAR(centre[0], kPhotoColour[0], 8);
        EXPECT_NEAR(centre[1], kPhotoColour[1], 8);
        EXPECT_NEAR(centre[2], kPhotoColour[2], 8);
    }
}

TEST_F(ShareActions, MailHandsOverTheSubjectAndShareJpegNamedArdenoFilm) {
    // Registering for the mailto scheme is what makes the recorder the application that mail goes
    // to.
    desktop.registerRecorder("mail", "Mail Recorder", {"x-scheme-handler/mailto"});
    const auto share = renderPhoto(40, 30);
    editor_->shareEmail();
    EXPECT_FALSE(editor_->shareNotice.has_value());

    const auto calls = desktop.waitForCalls("mail", 1);
    ASSERT_EQ(calls.size(), 1u);
    const std::string& address = calls[0].arguments.at(0);
    // A prefix test: the spaces in the subject must arrive percent-encoded, and the attachment
    // path follows in the same address.
    EXPECT_EQ(address.rfind("mailto:?subject=From%20Ardeno%20Film&attach=", 0), 0u) << address;
    EXPECT_EQ(address.substr(address.size() - std::string("/ArdenoFilm.jpeg").size()), "/ArdenoFilm.jpeg");
    // The attachment is named ArdenoFilm.jpeg, yet its bytes must equal those of Share.jpeg.
    EXPECT_EQ(calls[0].files.at(0), share);
    // A handed-over mail closes quietly.
    loop_.runPending();
    EXPECT_FALSE(editor_->presentedAlert.has_value());

    // The mail to the maker: the contact address and the subject, nothing attached.
    editor_->goEmail();
    // The count includes the first mail, so 2 waits for one more call and both[1] is the new one.
    const auto both = desktop.waitForCalls("mail", 2);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].arguments, std::vector<std::string>{"mailto:" + editor_->outsideLinks().contactAddress +
                                                          "?subject=From%20Ardeno%20Film"});
}

TEST_F(ShareActions, OnlyAFailedMailShowsCannotSendMail) {
    // Failed has to stay last: the checks after the loop read the alert it leaves behind.
    for (auto result : {MailComposeResult::Cancelled, MailComposeResult::Saved, MailComposeResult::Sent,
                        MailComposeResult::Failed}) {
        // Cleared on each pass so that an alert from an earlier result cannot be mistaken for a
        // new one.
        editor_->presentedAlert.reset();
        editor_->mailComposeController(result);
        EXPECT_EQ(editor_->presentedAlert.has_value(), result == MailComposeResult::Failed);
    }
    EXPECT_EQ(editor_->presentedAlert->title, "Cannot Send Mail");
    EXPECT_TRUE(editor_->presentedAlert->message.empty());
    EXPECT_EQ(buttonTitles(), std::vector<std::string>{"OK"});
}

TEST_F(ShareActions, OpenWithHandsTheChosenApplicationShareJpeg) {
    // The %f field asks for a plain file path, which is why the argument below is compared with a
    // path and not a file URI.
    desktop.registerRecorder("viewer", "Photo Recorder", {"image/jpeg"}, "%f");
    const auto share = renderPhoto(40, 30);
    editor_->shareImage();
    ASSERT_TRUE(editor_->presentedOpenInMenu.has_value());
    EXPECT_EQ(editor_->presentedOpenInMenu->typeIdentifier, "public.image");
    EXPECT_EQ(appIds(), std::vector<std::string>{"viewer.desktop"});

    editor_->openInMenuChoose(0);
    // Choosing an entry closes the menu as well as starting the application.
    EXPECT_FALSE(editor_->presentedOpenInMenu.has_value());
    const auto calls = desktop.waitForCalls("viewer", 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments, std::vector<std::string>{(documents() / "Share.jpeg").string()});
    EXPECT_EQ(calls[0].files.at(0), share);
    EXPECT_FALSE(editor_->shareNotice.has_value());
}

TEST_F(ShareActions, InstagramAndTumblrGoToTheirApplicationOnlyWhenOneIsRegistered) {
    // This recorder takes JPEG images but neither application's link scheme, so it serves as the
    // fallback until the real ones are registered.
    desktop.registerRecorder("viewer", "Photo Recorder", {"image/jpeg"}, "%f");
    const auto share = renderPhoto(40, 30);

    // The choice sheet.
    editor_->shareInstagram();
    ASSERT_TRUE(editor_->presentedAlert.has_value());
    EXPECT_EQ(editor_->presentedAlert->tag, 5);
    EXPECT_EQ(buttonTitles(), (std::vector<std::string>{"Share to Instagram", "Fit into Square", "Cancel"}));

    // Not installed: any application that takes an image.
    EXPECT_TRUE(editor_->presentedAlert->press("Share to Instagram"));
    ASSERT_TRUE(editor_->presentedOpenInMenu.has_value());
    EXPECT_EQ(editor_->presentedOpenInMenu->typeIdentifier, "public.image");
    EXPECT_TRUE(editor_->presentedOpenInMenu->annotation.empty());
    EXPECT_EQ(appIds(), std::vector<std::string>{"viewer.desktop"});
    editor_->shareTumblr();
    EXPECT_EQ(editor_->presentedOpenInMenu->typeIdentifier, "public.image");
    EXPECT_EQ(appIds(), std::vector<std::string>{"viewer.desktop"});

    // Installed: the menu offers that application, with its type and the hashtag.
    desktop.registerRecorder("instagram", "Instagram", {"x-scheme-handler/instagram"});
    desktop.registerRecorder("tumblr", "Tumblr", {"x-scheme-handler/tumblr"});
    // Calls the action directly, without the choice sheet used above.
    editor_->shareInstagramAction();
    ASSERT_TRUE(editor_->presentedOpenInMenu.has_value());
    EXPECT_EQ(editor_->presentedOpenInMenu->typeIdentifier, "com.instagram.photo");
    EXPECT_EQ(editor_->presentedOpenInMenu->annotation.at("InstagramCaption"), "#ardenofilm");
    // The viewer is still registered but must no longer be offered once the named application is
    // there.
    EXPECT_EQ(appIds(), std::vector<std::string>{"instagram.desktop"});
    editor_->openInMenuChoose(0);
    auto calls = desktop.waitForCalls("instagram", 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].files.at(0), share);

    editor_->shareTumblr();
    EXPECT_EQ(editor_->presentedOpenInMenu->typeIdentifier, "com.tumblr.tumblr");
    EXPECT_EQ(editor_->presentedOpenInMenu->annotation.at("TumblrTags"), "#ardenofilm");
    EXPECT_EQ(appIds(), std::vector<std::string>{"tumblr.desktop"});
    editor_->openInMenuCancel();

    // "Fit into Square" hands over the square variant.
    editor_->shareInstagram();
    EXPECT_TRUE(editor_->presentedAlert->press("Fit into Square"));
    ASSERT_TRUE(editor_->presentedOpenInMenu.has_value());
    // The menu must already point at the square file, which has to be written before the
    // application is chosen.
    EXPECT_EQ(editor_->presentedOpenInMenu->file, documents() / "ShareSquare.jpeg");
    editor_->openInMenuChoose(0);
    // Calls add up over the test: the first Instagram hand-over counts, so the square is the
    // second call.
    calls = desktop.waitForCalls("instagram", 2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].files.at(0), bytesOf(documents() / "ShareSquare.jpeg"));
}

// A render exists but no application is registered, so the missing application is the one reason
// for each action to stop. Afterwards the situation is reversed: an application is there and the
// render is not.
TEST_F(ShareActions, WithNothingToHandOverToEveryActionSaysSoAtOnce) {
    renderPhoto(40, 30);
    // Member function pointers let one loop run every action; the names serve to label a failure.
    const std::pair<const char*, void (ViewController::*)()> actions[] = {
        {"shareEmail", &ViewController::shareEmail},
        {"goEmail", &ViewController::goEmail},
        {"shareImage", &ViewController::shareImage},
        {"shareInstagramAction", &ViewController::shareInstagramAction},
        {"fitInstagram", &ViewController::fitInstagram},
        {"shareTumblr", &ViewController::shareTumblr},
        {"shareTwitter", &ViewController::shareTwitter},
        {"shareFacebook", &ViewController::shareFacebook},
        {"rateThisApp", &ViewController::rateThisApp},
        {"giftThisApp", &ViewController::giftThisApp},
        {"goTwitter", &ViewController::goTwitter},
        {"goFacebook", &ViewController::goFacebook},
    };
    for (const auto& [name, action] : actions) {
        SCOPED_TRACE(name);
        // Without this reset, the notice from the previous action would satisfy the check for the
        // next one.
        editor_->shareNotice.reset();
        // The notice is there when the action returns: nothing is waited for.
        ((*editor_).*action)();
        EXPECT_TRUE(editor_->shareNotice.has_value());
        EXPECT_FALSE(editor_->presentedOpenInMenu.has_value());
        EXPECT_FALSE(editor_->presentedAlert.has_value());
    }

    // Without a render there is nothing to share, whatever is installed.
    desktop.registerRecorder("viewer", "Photo Recorder", {"image/jpeg"}, "%f");
    std::filesystem::remove(documents() / "Share.jpeg");
    editor_->shareImage();
    EXPECT_FALSE(editor_->presentedOpenInMenu.has_value());
    // The loop's last action left a notice of its own, so the wording is what shows that this one
    // concerns the missing render.
    EXPECT_NE(editor_->shareNotice->find("Render the photo first"), std::string::npos);
}

TEST_F(ShareActions, OutsideLinksOpenInTheirApplicationOrFallBackToTheWeb) {
    // Just the https scheme has a handler here, so links meant for a dedicated application have to
    // turn into web addresses.
    desktop.registerRecorder("browser", "Browser Recorder", {"x-scheme-handler/https"});
    const OutsideLinks& links = editor_->outsideLinks();
    editor_->rateThisApp();  // no software centre: its web page
    editor_->goFacebook();   // no Facebook application: the page's web address
    editor_->giftThisApp();
    auto calls = desktop.waitForCalls("browser", 3);
    ASSERT_EQ(calls.size(), 3u);
    // The three browsers run side by side, so their calls may finish in any order.
    std::multiset<std::string> opened;
    for (const auto& call : calls) opened.insert(call.arguments.at(0));
    EXPECT_EQ(opened, (std::multiset<std::string>{links.reviewPage, links.facebookWebPage, links.giftPage}));

    desktop.registerRecorder("software", "Software Recorder", {"x-scheme-handler/appstream"});
    // The same action as above now takes the other route, because a handler for the appstream
    // scheme exists.
    editor_->rateThisApp();
    calls = desktop.waitForCalls("software", 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments, std::vector<std::string>{"appstream://film.ardeno.ArdenoFilm"});
    // The notice is never reset in this test, so this covers all four links opened above.
    EXPECT_FALSE(editor_->shareNotice.has_value());
}

TEST_F(ShareActions, WithoutSocialComposersTheirButtonsHideAndWeiboExplains) {
    // Called on the class, without an editor: availability does not depend on one editor's state.
    EXPECT_FALSE(ViewController::isSocialAvailable());
    EXPECT_TRUE(editor_->buttonTwitter.hidden);
    EXPECT_TRUE(editor_->buttonFacebook.hidden);
    EXPECT_TRUE(editor_->buttonWeibo.hidden);
    EXPECT_FALSE(editor_->buttonShare.hidden);

    // The button is hidden, but the action can still be called and must answer with an alert
    // instead of doing nothing.
    editor_->shareWeibo();
    ASSERT_TRUE(editor_->presentedAlert.has_value());
    // The Instagram choice sheet carries tag 5, so tag 0 tells this plain message apart from it.
    EXPECT_EQ(editor_->presentedAlert->tag, 0);
    EXPECT_FALSE(editor_->presentedAlert->title.empty());
    EXPECT_TRUE(editor_->presentedAlert->message.empty());
    EXPECT_EQ(buttonTitles(), std::vector<std::string>{"OK"});
}

}  // namespace
}  // namespace ardeno

// The editor's threading and its notices: long work on the worker, every change and request seen
// on the main thread, and what fails or is damaged told to the user instead of passed off as done.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "ColourTestSupport.h"
#include "EditorTestSupport.h"
#include "LookupTestSupport.h"
#include "app/FilmCatalogue.h"
#include "app/MoodEffect.h"
#include "app/ViewController.h"
#include "platform/ColourManagement.h"
#include "platform/ImageCodec.h"

namespace ardeno {
namespace {

using test::EditorTest;

class EditorNotices : public EditorTest {
protected:
    void runUntilHidden(ViewController& editor) {
        editor.HUD.waitUntilHidden();
        loop_.runPending();
    }
    bool hasNotice(const ViewController& editor, Notice::Kind kind, const std::string& part) const {
        return std::any_of(
            editor.notices.notices.begin(), editor.notices.notices.end(),
            [&](const Notice& n) { return n.kind == kind && n.text.find(part) != std::string::npos; });
    }
};

TEST_F(EditorNotices, ApplyBakeAndRenderChangeTheScreenOnlyOnTheMainThread) {
    ViewController& editor = startEditor();
    openPhoto(test::gradientPhoto(64, 48));
    editor.setPhotoLibrary(std::make_shared<PhotoLibrary>(dir_.path() / "Pictures"));
    const std::thread::id main = std::this_thread::get_id();
    std::vector<std::thread::id> seen;
    auto record = [&] { seen.push_back(std::this_thread::get_id()); };
    editor.changes.addObserver(record);
    editor.notices.addObserver(record);
    editor.setRequestHandler([&](ScreenRequest) { record(); });

    editor.didSelectRowAtIndexPath(editor.filterTableFilter, 2);
    seen.clear();
    editor.applyFilter();
    runUntilHidden(editor);
    ASSERT_FALSE(seen.empty());  // apply ended and the screen heard of it
    const std::size_t afterApply = seen.size();

    editor.editTools().editOpen(editor.editTools().editButtonExposure);
    editor.editTools().editSliderValueChanged(0.3);
    editor.editTools().editSave();
    runUntilHidden(editor);
    EXPECT_GT(seen.size(), afterApply);  // the bake, and the dismiss request it sends
    const std::size_t afterBake = seen.size();

    editor.savePhoto();
    loop_.runUntil([&] { return seen.size() > afterBake; });  // the render's end, posted back
    EXPECT_FALSE(editor.HUD.visible());
    EXPECT_NE(editor.renderAndShare().movieLabel.text.find("Saved in"), std::string::npos)
        << editor.renderAndShare().movieLabel.text;
    EXPECT_TRUE(editor.notices.notices.empty()) << editor.notices.notices.front().text;
    for (const std::thread::id& id : seen) EXPECT_EQ(id, main);
}

// A worker takes a copy of what it needs and hands back a result: when its task has ended, every
// model is still as it was until the main thread takes the result over. (A debug build also stops
// at any model change a worker makes: these runs are under that check in the sanitizer build.)
TEST_F(EditorNotices, WorkersLeaveEveryModelToTheMainThread) {
    ViewController& editor = startEditor();
    openPhoto(test::gradientPhoto(64, 48));
    std::filesystem::create_directories(dir_.path() / "Pictures");
    editor.setPhotoLibrary(std::make_shared<PhotoLibrary>(dir_.path() / "Pictures"));
    struct Snapshot {
        const void *working, *preview, *thumbnail, *overlay;
        bool canUndo;
        std::string film, panelText;
        bool panelHidden;
        std::uint64_t saves;
        bool operator==(const Snapshot&) const = default;
    };
    auto snapshot = [&] {
        return Snapshot{editor.frameImageResize().bitmap().data(),
                        editor.frameImagePreview().bitmap().data(),
                        editor.frameImageThumbnail().bitmap().data(),
                        editor.editTools().leakImage().bitmap().data(),
                        editor.canUndo(),
                        editor.filterPreviewName(),
                        editor.renderAndShare().movieLabel.text,
                        editor.renderAndShare().movieBackground.hidden,
                        editor.rendersFinished()};
    };
    // Runs `start` and waits for its worker's end without running the main queue: the result is
    // posted, not yet taken over.
    auto unchangedUntilTakenOver = [&](const char* what, const std::function<void()>& start) {
        SCOPED_TRACE(what);
        const Snapshot before = snapshot();
        start();
        ASSERT_TRUE(editor.HUD.visible());
        editor.HUD.waitUntilHidden();
        EXPECT_TRUE(snapshot() == before) << "a worker changed the screen";
        loop_.runPending();
        EXPECT_FALSE(editor.HUD.visible());
        EXPECT_FALSE(snapshot() == before) << "the result was not taken over";
    };

    editor.didSelectRowAtIndexPath(editor.filterTableFilter, 2);
    unchangedUntilTakenOver("apply", [&] { editor.applyFilter(); });
    EXPECT_EQ(editor.filterPreviewName(), "LKUP.png");
    EXPECT_TRUE(editor.canUndo());

    // The grain bake hands back its texture too, as the overlay the tool shows next.
    editor.editTools().editOpen(editor.editTools().editButtonGrain);
    editor.editTools().editSliderValueChanged(5);
    unchangedUntilTakenOver("grain", [&] { editor.editTools().editSave(); });
    EXPECT_EQ(editor.editTools().leakImage().bitmap().width(), editor.frameImageResize().bitmap().width());

    unchangedUntilTakenOver("save", [&] { editor.savePhoto(); });
    EXPECT_TRUE(editor.lastRenderSaved());
    EXPECT_NE(editor.renderAndShare().movieLabel.text.find("Saved in"), std::string::npos);
    EXPECT_TRUE(editor.notices.notices.empty()) << editor.notices.notices.front().text;
}

// A film whose table cannot be read: apply keeps the photo, the render saves nothing, and both say
// which film it was.
TEST_F(EditorNotices, AFilmThatCannotBeLoadedIsToldAndNothingIsSaved) {
    ViewController& editor = startEditor();
    openPhoto(test::gradientPhoto(40, 30));
    const auto library = dir_.path() / "Pictures";
    editor.setPhotoLibrary(std::make_shared<PhotoLibrary>(library));
    test::ResourceFolder bundle;
    bundle.add("LKUP.png", test::identityLookupTable());
    bundle.addBytes("TLVN_03.jpg", "not an image");

    editor.chooseFilm("TLVN_03.jpg", 5);
    const Bitmap before = editor.frameImageResize().bitmap();
    editor.applyFilterAction();
    EXPECT_TRUE(hasNotice(editor, Notice::Kind::Error, "TLVN_03"));
    EXPECT_EQ(test::maxChannelDifference(editor.frameImageResize().bitmap(), before), 0);

    editor.chooseFilm("TLVN_03.jpg", 5);
    const RenderOutcome outcome = editor.savePhotoAction();
    EXPECT_FALSE(outcome.saved());
    EXPECT_NE(editor.renderAndShare().movieLabel.text.find("TLVN_03"), std::string::npos)
        << editor.renderAndShare().movieLabel.text;
    EXPECT_TRUE(!std::filesystem::exists(library) || std::filesystem::is_empty(library));
}

TEST_F(EditorNotices, ADamagedPhotoOpensWithAWarning) {
    ViewController& editor = startEditor();
    Image damaged = test::gradientPhoto(40, 30);
    damaged.decodeWarning = "Corrupt JPEG data: premature end of data segment";
    editor.imagePickerController(PickedMedia{damaged, false, ""});
    editor.selectConfirmedPhoto();
    EXPECT_TRUE(hasNotice(editor, Notice::Kind::Warning, "premature end of data segment"));
    EXPECT_EQ(editor.frameImageResize().bitmap().width(), 40);
}

// A photo whose colour profile cannot be used opens as sRGB, and the notice names it; an Adobe RGB
// photo opens in its scene's colours (the editor shows the converted pixels).
TEST_F(EditorNotices, PhotosOpenInTheirTrueColoursAndABadProfileIsNamed) {
    ViewController& editor = startEditor();
    const Bitmap scene = test::colourScene(64, 48);
    const auto plain = test::plainJPEG(scene);
    std::vector<std::uint8_t> garbage(300, 0x5A);
    ASSERT_TRUE(writeFileAtomically(dir_ / "odd-profile.jpg", test::withICCProfile(plain, garbage)).ok());
    ASSERT_TRUE(editor.openPhotoFile(dir_ / "odd-profile.jpg").ok());
    EXPECT_TRUE(hasNotice(editor, Notice::Kind::Warning, "odd-profile.jpg: its colour profile"));

    const auto adobe = adobeRGBProfile();
    ASSERT_TRUE(
        writeFileAtomically(dir_ / "adobe.jpg",
                            test::withICCProfile(test::plainJPEG(test::fromSRGB(scene, adobe)), adobe))
            .ok());
    ASSERT_TRUE(editor.openPhotoFile(dir_ / "adobe.jpg").ok());
    editor.selectConfirmedPhoto();
    const Bitmap shown = editor.frameImageResize().bitmap().toRGBA();
    const Bitmap reference = decodeImage(plain).value().bitmap();
    ASSERT_EQ(shown.width(), reference.width());
    EXPECT_NEAR(test::meanChroma(shown) / test::meanChroma(reference), 1.0, 0.03);
}

// The Mood is drawn by the render it was chosen for; the next render without choosing it again
// has the film alone. Its radius follows the photo's size when the setting keeps full resolution.
TEST_F(EditorNotices, TheMoodGlowsInEveryRenderAndItsRadiusFollowsTheSetting) {
    ViewController& editor = startEditor();
    app_->userDefaults().setInteger(1, kResizeMoodMaxSizeKey);
    const struct {
        double side;
        float radius;
    } table[] = {{4032, 4.2f}, {3088, 2.6f}, {3086, 2.1f}, {1241, 1.45f}, {1240, 0.9f}};
    for (const auto& row : table) {
        editor.checkMoodRadius({row.side, 10});
        EXPECT_EQ(editor.radiusOriginal(), row.radius) << row.side;
    }
    app_->userDefaults().setInteger(0, kResizeMoodMaxSizeKey);
    editor.checkMoodRadius({4032, 10});
    EXPECT_EQ(editor.radiusOriginal(), 2.1f);

    app_->userDefaults().setInteger(1, kResizeMoodMaxSizeKey);
    openPhoto(test::gradientPhoto(60, 40));
    editor.checkMoodRadius({60, 40});
    editor.chooseFilm("MOOD_02.jpg", 10);
    editor.setIsMood(true);
    const Bitmap filmOnly = filmLook(editor.frameImageResize(), "MOOD_02.jpg", 10);
    auto first = editor.renderPhoto();
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_GT(test::maxChannelDifference(first->upright.bitmap(), filmOnly), 10);
    // The Mood stays part of the edit while it is chosen: a second render is the same picture.
    auto second = editor.renderPhoto();
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(test::maxChannelDifference(second->upright.bitmap(), first->upright.bitmap()), 0);
    EXPECT_TRUE(editor.isMood());
}

// Models belong to the main thread: a debug build stops at a change told from anywhere else.
TEST(ModelThreads, AChangeOffTheMainThreadStopsADebugBuild) {
#ifdef NDEBUG
    GTEST_SKIP() << "the check is compiled into debug builds only";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            RunLoop loop;
            MainQueue::install(&loop);
            NoticeBoard board;
            std::thread([&] { board.post({Notice::Kind::Error, "from a worker"}); }).join();
        },
        "off the main thread");
#endif
}

// A tablet at scale 2, whose thumbnails are 180 pixels on the short side: a 1:100 photo's
// thumbnail tier would be 18,000 pixels long, past the texture limit.
class ThinPhotos : public EditorTest {
protected:
    ThinPhotos() : EditorTest("tablet@2") {}
};

// Very thin photos open, preview, apply a film and save with every tier between 1 pixel and the
// texture limit on each side; one thinner than the engine can take is refused with a message.
TEST_F(ThinPhotos, EveryTierKeepsEachSideWithinOnePixelAndTheTextureLimit) {
    ViewController& editor = startEditor();
    editor.setPhotoLibrary(std::make_shared<PhotoLibrary>(dir_.path() / "Pictures"));
    const double limit = prismel::PrismelContext::maximumTextureSizeForThisDevice();
    struct Case {
        int width, height;
    };
    for (const Case& c : {Case{1, 100}, Case{3000, 30}, Case{40, 4000}, Case{2, 4000}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const auto path =
            dir_.path() / ("thin-" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png");
        ASSERT_TRUE(
            writeFileAtomically(path, encodePNG(test::gradientPhoto(c.width, c.height).bitmap()).value())
                .ok());
        ASSERT_TRUE(editor.openPhotoFile(path).ok());
        editor.selectConfirmedPhoto();
        for (const Image* tier : {&editor.frameImagePreview(), &editor.frameImageThumbnail()}) {
            ASSERT_FALSE(tier->empty());
            EXPECT_GE(tier->bitmap().width(), 1);
            EXPECT_GE(tier->bitmap().height(), 1);
            EXPECT_LE(tier->bitmap().width(), limit);
            EXPECT_LE(tier->bitmap().height(), limit);
        }
        // The longer side stays the longer side.
        EXPECT_EQ(
            editor.frameImageThumbnail().bitmap().width() > editor.frameImageThumbnail().bitmap().height(),
            c.width > c.height);
        editor.chooseFilm("TLVN_03.jpg", 5);
        EXPECT_FALSE(presentedFrame().empty());
        const RenderOutcome outcome = editor.savePhotoAction();
        EXPECT_TRUE(outcome.saved()) << (outcome.failures.empty() ? "" : outcome.failures.front());
    }

    const auto needle = dir_.path() / "needle.png";
    ASSERT_TRUE(
        writeFileAtomically(needle, encodePNG(Bitmap::rgba(1, static_cast<int>(limit) + 1)).value()).ok());
    auto refused = editor.openPhotoFile(needle);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("too narrow"), std::string::npos) << refused.error();
}

}  // namespace
}  // namespace ardeno

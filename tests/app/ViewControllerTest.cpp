/*
 * Drives the editor's view controller through the calls a user interface would make (row
 * selections, slider moves, button actions) and reads back widget state, image tiers, stored
 * settings and presented frames. Most tests call startEditor and then openPhoto before touching a
 * film, because their checks compare against the photo just opened. Expected pictures are built
 * separately with filmLook and compared within small tolerances. Frames are drawn on a processing
 * queue, so tests that read pixels have to drain it before they look. Some tests open a second
 * UserDefaults on the same config folder to show that a setting reached the disk.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>

#include "EditorTestSupport.h"
#include "app/FilmCatalogue.h"
#include "app/ViewController.h"

namespace ardeno {
namespace {

using test::EditorTest;
using test::gradientPhoto;
using test::pixelAt;
using test::RGBA;

// One row of the device table. The expected sizes follow the stored pixel order, not the shown
// one: a 3000 x 4000 photo tagged Right is shown as landscape, so its long side is fitted to 1212,
// yet the bitmap is expected as 909 x 1212.
struct TierCase {
    const char* profile;
    int width, height;  // stored pixels; a sideways tag shows them turned
    ImageOrientation orientation;
    int rotationCode;
    prismel::Size compressed, thumbnail;
};

class EditorTiers : public EditorTest, public ::testing::WithParamInterface<TierCase> {
protected:
    // The base class needs the profile while it is being constructed. GetParam() can already be
    // called here, because gtest sets the parameter before it creates the fixture.
    EditorTiers() : EditorTest(GetParam().profile) {}
};

TEST_P(EditorTiers, OpenedPhotoTiersFollowTheDevice) {
    const TierCase& c = GetParam();
    ViewController& editor = startEditor();
    openPhoto(Image(Bitmap::rgba(c.width, c.height), 1.0, c.orientation));
    EXPECT_EQ(editor.rotationCode(), c.rotationCode);
    EXPECT_EQ(editor.sizeCompressed(), c.compressed);
    EXPECT_EQ(editor.frameImagePreview().bitmap().width(), static_cast<int>(c.compressed.width));
    EXPECT_EQ(editor.frameImagePreview().bitmap().height(), static_cast<int>(c.compressed.height));
    EXPECT_EQ(editor.frameImageThumbnail().bitmap().width(), static_cast<int>(c.thumbnail.width));
    EXPECT_EQ(editor.frameImageThumbnail().bitmap().height(), static_cast<int>(c.thumbnail.height));
    // The app object holds a thumbnail as well, which has to match the width of the editor's own.
    EXPECT_EQ(app_->thumbnailImage().bitmap().width(), static_cast<int>(c.thumbnail.width));
}

// The photos are all 3:4 or 4:3, so the tiers come out as whole pixels: a phone width of 1212
// gives a height of 1212 * 4 / 3 = 1616 for a portrait and 1212 * 3 / 4 = 909 for a landscape.
INSTANTIATE_TEST_SUITE_P(
    PhoneAndTablet, EditorTiers,
    ::testing::Values(TierCase{"phone-736@3", 3000, 4000, ImageOrientation::Up, 2, {1212, 1616}, {135, 180}},
                      TierCase{"phone-736@3", 4000, 3000, ImageOrientation::Up, 2, {1212, 909}, {180, 135}},
                      TierCase{
                          "phone-736@3", 3000, 4000, ImageOrientation::Right, 1, {909, 1212}, {135, 180}},
                      TierCase{"tablet@2", 3000, 4000, ImageOrientation::Up, 2, {1152, 1536}, {180, 240}}));

class Editor : public EditorTest {};

TEST_F(Editor, StartsOnTheSamplePhotoWithNoFilmAndTheHouseStrip) {
    ViewController& editor = startEditor();
    EXPECT_FALSE(editor.frameImageResize().empty());
    // LKUP.png is the name that stands for no film. Applying a film and choosing the first
    // category both return to it.
    EXPECT_EQ(editor.filterPreviewName(), "LKUP.png");
    EXPECT_EQ(editor.filmChoice().film, "LKUP.png");
    EXPECT_EQ(editor.filmChoice().strength, 10);
    EXPECT_TRUE(editor.filterSlider.hidden);
    EXPECT_TRUE(editor.filterApplyButton.hidden);
    EXPECT_EQ(editor.filterCategoryName(), "Tolvenna");
    EXPECT_FALSE(presentedFrame().empty());
    // A fresh store opens the first-use guide.
    EXPECT_FALSE(editor.buttonGuide.hidden);
    EXPECT_EQ(editor.filterSlider.alpha, 0);

    std::vector<std::string> categories;
    for (int row = 0; row < editor.numberOfRowsInSection(editor.filterTableCategory); ++row)
        categories.push_back(editor.categoryCellForRow(row).textLabel.text);
    // The order matters to the other tests, which select by row number: 0 is the entry without a
    // film, 1 is Tolvenna and 2 is Mood.
    EXPECT_EQ(categories, (std::vector<std::string>{"\u2014", "Tolvenna", "Mood"}));
    // Stops the test on a wrong count, since row 9 is read below. Labels count from 01 while rows
    // count from 0, so row 2 is the film TLVN_03.
    ASSERT_EQ(editor.filterTableFilter.rows, 10);
    EXPECT_EQ(editor.filterCellForRow(0).filterNumberLabel.text, "01");
    EXPECT_EQ(editor.filterCellForRow(9).filterNumberLabel.text, "10");
}

TEST_F(Editor, FilmStripThumbnailsShowEachFilmOnTheThumbnailTier) {
    ViewController& editor = startEditor();
    openPhoto(gradientPhoto(400, 300));
    for (int row : {0, 6}) {
        SCOPED_TRACE(row);
        Bitmap shown;
        FilterCell& cell = editor.filterCellForRow(row);
        cell.thumbnailView->setPresenter([&](const Bitmap& frame) { shown = frame; });
        // Asking for the cell again, now that the presenter is in place, makes it draw a frame
        // that ends up in shown.
        editor.filterCellForRow(row);
        // An empty block run synchronously works as a fence: it returns once the drawing queued
        // before it is done, so shown is no longer being written when it is read.
        prismel::dispatchSyncOnProcessingQueue([] {});
        ASSERT_FALSE(shown.empty());
        // Aspect fill: the 60 x 45 thumbnail fills the square cell, cropped at the sides.
        const Bitmap expected = filmLook(editor.frameImageThumbnail(), filmFileName("Tolvenna", row), 10);
        // The crop takes the same amount off both sides, so the centre of the square cell and the
        // centre of the uncropped picture show the same spot.
        const RGBA centre = pixelAt(shown, shown.width() / 2, shown.height() / 2);
        const RGBA want = pixelAt(expected, expected.width() / 2, expected.height() / 2);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(centre[k], want[k], 6);
    }
}

TEST_F(Editor, ChoosingAFilmPreviewsItAtHalfStrengthLetterboxed) {
    ViewController& editor = startEditor();
    openPhoto(gradientPhoto(400, 300));
    editor.didSelectRowAtIndexPath(editor.filterTableFilter, 2);
    EXPECT_EQ(editor.filmChoice().film, "TLVN_03.jpg");
    EXPECT_EQ(editor.filterPreviewName(), "TLVN_03.jpg");
    EXPECT_EQ(editor.filmChoice().strength, 5);
    EXPECT_EQ(editor.filterSlider.value, 5);
    EXPECT_FALSE(editor.filterSlider.hidden);
    EXPECT_FALSE(editor.filterApplyButton.hidden);
    EXPECT_FALSE(editor.isMood());

    const Bitmap frame = presentedFrame();
    // The sample positions below are fixed for a 310 x 312 frame, so another size has to end the
    // test here.
    ASSERT_EQ(frame.width(), 310);
    ASSERT_EQ(frame.height(), 312);
    const Bitmap expected = filmLook(editor.frameImagePreview(), "TLVN_03.jpg", 5);
    // The 310 x 232.5 preview sits in the middle of the 310 x 312 view, black bars above and below.
    const double top = (312 - 232.5) / 2;
    // With top at 39.75 the picture covers rows 39.75 to 272.25, which leaves rows 10 and 305
    // inside the bars.
    EXPECT_EQ(pixelAt(frame, 150, 10), (RGBA{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(frame, 150, 305), (RGBA{0, 0, 0, 255}));
    for (int y = 50; y < 270; y += 23)
        for (int x = 5; x < 305; x += 37) {
            // Maps the centre of a view row to a row of the unscaled picture: y = 50 lies 50.5 -
            // 39.75 = 10.75 rows below the top edge. Columns are used unchanged, which relies on
            // the preview being as wide as the view.
            const int iy = static_cast<int>((y + 0.5 - top) * expected.height() / 232.5);
            const RGBA got = pixelAt(frame, x, y), want = pixelAt(expected, x, iy);
            for (int k = 0; k < 3; ++k) ASSERT_NEAR(got[k], want[k], 4) << x << "," << y;
        }
}

TEST_F(Editor, StrengthChangesWhileAFrameIsDrawnBecomeOneMoreFrameOfTheNewest) {
    ViewController& editor = startEditor();
    openPhoto(gradientPhoto(80, 60));
    editor.didSelectRowAtIndexPath(editor.filterTableFilter, 2);
    std::mutex mutex;
    std::vector<Bitmap> frames;
    // Frames may arrive from the drawing side while the test thread reads the list, so both take
    // the lock.
    editor.previewView()->setPresenter([&](const Bitmap& frame) {
        std::lock_guard lock(mutex);
        frames.push_back(frame);
    });
    // Finishes the pending preview before taking the lock, so the presenter can still add the last
    // frame, then returns a copy that later frames cannot change.
    const auto shown = [&] {
        editor.finishPendingPreview();
        std::lock_guard lock(mutex);
        return frames;
    };
    // Each strength on its own, drawn to the end.
    editor.sliderValueChanged(2);
    const Bitmap atTwo = shown().back();
    editor.sliderValueChanged(8);
    const Bitmap atEight = shown().back();
    // If the two strengths looked alike, the comparisons at the end would prove nothing.
    ASSERT_GT(test::maxChannelDifference(atTwo, atEight), 8);

    // The processing queue held up: the changes return at once, the first is the frame in flight,
    // the newest is due, those between are dropped.
    std::promise<void> hold;
    std::atomic<bool> released = false;
    // Parks the queue until the promise is fulfilled. The future is shared because a plain one
    // would make the lambda impossible to copy.
    prismel::dispatchAsyncOnProcessingQueue([held = hold.get_future().share()] { held.wait(); });
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // Set before the promise is fulfilled, so a strength change that had waited for the queue
        // could only return with the flag already true.
        released = true;
        hold.set_value();
    });
    // The frame for strength 8 is already finished, so nothing is pending here. A wait on the held
    // queue would show up in the released check below.
    const std::size_t before = shown().size();
    // Strength 3 becomes the frame in flight, 4 to 9 are overwritten while it waits, and 2 is the
    // newest when the queue opens again.
    for (double value : {3.0, 4.0, 5.0, 6.0, 7.0, 9.0, 2.0}) editor.sliderValueChanged(value);
    EXPECT_FALSE(released) << "a strength change waited for the processing queue";
    EXPECT_TRUE(editor.previewRefreshPending());
    releaser.join();
    const auto after = shown();
    EXPECT_FALSE(editor.previewRefreshPending());
    // Exactly two more frames, for strengths 3 and 2. The assertion also guards the index
    // after[before] below.
    ASSERT_EQ(after.size(), before + 2);
    EXPECT_EQ(editor.filmChoice().strength, 2);
    // The kept chain draws exactly what it drew before for that strength.
    EXPECT_EQ(test::maxChannelDifference(after.back(), atTwo), 0);
    EXPECT_GT(test::maxChannelDifference(after[before], atTwo), 0);
}

TEST_F(Editor, StrengthSliderStoresTheTenthItShows) {
    ViewController& editor = startEditor();
    openPhoto(gradientPhoto(80, 60));
    editor.didSelectRowAtIndexPath(editor.filterTableFilter, 0);
    editor.sliderTouchDown();
    EXPECT_FALSE(editor.filterPercent.hidden);
    // The slider runs from 0 to 10 and snaps to whole steps: 5.7 becomes 6, shown as 60%, and the
    // later 6.4 falls back to the same 6.
    editor.sliderValueChanged(5.7);
    EXPECT_EQ(editor.filmChoice().strength, 6);
    EXPECT_EQ(editor.filterSlider.value, 6);
    EXPECT_EQ(editor.filterPercent.text, "60%");
    editor.sliderValueChanged(6.4);
    editor.sliderTouchUp();
    EXPECT_TRUE(editor.filterPercent.hidden);
    EXPECT_EQ(editor.filterPercent.text, "60%");
    EXPECT_EQ(editor.filmChoice().strength, 6);
}

TEST_F(Editor, ApplyBakesTheFilmAndExposureIntoTheWorkingImage) {
    ViewController& editor = startEditor();
    const Image photo = gradientPhoto(120, 90);
    openPhoto(photo);
    editor.didSelectRowAtIndexPath(editor.filterTableFilter, 2);
    // Copied now, because applying the film replaces the thumbnail tier.
    const Bitmap thumbnailBefore = editor.frameImageThumbnail().bitmap();
    editor.applyFilter();
    // Both waits are needed, in this order: first the baking has to end, then whatever it posted
    // back to the loop has to run on this thread before the state is read.
    editor.HUD.waitUntilHidden();
    loop_.runPending();

    const Bitmap expected = filmLook(photo, "TLVN_03.jpg", 5);
    EXPECT_LE(test::maxChannelDifference(editor.frameImageResize().bitmap(), expected), 1);
    // The choice goes back to no film, as the film is now in the pixels and would otherwise be
    // laid over them a second time.
    EXPECT_EQ(editor.filterPreviewName(), "LKUP.png");
    EXPECT_EQ(editor.filmChoice().film, "LKUP.png");
    EXPECT_TRUE(editor.filterSlider.hidden);
    EXPECT_TRUE(editor.filterApplyButton.hidden);
    EXPECT_FALSE(editor.originalButton.hidden);
    // The strip's source tier now shows the baked photo.
    EXPECT_GT(test::maxChannelDifference(editor.frameImageThumbnail().bitmap(), thumbnailBefore), 3);
}

TEST_F(Editor, MoodFilmsTurnTheGlowOnAndDraggingLeavesItOut) {
    ViewController& editor = startEditor();
    openPhoto(gradientPhoto(80, 60));
    editor.didSelectRowAtIndexPath(editor.filterTableCategory, 2);
    EXPECT_EQ(editor.filterCategoryName(), "Mood");
    editor.didSelectRowAtIndexPath(editor.filterTableFilter, 9);
    EXPECT_EQ(editor.filmChoice().film, "MOOD_10.jpg");
    EXPECT_TRUE(editor.isMood());
    // Touching the slider switches the glow off for the length of the drag, and letting go brings
    // it back because the film is still a Mood one.
    editor.sliderTouchDown();
    EXPECT_FALSE(editor.isMood());
    editor.sliderTouchUp();
    EXPECT_TRUE(editor.isMood());
    editor.didSelectRowAtIndexPath(editor.filterTableCategory, 0);
    EXPECT_FALSE(editor.isMood());
    EXPECT_EQ(editor.filmChoice().film, "LKUP.png");
}

TEST_F(Editor, RandomPickStaysWithinTheHouseCollection) {
    ViewController& editor = startEditor();
    openPhoto(gradientPhoto(40, 30));
    std::set<std::string> picked;
    for (int i = 0; i < 12; ++i) {
        editor.randomFilter();
        EXPECT_EQ(editor.filterCategoryName(), "Tolvenna");
        ASSERT_TRUE(editor.filterTableFilter.selectedRow.has_value());
        EXPECT_GE(*editor.filterTableFilter.selectedRow, 0);
        EXPECT_LE(*editor.filterTableFilter.selectedRow, 9);
        EXPECT_EQ(editor.filterPreviewName(),
                  filmFileName("Tolvenna", *editor.filterTableFilter.selectedRow));
        picked.insert(editor.filterPreviewName());
    }
    // Twelve even draws from ten films would all land on the same one about once in 10^11 runs.
    EXPECT_GT(picked.size(), 1u);
}

TEST_F(Editor, FavouriteToggleAndClosingTheFilterList) {
    ViewController& editor = startEditor();
    openPhoto(gradientPhoto(40, 30));
    editor.didSelectRowAtIndexPath(editor.filterTableFilter, 2);
    EXPECT_TRUE(editor.buttonFavorite.selected);  // seeded favourites hold TLVN_01 … TLVN_10
    editor.markFavorite();
    EXPECT_FALSE(editor.buttonFavorite.selected);
    auto favourites = defaults_->stringArrayForKey("Favorite").value();
    EXPECT_EQ(std::count(favourites.begin(), favourites.end(), "TLVN_03.jpg"), 0);
    editor.markFavorite();
    // Read through a new object from the config folder, so the change must have been saved. The
    // film was third in the seeded list and comes back at the end: marking appends.
    favourites = UserDefaults(dir_.path() / "config").stringArrayForKey("Favorite").value();
    EXPECT_EQ(favourites.back(), "TLVN_03.jpg");

    std::vector<ScreenRequest> requests;
    editor.setRequestHandler([&](ScreenRequest r) { requests.push_back(r); });
    editor.dismissList();
    // The strip shows the category it highlights: the list's second entry.
    EXPECT_EQ(editor.filterTableCategory.selectedRow, 1);
    EXPECT_EQ(editor.filterCategoryName(), "Tolvenna");
    EXPECT_EQ(editor.filterTableFilter.rows, 10);
    // The handler was set just before dismissList, so exactly one request is expected from that
    // call.
    EXPECT_EQ(requests, (std::vector<ScreenRequest>{ScreenRequest::DismissPresented}));
}

TEST_F(Editor, GuideClosesOnTheFirstSelectionAndStaysClosed) {
    ViewController& editor = startEditor();
    editor.didSelectRowAtIndexPath(editor.filterTableCategory, 1);
    // Choosing a category is enough to close the guide; no film has to be picked. The stored 1 is
    // what records it for later starts.
    EXPECT_EQ(UserDefaults(dir_.path() / "config").integerForKey("LaunchGuide"), 1);
    EXPECT_EQ(editor.filterSlider.alpha, 1);
    EXPECT_EQ(editor.buttonGuide.alpha, 0);
}

TEST_F(Editor, LaunchByDefaultAsksForThePickerOrTheCamera) {
    defaults_->setInteger(1, "LaunchbyDefault");
    ASSERT_TRUE(defaults_->synchronize().ok());
    // Built by hand instead of through startEditor, because the setting must be saved before the
    // controller exists and the handler must be in place before viewDidLoad sends its requests.
    editor_ = std::make_unique<ViewController>(*app_, DeviceProfile::parse("phone-480@1").value());
    std::vector<ScreenRequest> requests;
    editor_->setRequestHandler([&](ScreenRequest r) { requests.push_back(r); });
    editor_->viewDidLoad();
    EXPECT_NE(std::find(requests.begin(), requests.end(), ScreenRequest::StartWithPhotoPicker),
              requests.end());
    EXPECT_EQ(std::find(requests.begin(), requests.end(), ScreenRequest::StartWithCamera), requests.end());
}

TEST_F(Editor, MenuTabsShowOneContentAtATime) {
    ViewController& editor = startEditor();
    editor.menuAction(editor.buttonEdit);
    EXPECT_FALSE(editor.viewForEdit.hidden);
    EXPECT_TRUE(editor.viewForFilter.hidden);
    // The random button belongs to the filter tab, so it disappears and returns together with the
    // film strip.
    EXPECT_TRUE(editor.buttonRandom.hidden);
    EXPECT_EQ(editor.buttonEdit.backgroundColor, Colour::black());
    EXPECT_EQ(editor.buttonFilter.backgroundColor, Colour::grey(0.2));
    editor.menuAction(editor.buttonFilter);
    EXPECT_FALSE(editor.viewForFilter.hidden);
    EXPECT_FALSE(editor.buttonRandom.hidden);
}

}  // namespace
}  // namespace ardeno

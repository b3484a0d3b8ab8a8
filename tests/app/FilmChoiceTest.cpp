// Each screen's film choice is its own: the editor and the camera screen, open side by side as the
// desktop has them (the camera window is not modal), change their films and strengths without
// touching each other's, and the editor's Apply and Save draw the editor's strength; the preview
// redraws once per new strength and not at all for the one it shows.
#include <gtest/gtest.h>

#include <atomic>

#include "EditorTestSupport.h"
#include "Linux/PrismelCaptureDevice.h"
#include "app/FilmPicker.h"
#include "app/PhotoViewController.h"
#include "platform/ImageCodec.h"
#include "platform/Scheduler.h"

namespace ardeno {
namespace {

using prismel::PrismelCaptureDevice;

class FilmChoices : public test::EditorTest {
protected:
    void SetUp() override {
        PrismelCaptureDevice::overrideDevicesForTesting(std::vector<prismel::PrismelCaptureDevicePtr>{
            PrismelCaptureDevice::testPattern(prismel::backPosition, 24, "Test back")});
        startEditor();
        library_ = std::make_shared<PhotoLibrary>(dir_.path() / "Pictures");
        editor_->setPhotoLibrary(library_);
        openPhoto(test::gradientPhoto(120, 90));
        // The editor on its film at strength 8.
        editor_->didSelectRowAtIndexPath(editor_->filterTableFilter, 1);
        editor_->sliderTouchDown();
        editor_->sliderValueChanged(8);
        editor_->sliderTouchUp();
    }
    void TearDown() override {
        camera_.reset();
        PrismelCaptureDevice::overrideDevicesForTesting(std::nullopt);
    }
    // The camera screen opened from the editor, as the window opens it: on the editor's film.
    PhotoViewController& openCamera() {
        camera_ = std::make_unique<PhotoViewController>(*app_, DeviceProfile::parse("phone-480@1").value());
        camera_->setPhotoLibrary(library_);
        camera_->setLocationService(std::make_shared<FixedLocationService>(std::nullopt));
        camera_->setScheduler(std::make_shared<ManualScheduler>());
        camera_->setSessionPreset(prismel::kCaptureSessionPreset640x480);
        camera_->previewView()->setPresenter([](const Bitmap&) {});
        camera_->setStartingFilmChoice(editor_->filmChoice());
        camera_->viewDidLoad();
        return *camera_;
    }

    std::shared_ptr<PhotoLibrary> library_;
    std::unique_ptr<PhotoViewController> camera_;
};

TEST_F(FilmChoices, TheEditorAndTheCameraChangeTheirOwnChoicesOnly) {
    const FilmChoice editorChoice{"TLVN_02.jpg", "Tolvenna", 8};
    ASSERT_EQ(editor_->filmChoice(), editorChoice);
    PhotoViewController& camera = openCamera();
    // It opens on the editor's film, as it always did.
    EXPECT_EQ(camera.filmChoice().film, "TLVN_02.jpg");
    EXPECT_EQ(camera.filterTableFilter.selectedRow, 1);

    // The camera's film and strength: the editor's choice, slider and preview stay.
    camera.didSelectRowAtIndexPath(camera.filterTableFilter, 4);
    camera.sliderTouchDown();
    camera.sliderValueChanged(3);
    camera.sliderTouchUp();
    const FilmChoice cameraChoice{"TLVN_05.jpg", "Tolvenna", 3};
    EXPECT_EQ(camera.filmChoice(), cameraChoice);
    EXPECT_EQ(editor_->filmChoice(), editorChoice);
    EXPECT_EQ(editor_->filterSlider.value, 8);

    // The editor's slider works while the camera is open, and the camera's chain keeps its own.
    editor_->sliderTouchDown();
    editor_->sliderValueChanged(6);
    editor_->sliderTouchUp();
    editor_->didSelectRowAtIndexPath(editor_->filterTableCategory, 2);
    editor_->didSelectRowAtIndexPath(editor_->filterTableFilter, 3);
    EXPECT_EQ(editor_->filmChoice().film, "MOOD_04.jpg");
    EXPECT_EQ(camera.filmChoice(), cameraChoice);
    const auto film = std::dynamic_pointer_cast<prismel::PrismelFilmLookupFilter>(camera.filter());
    ASSERT_NE(film, nullptr);
    EXPECT_EQ(film->strength(), 3);
    // A rebuild of the camera's chain (the ratio) takes the camera's film, not the editor's.
    camera.changeRatio();
    const auto rebuilt = std::dynamic_pointer_cast<prismel::PrismelFilmLookupFilter>(camera.filter());
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->strength(), 3);
    EXPECT_LE(test::maxChannelDifference(
                  rebuilt->lookupTable(),
                  prismel::PrismelFilmLookupFilter::create(cameraChoice.look()).value()->lookupTable()),
              0);

    // Closing the camera leaves the editor's strength as the editor set it since.
    editor_->sliderTouchDown();
    editor_->sliderValueChanged(7);
    editor_->sliderTouchUp();
    camera.dismissSelf();
    EXPECT_EQ(editor_->filmChoice().strength, 7);
    EXPECT_EQ(editor_->filmChoice().film, "MOOD_04.jpg");
}

TEST_F(FilmChoices, ApplyAndSaveUseTheEditorsStrengthWithTheCameraOpen) {
    PhotoViewController& camera = openCamera();
    camera.didSelectRowAtIndexPath(camera.filterTableFilter, 1);  // the same film, at the camera's 5
    camera.sliderValueChanged(2);
    ASSERT_EQ(camera.filmChoice().strength, 2);

    // Saved: the photo through the editor's film at the editor's 8.
    const Image working = editor_->frameImageResize();
    const RenderOutcome outcome = editor_->renderMovieAction();
    ASSERT_TRUE(outcome.saved()) << (outcome.failures.empty() ? "" : outcome.failures.front());
    const Image saved = decodeImageFile(PhotoLibrary::pathForAssetURL(outcome.assetURL).value()).value();
    const Bitmap atEight = filmLook(working, "TLVN_02.jpg", 8);
    EXPECT_LE(test::maxChannelDifference(saved.bitmap().toRGBA(), atEight), 6);
    EXPECT_GT(test::maxChannelDifference(saved.bitmap().toRGBA(), filmLook(working, "TLVN_02.jpg", 2)), 8);

    // Applied: the same strength baked into the working image.
    editor_->applyFilterAction();
    EXPECT_LE(test::maxChannelDifference(editor_->frameImageResize().bitmap(), atEight), 1);
}

// The preview draws once for each new tenth: a drag across 6.1 … 6.9 from 6 asks for 7 once, the
// strength it shows asks for nothing, and a keyboard step draws once.
TEST_F(FilmChoices, ThePreviewDrawsOncePerNewStrengthAndNotForTheSameOne) {
    std::atomic<int> frames = 0;
    editor_->previewView()->setPresenter([&](const Bitmap&) { ++frames; });
    const auto drawnAfter = [&](const std::function<void()>& change) {
        editor_->finishPendingPreview();
        const int before = frames;
        change();
        editor_->finishPendingPreview();
        return frames - before;
    };
    EXPECT_EQ(drawnAfter([&] { editor_->stepStrength(6); }), 1);
    EXPECT_EQ(drawnAfter([&] { editor_->stepStrength(6); }), 0);
    EXPECT_EQ(drawnAfter([&] {
                  editor_->sliderTouchDown();
                  for (double v = 6.1; v < 6.95; v += 0.1) editor_->sliderValueChanged(v);
                  editor_->sliderTouchUp();
              }),
              1);
    EXPECT_EQ(editor_->filmChoice().strength, 7);
    EXPECT_EQ(drawnAfter([&] { editor_->sliderValueChanged(7.2); }), 0);
}

// The film choice's look: a missing name is the identity, black-and-white films mix from their base.
TEST(FilmChoice, GivesTheLookAChainIsBuiltFrom) {
    struct Case {
        const char* film;
        int strength;
        const char* table;
        const char* base;
    } cases[] = {
        {"TLVN_03.jpg", 6, "TLVN_03.jpg", "LKUP.png"},
        {"BWCC_01.jpg", 4, "BWCC_01.jpg", "LKUP_BW.png"},
        {"", 7, "LKUP.png", "LKUP.png"},
        {"NoFilter", 0, "LKUP.png", "LKUP.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.film);
        const prismel::PrismelFilmLook look = FilmChoice{c.film, "Tolvenna", c.strength}.look();
        EXPECT_EQ(look.tableName, c.table);
        EXPECT_EQ(look.baseTableName, c.base);
        EXPECT_EQ(look.strength, c.strength);
    }
}

}  // namespace
}  // namespace ardeno

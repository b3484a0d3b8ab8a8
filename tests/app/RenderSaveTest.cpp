/*
 * Drives the editor through open, confirm and render, then reads the written files back and checks
 * their orientation, metadata and pixels. The fixture puts the photo library in a temporary
 * directory beside the editor's documents folder, so one render can be followed into both places.
 * Tests that start from a file call openPhotoFile and then selectConfirmedPhoto before rendering;
 * the last test sets the image directly and swaps in a library that cannot be created.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "EditorTestSupport.h"
#include "app/ViewController.h"
#include "platform/Drawing.h"
#include "platform/ImageCodec.h"
#include "platform/ImageProperties.h"

namespace ardeno {
namespace {

using test::EditorTest;

class RenderSave : public EditorTest {
protected:
    // The editor has to be started first, because the next lines hand the library to it.
    void SetUp() override {
        startEditor();
        library_ = std::make_shared<PhotoLibrary>(dir_.path() / "Pictures");
        editor_->setPhotoLibrary(library_);
    }
    Image decodeFile(const std::filesystem::path& path) { return decodeImageFile(path).value(); }
    std::filesystem::path documents() const { return dir_.path() / "Documents"; }

    std::shared_ptr<PhotoLibrary> library_;
};

TEST_F(RenderSave, ASidewaysPhotoIsSavedInItsStorageOrientationAndEveryFileDisplaysUpright) {
    // A photo stored sideways with the "right" tag: displayed, it is the 90 x 120 gradient.
    const Image upright = test::gradientPhoto(90, 120);
    // Turning 90 x 120 counterclockwise leaves 120 x 90 pixels. The Right tag asks for a clockwise
    // turn at display, which undoes this one.
    const Bitmap stored = rotateCounterClockwise(upright.bitmap());
    auto jpeg = encodeJPEG(Image(stored, 1.0, ImageOrientation::Right), JPEGOptions{95});
    const auto source = dir_.path() / "sideways.jpg";
    ASSERT_TRUE(writeFileAtomically(source, *jpeg).ok());
    ASSERT_TRUE(editor_->openPhotoFile(source).ok());
    editor_->selectConfirmedPhoto();
    editor_->chooseFilm("TLVN_03.jpg", 5);

    const RenderOutcome outcome = editor_->renderMovieAction();
    // The streamed text is evaluated just when the assertion fails, so front() is not called on
    // the failure list of a successful save.
    ASSERT_TRUE(outcome.saved()) << outcome.failures.front();
    // Where the photo went, in Linux words.
    EXPECT_EQ(editor_->movieLabel.text, "Saved in " + (dir_.path() / "Pictures").string());
    EXPECT_TRUE(editor_->notices.notices.empty());

    // The reference is the same film and number applied to the editor's own working image, so the
    // comparisons below measure the save path and not the resizing before it.
    const Bitmap expected = filmLook(editor_->frameImageResize(), "TLVN_03.jpg", 5);
    const auto libraryFile = PhotoLibrary::pathForAssetURL(outcome.assetURL).value();
    const Image saved = decodeFile(libraryFile);
    EXPECT_EQ(saved.imageOrientation(), ImageOrientation::Right);
    EXPECT_EQ(saved.bitmap().width(), 120);  // storage orientation: sideways
    // The reference is upright, so the sideways 120 x 90 file is turned before the two are
    // compared. The margin of 12 leaves room for small channel differences.
    EXPECT_LE(test::maxChannelDifference(uprightImage(saved).bitmap(), expected), 12);

    const auto properties = readImagePropertiesFile(libraryFile).value();
    // EXIF orientation 6 is the stored form of Right, so the tag in the metadata agrees with the
    // decoded image.
    EXPECT_EQ(properties.find(kImagePropertyOrientation)->integer(), 6);
    const PropertyDictionary* exif = properties.dictionary(kImagePropertyExifDictionary);
    ASSERT_NE(exif, nullptr);
    // The EXIF dimensions describe the pixels as stored, 120 x 90, not the 90 x 120 seen on
    // display.
    EXPECT_EQ(exif->find(kImagePropertyExifPixelXDimension)->integer(), 120);
    EXPECT_EQ(exif->find(kImagePropertyExifPixelYDimension)->integer(), 90);

    // Share.jpeg has its pixels already turned and carries the Up tag, so it is compared without
    // uprightImage.
    const Image share = decodeFile(documents() / "Share.jpeg");
    EXPECT_EQ(share.imageOrientation(), ImageOrientation::Up);
    EXPECT_LE(test::maxChannelDifference(share.bitmap(), expected), 12);
    const Image ardeno = decodeFile(documents() / "ArdenoFilm.jpeg");
    EXPECT_LE(test::maxChannelDifference(uprightImage(ardeno).bitmap(), expected), 12);
}

TEST_F(RenderSave, MakerNotesGoAndGPSFollowsLocationPermission) {
    // The camera photo with its maker note, given a GPS position.
    auto bytes = readFileBytes(std::string(ARDENO_FIXTURE_DIR) + "/fujifilm_f40fd.jpg").value();
    // This dictionary holds a GPS entry and nothing else, so the camera model checked below has to
    // come from the fixture's own metadata.
    PropertyDictionary withGps;
    Location here;
    here.latitude = 48.85;
    here.longitude = 2.35;
    withGps.set(kImagePropertyGPSDictionary, getGPSDictionaryForLocation(here));
    const auto source = dir_.path() / "camera.jpg";
    ASSERT_TRUE(writeFileAtomically(source, writeImageProperties(bytes, withGps).value()).ok());

    // Both passes open the same file; the location service alone differs, so it must decide
    // whether the position is kept.
    for (bool allowed : {true, false}) {
        SCOPED_TRACE(allowed);
        editor_->setLocationService(
            std::make_shared<FixedLocationService>(allowed ? std::optional(here) : std::nullopt));
        ASSERT_TRUE(editor_->openPhotoFile(source).ok());
        editor_->selectConfirmedPhoto();
        auto photo = editor_->renderPhoto();
        ASSERT_TRUE(photo.ok());
        // The maker note has to be gone in both passes, with or without location permission.
        EXPECT_EQ(photo->properties.dictionary(kImagePropertyMakerFujiDictionary), nullptr);
        EXPECT_EQ(photo->properties.dictionary(kImagePropertyGPSDictionary) != nullptr, allowed);
        const PropertyDictionary* tiff = photo->properties.dictionary(kImagePropertyTIFFDictionary);
        ASSERT_NE(tiff, nullptr);
        // rfind with position 0 is a prefix test, so characters after the model name do not
        // matter.
        EXPECT_EQ(tiff->find(kImagePropertyTIFFModel)->text()->rfind("FinePix F40fd", 0), 0u);
    }
}

// A crafted latitude (0xFFFFFFFF/1 degrees) with location granted: the photo opens with a warning
// naming the file, and Save writes it without a position instead of crashing.
TEST_F(RenderSave, AnImpossibleGPSPositionIsToldAtOpenAndLeftOutOfTheSave) {
    const auto source = dir_.path() / "far-away.jpg";
    std::filesystem::copy_file(std::filesystem::path(ARDENO_FIXTURE_DIR) / "gps_latitude_overflow.jpg", source);
    Location here;
    here.latitude = 48.85;
    here.longitude = 2.35;
    // With location granted, a missing position in the saved file cannot be put down to a refused
    // permission.
    editor_->setLocationService(std::make_shared<FixedLocationService>(here));
    ASSERT_TRUE(editor_->openPhotoFile(source).ok());
    editor_->selectConfirmedPhoto();
    ASSERT_EQ(editor_->notices.notices.size(), 1u);
    EXPECT_EQ(editor_->notices.notices[0].kind, Notice::Kind::Warning);
    EXPECT_NE(editor_->notices.notices[0].text.find("far-away.jpg: the GPS data is not valid"), std::string::npos)
        << editor_->notices.notices[0].text;

    const RenderOutcome outcome = editor_->renderMovieAction();
    ASSERT_TRUE(outcome.saved()) << outcome.failures.front();
    const auto saved = readImagePropertiesFile(PhotoLibrary::pathForAssetURL(outcome.assetURL).value()).value();
    // The service's own valid position must not be put in place of the bad one: the GPS dictionary
    // is absent altogether.
    EXPECT_EQ(saved.dictionary(kImagePropertyGPSDictionary), nullptr);
}

TEST_F(RenderSave, AFailedLibraryWriteIsReportedAndTheFilesStillWritten) {
    // A library folder under a regular file cannot be made by anyone, root included.
    std::ofstream(dir_.path() / "file") << "x";
    editor_->setPhotoLibrary(std::make_shared<PhotoLibrary>(dir_.path() / "file" / "library"));
    // The image is set directly, without a source file, so the library is the one thing here
    // arranged to fail.
    editor_->setFrameImageResize(test::gradientPhoto(40, 30));
    editor_->pickedPhoto();
    const RenderOutcome outcome = editor_->renderMovieAction();
    EXPECT_FALSE(outcome.saved());
    EXPECT_EQ(editor_->movieLabel.text.find("Saved"), std::string::npos);
    EXPECT_NE(editor_->movieLabel.text.find("photo library"), std::string::npos);
    ASSERT_EQ(editor_->notices.notices.size(), 1u);
    EXPECT_EQ(editor_->notices.notices[0].kind, Notice::Kind::Error);
    EXPECT_NE(editor_->notices.notices[0].text.find("photo library"), std::string::npos);
    // Both documents must exist even though the library write failed, so that failure may not end
    // the render early.
    EXPECT_TRUE(std::filesystem::exists(documents() / "Share.jpeg"));
    EXPECT_TRUE(std::filesystem::exists(documents() / "ArdenoFilm.jpeg"));
}

}  // namespace
}  // namespace ardeno

/*
 * Feeds photos into the editor as picked images and as opened files, then checks the state it
 * holds: pixels, size, metadata and the screens it asks for. Every test begins with startEditor()
 * and goes on through the same editor_. Orientation and size are tried on bitmaps built in memory,
 * so the expected result is exact, while metadata and refusals use files from the fixture folder.
 */
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "app/ViewController.h"
#include "platform/Drawing.h"
#include "platform/ImageCodec.h"
#include "platform/ImageProperties.h"

namespace ardeno {
namespace {

using test::EditorTest;

// The tag whose display transform undoes the given one's.
ImageOrientation inverse(ImageOrientation o) {
    // Only the quarter turns need swapping, since Left and Right undo each other. The half turn
    // and the mirrored tags are their own inverses and fall through unchanged.
    if (o == ImageOrientation::Left) return ImageOrientation::Right;
    if (o == ImageOrientation::Right) return ImageOrientation::Left;
    return o;
}

class PhotoImport : public EditorTest {};

TEST_F(PhotoImport, EveryOrientationArrivesUpright) {
    startEditor();
    const Bitmap upright = test::asymmetricBitmap(6, 4);
    for (int tag = 0; tag < 8; ++tag) {
        const auto orientation = static_cast<ImageOrientation>(tag);
        SCOPED_TRACE(tag);
        // Stored pixels that a viewer honouring the tag shows as `upright`.
        const Bitmap stored = orientedBitmap(upright, inverse(orientation));
        // Checks the test's own input first: if inverse() were wrong for a tag, the test would
        // stop here instead of blaming the import.
        ASSERT_EQ(test::maxChannelDifference(orientedBitmap(stored, orientation), upright), 0);
        editor_->imagePickerController(PickedMedia{Image(stored, 1.0, orientation), false, ""});
        EXPECT_EQ(editor_->originalOrientation(), orientation);
        EXPECT_EQ(test::maxChannelDifference(editor_->frameImageResize().bitmap(), upright), 0);
        // The turn is now in the pixels, so the tag has to read Up, or a viewer would turn the
        // picture a second time.
        EXPECT_EQ(editor_->frameImageResize().imageOrientation(), ImageOrientation::Up);
    }
}

TEST_F(PhotoImport, FitsTheLongerSideTo4096) {
    startEditor();
    editor_->setBatchMode(true);
    // 4096 / 6000 × 4000 is 2730.67, and the expected 2730 shows that the fraction is dropped. The
    // 3000 x 4000 case keeps its size because its longer side is already below the limit.
    struct Case {
        int w, h;
        ImageOrientation tag;
        int outW, outH;
    } cases[] = {
        {6000, 4000, ImageOrientation::Up, 4096, 2730},
        {3000, 4000, ImageOrientation::Up, 3000, 4000},
        {5000, 5000, ImageOrientation::Up, 4096, 4096},
        {6000, 4000, ImageOrientation::Right, 2730, 4096},  // stored sideways: displayed 4000 x 6000
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        editor_->imagePickerController(PickedMedia{Image(Bitmap::rgba(c.w, c.h), 1.0, c.tag), false, ""});
        EXPECT_EQ(editor_->frameImageResize().bitmap().width(), c.outW);
        EXPECT_EQ(editor_->frameImageResize().bitmap().height(), c.outH);
    }
}

TEST_F(PhotoImport, AFilePickBringsItsPropertiesAndIsConfirmedBeforeOpening) {
    startEditor();
    std::vector<ScreenRequest> requests;
    editor_->setRequestHandler([&](ScreenRequest r) { requests.push_back(r); });
    ASSERT_TRUE(editor_->openPhotoFile(std::string(ARDENO_FIXTURE_DIR) + "/fujifilm_f40fd.jpg").ok());
    const PropertyDictionary* tiff = editor_->metadata().dictionary(kImagePropertyTIFFDictionary);
    ASSERT_NE(tiff, nullptr);
    ASSERT_NE(tiff->find(kImagePropertyTIFFMake), nullptr);
    EXPECT_EQ(*tiff->find(kImagePropertyTIFFMake)->text(), "FUJIFILM");
    EXPECT_NE(editor_->metadata().dictionary(kImagePropertyMakerFujiDictionary), nullptr);
    EXPECT_EQ(requests, (std::vector<ScreenRequest>{ScreenRequest::PushConfirmation}));
    EXPECT_EQ(editor_->confirmationImage().bitmap().width(), 3296);
    EXPECT_EQ(editor_->radiusOriginal(), 2.1f);

    // Up to here the editor has only asked for the confirmation screen; this call opens the photo.
    // Its 3296 pixels are under 4096, so the size stays as it was.
    editor_->selectConfirmedPhoto();
    EXPECT_EQ(editor_->sizeOriginal(), (prismel::Size{3296, 2472}));
    EXPECT_EQ(editor_->filterCategoryName(), "Tolvenna");
}

TEST_F(PhotoImport, BadFilesAreRefusedWithTheirName) {
    startEditor();
    // A sequential JPEG cut off inside its scan.
    const auto whole = readFileBytes(std::string(ARDENO_FIXTURE_DIR) + "/golden_photo.jpg").value();
    ASSERT_TRUE(writeFileAtomically(dir_ / "cut.jpg", std::span(whole).first(whole.size() * 3 / 5)).ok());
    for (const char* name : {"cut.jpg", "huge_dims_65535x65535.jpg", "png_bad_crc.png", "missing.jpg"}) {
        // Only cut.jpg is written by the test, into its own folder; the other names are looked up
        // among the fixtures.
        const std::string path =
            name == std::string("cut.jpg") ? (dir_ / name).string() : std::string(ARDENO_FIXTURE_DIR) + "/" + name;
        auto opened = editor_->openPhotoFile(path);
        ASSERT_FALSE(opened.ok()) << name;
        EXPECT_NE(opened.error().find(name), std::string::npos) << opened.error();
    }
    EXPECT_FALSE(editor_->frameImageResize().empty());  // the open photo stays
}

TEST_F(PhotoImport, ALocationFixBecomesTheGPSDictionaryAndCameraPicksRestamp) {
    startEditor();
    Location fix;
    // The negative signs come back as the references S, W and 1, and the latitude itself is stored
    // without its sign, as 33.5. The speed of 10 m/s becomes 10 × 3.6 = 36 km/h.
    fix.latitude = -33.5;
    fix.longitude = -70.25;
    fix.altitude = -12.5;
    fix.speed = 10;
    fix.timestamp = std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 30);
    auto service = std::make_shared<FixedLocationService>(fix);
    editor_->setLocationService(service);
    editor_->locationManager(*service, fix, std::nullopt);
    const PropertyDictionary& gps = editor_->gpsdata();
    EXPECT_EQ(*gps.find(kImagePropertyGPSLatitudeRef)->text(), "S");
    EXPECT_EQ(*gps.find(kImagePropertyGPSLongitudeRef)->text(), "W");
    EXPECT_EQ(*gps.find(kImagePropertyGPSAltitudeRef)->text(), "1");
    EXPECT_NEAR(*gps.find(kImagePropertyGPSSpeed)->number(), 36, 1e-4);
    // Copied out because the camera pick below rewrites the stamp. The fix lies 10950 days after
    // the clock's epoch, so a stamp of the present day can't equal it.
    const std::string date = *gps.find(kImagePropertyGPSDateStamp)->text();

    editor_->imagePickerController(PickedMedia{test::gradientPhoto(40, 30), true, ""});
    EXPECT_TRUE(editor_->isCamera());
    EXPECT_NE(*editor_->gpsdata().find(kImagePropertyGPSDateStamp)->text(), date);           // restamped now
    EXPECT_NEAR(*editor_->gpsdata().find(kImagePropertyGPSLatitude)->number(), 33.5, 1e-4);  // same position
}

}  // namespace
}  // namespace ardeno

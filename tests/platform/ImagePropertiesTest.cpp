/*
 * Tests reading and writing photo metadata as nested property dictionaries, and the copy and merge
 * rules of those dictionaries. A typical case encodes a tiny JPEG in memory, writes a dictionary
 * into it, reads the result back and compares the two. Because a reader and writer could share the
 * same mistake, several cases also inspect the stored tags through exiv2 directly, and two of them
 * ask exiftool when it is installed. Input that the encoder does not produce comes from fixture
 * files or from builders that edit an image's EXIF with exiv2. Results carry either a value or an
 * error, so a case checks ok() before it uses the value.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <tuple>
#include <exiv2/exiv2.hpp>
#include <fstream>
#include <string>

#include "platform/ImageCodec.h"
#include "platform/ImageProperties.h"
#include "platform/Location.h"
#include "tests/support/TempDirectory.h"

namespace ardeno {
namespace {

// The camera values expected in the tests below, such as 3296 by 2472 pixels and 1/300 s, are
// those of this one photo, so replacing the fixture means updating them too.
const std::filesystem::path kFuji = std::filesystem::path(ARDENO_FIXTURE_DIR) / "fujifilm_f40fd.jpg";

// Gives a 16 by 8 pixel JPEG as a neutral target for writes. If encoding fails, the test is marked
// as failed and the caller goes on with an empty vector.
std::vector<std::uint8_t> smallJPEG(ImageOrientation orientation = ImageOrientation::Up) {
    auto jpeg = encodeJPEG(Image(Bitmap::rgba(16, 8), 1.0, orientation));
    // EXPECT rather than ASSERT, because a fatal GoogleTest assertion returns without a value and
    // so compiles only in functions that return void.
    EXPECT_TRUE(jpeg.ok()) << jpeg.error();
    return jpeg.ok() ? *jpeg : std::vector<std::uint8_t>{};
}

// Looks up a key in a nested dictionary without a null check at each call. An absent dictionary or
// key gives the text "<missing>", which fails a comparison with the expected value and shows up
// readably in the message. The result is a reference into the dictionary passed in, so that
// dictionary must outlive it.
const PropertyValue& entry(const PropertyDictionary& properties, const char* dictionary, const char* key) {
    // Static, so that the reference returned for an absent entry stays valid after the call.
    static const PropertyValue missing("<missing>");
    const PropertyDictionary* d = properties.dictionary(dictionary);
    const PropertyValue* v = d ? d->find(key) : nullptr;
    return v ? *v : missing;
}

// The EXIF block as exiv2 sees it, to check the stored types and not only our reading of them.
Exiv2::ExifData exifOf(const std::vector<std::uint8_t>& jpeg) {
    // The memory image works on the caller's bytes, so the vector has to live as long as the image
    // does. The EXIF data is returned by value and may outlive both.
    auto image = Exiv2::ImageFactory::open(jpeg.data(), static_cast<long>(jpeg.size()));
    image->readMetadata();
    return image->exifData();
}

// Runs a tool with an argument vector; empty optional when it is not installed.
std::optional<std::string> runTool(std::vector<std::string> args) {
    // Searching the path first lets a caller tell a tool that is not installed from one that ran
    // and printed something unexpected. The returned path is owned here and is not needed beyond
    // the null check.
    gchar* path = g_find_program_in_path(args[0].c_str());
    if (!path) return std::nullopt;
    g_free(path);
    // These pointers borrow the strings in args, which is taken by value so that they are writable
    // and stay alive during the spawn. GLib finds the end of the list by the closing null.
    std::vector<gchar*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gint status = 0;
    // A false return means that the tool could not be started, and counts as not installed. A
    // non-zero exit status still returns the output, so callers judge a run by its text.
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr,
                      &status, nullptr))
        return std::nullopt;
    std::string result = out ? out : "";
    g_free(out);
    return result;
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, and a
    // tool started next sees the whole file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Latitude, longitude and altitude are all negative, because EXIF stores magnitudes and puts the
// sign in separate reference tags. A lost reference would show up as a position in the wrong
// hemisphere or above sea level.
Location southWestFix() {
    Location fix;
    fix.latitude = -33.8568;
    fix.longitude = -151.2153;
    fix.altitude = -12.5;
    // Metres per second here. The photo stores kilometres per hour, so exiftool is expected to
    // print 10 * 3.6 = 36.
    fix.speed = 10;
    fix.course = 271.5;
    // The quarter second tests that fractions survive: 1.25 s has to be stored as the rational
    // 5/4.
    fix.timestamp = std::chrono::system_clock::time_point(std::chrono::seconds(1313347381)) +
                    std::chrono::microseconds(250000);  // 2011-08-14 18:43:01.25 UTC
    return fix;
}

TEST(ImagePropertiesTest, ReadsCameraMetadataWithoutFileLayoutEntries) {
    auto props = readImagePropertiesFile(kFuji);
    ASSERT_TRUE(props.ok()) << props.error();

    EXPECT_EQ(entry(*props, kImagePropertyTIFFDictionary, kImagePropertyTIFFMake), PropertyValue("FUJIFILM"));
    // rfind with position 0 can match only at the start, so this is a prefix test and tolerates
    // whatever the camera appends to the name.
    EXPECT_EQ(entry(*props, kImagePropertyTIFFDictionary, kImagePropertyTIFFModel)
                  .text()
                  ->rfind("FinePix F40fd", 0),
              0u);
    EXPECT_DOUBLE_EQ(*entry(*props, kImagePropertyExifDictionary, kImagePropertyExifExposureTime).number(),
                     1.0 / 300);
    EXPECT_DOUBLE_EQ(*entry(*props, kImagePropertyExifDictionary, kImagePropertyExifFNumber).number(), 2.8);
    EXPECT_EQ(entry(*props, kImagePropertyExifDictionary, kImagePropertyExifISOSpeedRatings),
              PropertyValue(200));
    EXPECT_EQ(entry(*props, kImagePropertyExifDictionary, kImagePropertyExifPixelXDimension),
              PropertyValue(3296));
    EXPECT_EQ(entry(*props, kImagePropertyExifDictionary, kImagePropertyExifDateTimeOriginal),
              PropertyValue("2011:08:14 18:43:01"));
    EXPECT_EQ(entry(*props, kImagePropertyMakerFujiDictionary, "Quality").text()->rfind("NORMAL", 0), 0u);
    EXPECT_EQ(entry(*props, kImagePropertyMakerFujiDictionary, "PictureMode").kind(),
              PropertyValue::Kind::Integer);

    // Size, orientation and resolution are repeated at the top level, outside the TIFF and EXIF
    // dictionaries, and callers find them there.
    EXPECT_EQ(*props->find(kImagePropertyPixelWidth), PropertyValue(3296));
    EXPECT_EQ(*props->find(kImagePropertyPixelHeight), PropertyValue(2472));
    EXPECT_EQ(*props->find(kImagePropertyOrientation), PropertyValue(1));
    EXPECT_DOUBLE_EQ(*props->find(kImagePropertyDPIWidth)->number(), 72);
    // Without GPS tags the dictionary is absent, not empty, so callers can test the pointer alone.
    EXPECT_EQ(props->dictionary(kImagePropertyGPSDictionary), nullptr);

    // Offsets into this file and its raw maker-note block would be wrong in any other file.
    EXPECT_FALSE(props->dictionary(kImagePropertyTIFFDictionary)->contains("ExifTag"));
    EXPECT_FALSE(props->dictionary(kImagePropertyExifDictionary)->contains("MakerNote"));
    EXPECT_FALSE(props->dictionary(kImagePropertyExifDictionary)->contains("InteroperabilityTag"));

    // Reading from memory and reading from a path must give equal dictionaries, entry for entry.
    auto bytes = readFileBytes(kFuji);
    ASSERT_TRUE(bytes.ok());
    auto fromBytes = readImageProperties(*bytes);
    ASSERT_TRUE(fromBytes.ok());
    EXPECT_EQ(*fromBytes, *props);
}

TEST(ImagePropertiesTest, CameraMetadataAndGPSSurviveAWriteIntoAnotherPhoto) {
    auto props = readImagePropertiesFile(kFuji);
    ASSERT_TRUE(props.ok());
    // A copy, so the additions below leave the dictionary that was read unchanged.
    PropertyDictionary metadata = *props;
    metadata.set(kImagePropertyGPSDictionary, getGPSDictionaryForLocation(southWestFix()));
    // The dimensions are replaced because the fixture's 3296 pixels do not fit the 16 by 8 target.
    // They are set as floats on purpose: the tag is an integer type, so 16.0 must come back as the
    // integer 16 and be stored as an unsigned long.
    metadata.ensureDictionary(kImagePropertyExifDictionary).set(kImagePropertyExifPixelXDimension, 16.0f);
    metadata.ensureDictionary(kImagePropertyExifDictionary).set(kImagePropertyExifPixelYDimension, 8.0f);

    auto written = writeImageProperties(smallJPEG(), metadata);
    ASSERT_TRUE(written.ok()) << written.error();
    auto back = readImageProperties(*written);
    ASSERT_TRUE(back.ok()) << back.error();

    for (const char* key : {kImagePropertyTIFFMake, kImagePropertyTIFFModel, kImagePropertyTIFFDateTime})
        EXPECT_EQ(entry(*back, kImagePropertyTIFFDictionary, key),
                  entry(metadata, kImagePropertyTIFFDictionary, key))
            << key;
    for (const char* key :
         {kImagePropertyExifExposureTime, kImagePropertyExifFNumber, kImagePropertyExifISOSpeedRatings,
          kImagePropertyExifFocalLength, kImagePropertyExifDateTimeOriginal})
        EXPECT_EQ(entry(*back, kImagePropertyExifDictionary, key),
                  entry(metadata, kImagePropertyExifDictionary, key))
            << key;
    EXPECT_EQ(entry(*back, kImagePropertyExifDictionary, kImagePropertyExifPixelXDimension),
              PropertyValue(16));
    // Maker notes are compared as a whole dictionary, so a single entry lost or changed on the way
    // fails the test.
    EXPECT_EQ(*back->dictionary(kImagePropertyMakerFujiDictionary),
              *metadata.dictionary(kImagePropertyMakerFujiDictionary));
    // The pixel size is the new photo's, whatever the old one said.
    EXPECT_EQ(*back->find(kImagePropertyPixelWidth), PropertyValue(16));

    const PropertyDictionary* gps = back->dictionary(kImagePropertyGPSDictionary);
    ASSERT_NE(gps, nullptr);
    const PropertyDictionary& sent = *metadata.dictionary(kImagePropertyGPSDictionary);
    // These entries must come back exactly equal. Latitude and longitude are left out because
    // their conversion to degrees, minutes and seconds rounds, and they get a tolerance below.
    for (const char* key :
         {kImagePropertyGPSVersion, kImagePropertyGPSLatitudeRef, kImagePropertyGPSLongitudeRef,
          kImagePropertyGPSAltitudeRef, kImagePropertyGPSAltitude, kImagePropertyGPSSpeedRef,
          kImagePropertyGPSSpeed, kImagePropertyGPSTrackRef, kImagePropertyGPSTrack,
          kImagePropertyGPSTimeStamp, kImagePropertyGPSDateStamp})
        EXPECT_EQ(*gps->find(key), *sent.find(key)) << key;
    // Degrees become degrees, minutes and seconds to the microsecond of arc.
    EXPECT_NEAR(*gps->find(kImagePropertyGPSLatitude)->number(),
                *sent.find(kImagePropertyGPSLatitude)->number(), 1e-9);
    // A microsecond of arc is 1 / 3.6e9 of a degree, about 2.8e-10, so 1e-9 leaves room for that
    // rounding and little more.
    EXPECT_NEAR(*gps->find(kImagePropertyGPSLongitude)->number(),
                *sent.find(kImagePropertyGPSLongitude)->number(), 1e-9);

    // Stored as EXIF prescribes, not just readable by us.
    Exiv2::ExifData exif = exifOf(*written);
    EXPECT_EQ(exif["Exif.GPSInfo.GPSVersionID"].toString(), "2 2 0 0");
    EXPECT_EQ(exif["Exif.GPSInfo.GPSLatitude"].count(), 3);
    // 18:43:01.25 UTC as three rationals, with the fraction kept in the seconds.
    EXPECT_EQ(exif["Exif.GPSInfo.GPSTimeStamp"].toString(), "18/1 43/1 5/4");
    // 1 means below sea level. The altitude of -12.5 m is stored as the positive 12.5 with this
    // reference.
    EXPECT_EQ(exif["Exif.GPSInfo.GPSAltitudeRef"].toLong(), 1);
    EXPECT_EQ(exif["Exif.Photo.ExposureTime"].toString(), "1/300");
    EXPECT_EQ(exif["Exif.Photo.PixelXDimension"].typeId(), Exiv2::unsignedLong);

    // And by an independent reader.
    test::TempDirectory dir;
    writeFile(dir / "out.jpg", *written);
    // With -n exiftool prints plain numbers instead of formatted text, and with -s tag names
    // instead of descriptions. The strings searched for below depend on both options, including
    // the padding before the colon.
    const auto out = runTool({"exiftool", "-n", "-s", "-Make", "-Model", "-ExposureTime", "-FNumber",
                              "-GPSLatitude", "-GPSLongitude", "-GPSAltitude", "-GPSSpeed",
                              "-FujiFilm:Quality", (dir / "out.jpg").string()});
    // GTEST_SKIP leaves the test at once, so this check has to come last. Everything above has
    // already run by then.
    if (!out) GTEST_SKIP() << "exiftool is not installed: the independent reader's check did not run";
    EXPECT_NE(out->find("Make                            : FUJIFILM"), std::string::npos) << *out;
    EXPECT_NE(out->find("ExposureTime                    : 0.003333333333"), std::string::npos) << *out;
    // Only the leading digits are matched, so rounding in the last places does not matter. The
    // minus sign shows that the southern reference was stored and understood.
    EXPECT_NE(out->find("GPSLatitude                     : -33.856"), std::string::npos) << *out;
    EXPECT_NE(out->find("GPSLongitude                    : -151.215"), std::string::npos) << *out;
    EXPECT_NE(out->find("GPSAltitude                     : -12.5"), std::string::npos) << *out;
    EXPECT_NE(out->find("GPSSpeed                        : 36"), std::string::npos) << *out;
    EXPECT_NE(out->find("Quality                         : NORMAL"), std::string::npos) << *out;
}

// The dictionary holds nothing but GPS entries and the target is a newly encoded JPEG, so the
// caller supplies none of the tags listed below. The written file has to carry them all the same.
TEST(ImagePropertiesTest, FreshEXIFCarriesTheEntriesReadersRequire) {
    PropertyDictionary metadata;
    metadata.set(kImagePropertyGPSDictionary, getGPSDictionaryForLocation(southWestFix()));
    auto written = writeImageProperties(smallJPEG(), metadata);
    ASSERT_TRUE(written.ok()) << written.error();

    Exiv2::ExifData exif = exifOf(*written);
    for (const char* key :
         {"Exif.Photo.ExifVersion", "Exif.Photo.ComponentsConfiguration", "Exif.Photo.FlashpixVersion",
          "Exif.Photo.ColorSpace", "Exif.Image.XResolution", "Exif.Image.YResolution",
          "Exif.Image.ResolutionUnit", "Exif.Image.YCbCrPositioning"})
        EXPECT_NE(exif.findKey(Exiv2::ExifKey(key)), exif.end()) << key;

    test::TempDirectory dir;
    writeFile(dir / "fresh.jpg", *written);
    // The -a option keeps repeated tags in the output, so when validation fails the message shows
    // each warning and not just one.
    const auto out = runTool({"exiftool", "-validate", "-warning", "-a", (dir / "fresh.jpg").string()});
    if (!out) GTEST_SKIP() << "exiftool is not installed: its validation did not run";
    EXPECT_NE(out->find("Validate                        : OK"), std::string::npos) << *out;
}

TEST(ImagePropertiesTest, MergeReplacesNamedEntriesAndKeepsTheRest) {
    PropertyDictionary first;
    auto& tiff = first.ensureDictionary(kImagePropertyTIFFDictionary);
    tiff.set(kImagePropertyTIFFMake, "Maker A");
    tiff.set(kImagePropertyTIFFSoftware, "Ardeno Film");
    // The first write puts Make and Software into the file. The second starts from this output, so
    // it meets tags that are already stored.
    auto once = writeImageProperties(smallJPEG(), first);
    ASSERT_TRUE(once.ok()) << once.error();

    PropertyDictionary second;
    second.ensureDictionary(kImagePropertyTIFFDictionary).set(kImagePropertyTIFFMake, "Maker B");
    second.ensureDictionary(kImagePropertyExifDictionary).set("NotAnExifTag", 5);  // ignored, not fatal
    second.ensureDictionary("{Unknown}").set("X", 1);
    auto twice = writeImageProperties(*once, second);
    ASSERT_TRUE(twice.ok()) << twice.error();

    auto back = readImageProperties(*twice);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(entry(*back, kImagePropertyTIFFDictionary, kImagePropertyTIFFMake), PropertyValue("Maker B"));
    // The second dictionary does not mention Software, so its value can only come from the first
    // write. Entries that are not named are left alone rather than cleared.
    EXPECT_EQ(entry(*back, kImagePropertyTIFFDictionary, kImagePropertyTIFFSoftware),
              PropertyValue("Ardeno Film"));
    EXPECT_EQ(back->dictionary("{Unknown}"), nullptr);
}

TEST(ImagePropertiesTest, TopLevelOrientationWinsOverTheTagAlreadyInTheFile) {
    // The encoder records a sideways tag (6); the photo's own properties say upright.
    auto jpeg = smallJPEG(ImageOrientation::Right);
    // Confirms the starting point: without a 6 in the file, reading an upright photo at the end
    // would prove nothing.
    auto before = readImageProperties(jpeg);
    ASSERT_TRUE(before.ok());
    ASSERT_EQ(*before->find(kImagePropertyOrientation), PropertyValue(6));

    PropertyDictionary metadata;
    // Three different values compete here: 6 in the file, 3 in the TIFF dictionary and 1 at the
    // top level. The value read back therefore shows which of them won.
    metadata.ensureDictionary(kImagePropertyTIFFDictionary).set(kImagePropertyTIFFOrientation, 3);
    metadata.set(kImagePropertyOrientation, 1);
    auto written = writeImageProperties(jpeg, metadata);
    ASSERT_TRUE(written.ok());
    auto back = readImageProperties(*written);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back->find(kImagePropertyOrientation), PropertyValue(1));
}

TEST(ImagePropertiesTest, BadInputIsAnErrorValue) {
    std::vector<std::uint8_t> garbage(64, 0x5a);
    EXPECT_FALSE(readImageProperties(garbage).ok());
    EXPECT_FALSE(readImageProperties({}).ok());
    // The error text must name the path, so that the user can tell which photo failed.
    auto missing = readImagePropertiesFile("/nonexistent/photo.jpg");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("/nonexistent/photo.jpg"), std::string::npos);

    auto png = encodePNG(Bitmap::rgba(4, 4));
    ASSERT_TRUE(png.ok());
    EXPECT_TRUE(readImageProperties(*png).ok());  // PNG reads (no EXIF), but is not a write target
    EXPECT_FALSE(writeImageProperties(*png, PropertyDictionary{}).ok());
    EXPECT_FALSE(writeImageProperties(garbage, PropertyDictionary{}).ok());

    // No result is checked for these files, because either an error or a value is acceptable.
    // Getting through the loop is the test.
    for (const char* name : {"truncated_small.jpg", "huge_dims_65535x65535.jpg", "cmyk_adobe_small.jpg"}) {
        auto props = readImagePropertiesFile(std::filesystem::path(ARDENO_FIXTURE_DIR) / name);
        (void)props;  // any answer but a crash
    }
}

// A JPEG whose EXIF holds what cameras and other programs write and a careless copy gets wrong:
// unsigned fractions of 2^31 and above, and unknown tags that may be offsets into this file.
std::vector<std::uint8_t> jpegWithHostileExif() {
    std::vector<std::uint8_t> jpeg = smallJPEG();
    auto image = Exiv2::ImageFactory::open(jpeg.data(), static_cast<long>(jpeg.size()));
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    // Parses the text as the given EXIF type, so a test can choose the stored type and not just
    // the value. add() stores a copy, and the local value is freed when the lambda returns.
    auto set = [&](const char* key, Exiv2::TypeId type, const char* text) {
        auto value = Exiv2::Value::create(type);
        value->read(text);
        exif.add(Exiv2::ExifKey(key), value.get());
    };
    set("Exif.Photo.ExposureTime", Exiv2::unsignedRational, "1/3000000000");
    set("Exif.GPSInfo.GPSLatitudeRef", Exiv2::asciiString, "N");
    set("Exif.GPSInfo.GPSLatitude", Exiv2::unsignedRational, "52/1 30/1 4000000000/100000000");  // 40 s
    set("Exif.Photo.0x9999", Exiv2::unsignedLong, "1234");  // unknown, shaped like an offset
    set("Exif.Photo.0x9998", Exiv2::tiffIfd, "5678");       // points at a directory
    set("Exif.Photo.0x9997", Exiv2::unsignedShort, "7");    // unknown but no offset: kept
    // The edited image is held in exiv2's own io object and not in the vector it was opened from,
    // so the result has to be read back from there.
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.open();
    Exiv2::DataBuf buf = io.read(static_cast<long>(io.size()));
    io.close();
    // Copied out because the buffer releases its memory when the function returns.
    return std::vector<std::uint8_t>(buf.pData_, buf.pData_ + buf.size_);
}

TEST(ImagePropertiesTest, UnsignedFractionsStayUnsignedAndStaleOffsetsAreDropped) {
    const auto source = jpegWithHostileExif();
    auto read = readImageProperties(source);
    ASSERT_TRUE(read.ok()) << read.error();
    // Read as a signed 32-bit number, 3000000000 would become -1294967296 and the exposure time
    // would be negative.
    EXPECT_DOUBLE_EQ(*entry(*read, kImagePropertyExifDictionary, kImagePropertyExifExposureTime).number(),
                     1 / 3e9);
    // 52 degrees, 30 minutes and 40 seconds make 52.5 + 0.0111 = 52.5111 degrees. The seconds are
    // stored with a numerator above 2^31, so a signed reading would lower the result.
    EXPECT_NEAR(*entry(*read, kImagePropertyGPSDictionary, kImagePropertyGPSLatitude).number(),
                52.5 + 40.0 / 3600, 1e-9);
    EXPECT_FALSE(read->dictionary(kImagePropertyExifDictionary)->contains("0x9999"));
    EXPECT_FALSE(read->dictionary(kImagePropertyExifDictionary)->contains("0x9998"));

    // Written into a fresh photo the values keep their size and sign.
    auto written = writeImageProperties(smallJPEG(), *read);
    ASSERT_TRUE(written.ok()) << written.error();
    const Exiv2::ExifData exif = exifOf(*written);
    const auto exposure = exif.findKey(Exiv2::ExifKey("Exif.Photo.ExposureTime"));
    ASSERT_NE(exposure, exif.end());
    EXPECT_EQ(exposure->toString(), "1/3000000000");
    auto back = readImageProperties(*written);
    ASSERT_TRUE(back.ok());
    EXPECT_NEAR(*entry(*back, kImagePropertyGPSDictionary, kImagePropertyGPSLatitude).number(),
                52.5 + 40.0 / 3600, 1e-9);

    // Merging into a photo that already carries such tags (a camera's own JPEG) drops the offsets.
    PropertyDictionary make;
    // Names nothing but Make, so each of the other tags checked in the merged file comes from the
    // source photo.
    make.ensureDictionary(kImagePropertyTIFFDictionary).set(kImagePropertyTIFFMake, "Ardeno");
    auto merged = writeImageProperties(source, make);
    ASSERT_TRUE(merged.ok()) << merged.error();
    const Exiv2::ExifData kept = exifOf(*merged);
    EXPECT_EQ(kept.findKey(Exiv2::ExifKey("Exif.Photo.0x9999")), kept.end());
    EXPECT_EQ(kept.findKey(Exiv2::ExifKey("Exif.Photo.0x9998")), kept.end());
    // The counterpart of the two checks above: dropping offsets must not turn into dropping every
    // unknown tag. A short is not an offset type, so this one stays.
    EXPECT_NE(kept.findKey(Exiv2::ExifKey("Exif.Photo.0x9997")), kept.end());
    EXPECT_NE(kept.findKey(Exiv2::ExifKey("Exif.Photo.ExposureTime")), kept.end());
}

// A small JPEG with the given GPS entries, typed as EXIF stores them: rationals, or another type.
std::vector<std::uint8_t> jpegWithGPS(const std::vector<std::tuple<const char*, Exiv2::TypeId, std::string>>& entries) {
    // Must stay alive until the metadata is written, because the image is opened on these bytes.
    std::vector<std::uint8_t> jpeg = smallJPEG();
    auto image = Exiv2::ImageFactory::open(jpeg.data(), static_cast<long>(jpeg.size()));
    image->readMetadata();
    for (const auto& [key, type, text] : entries) {
        auto value = Exiv2::Value::create(type);
        value->read(text);
        image->exifData().add(Exiv2::ExifKey(key), value.get());
    }
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.open();
    Exiv2::DataBuf buf = io.read(static_cast<long>(io.size()));
    io.close();
    return std::vector<std::uint8_t>(buf.pData_, buf.pData_ + buf.size_);
}

// The crafted file: a latitude of 0xFFFFFFFF/1 degrees. Read, it is no position, and the user is
// told; written into a fresh photo (a save), it neither crashes nor comes back.
TEST(ImagePropertiesTest, AnImpossibleGPSLatitudeIsNoPositionWithAWarning) {
    const auto path = std::filesystem::path(ARDENO_FIXTURE_DIR) / "gps_latitude_overflow.jpg";
    std::vector<std::string> warnings;
    auto read = readImagePropertiesFile(path, &warnings);
    ASSERT_TRUE(read.ok()) << read.error();
    // One impossible coordinate removes the whole GPS dictionary, so no half position is left for
    // a caller to use.
    EXPECT_EQ(read->dictionary(kImagePropertyGPSDictionary), nullptr);
    // Exactly one warning, so the user is not told twice about the same tag.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Latitude is out of range (4294967295)"), std::string::npos) << warnings[0];

    auto written = writeImageProperties(smallJPEG(), *read);
    ASSERT_TRUE(written.ok()) << written.error();
    auto back = readImageProperties(*written);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->dictionary(kImagePropertyGPSDictionary), nullptr);
}

// Every 32-bit numerator and denominator at the edges, in each place of degrees, minutes and
// seconds, and of a time stamp: read and written again without a crash (this suite also runs with
// GCC's optimiser under the undefined-behaviour sanitizer), kept exactly when it is a position.
TEST(ImagePropertiesTest, GPSRationalsOfEvery32BitEdgeReadAndWriteSafely) {
    // The small values lie on both sides of the limits for minutes and seconds (60), latitude (90)
    // and longitude (180). The large ones lie around the ends of the signed and unsigned 32-bit
    // ranges.
    const std::uint32_t numerators[] = {0u, 1u, 59u, 60u, 61u, 90u, 91u, 180u, 181u,
                                        0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    // Zero has no quotient, and 0x80000000 and above turn negative if they pass through a signed
    // 32-bit integer.
    const std::uint32_t denominators[] = {0u, 1u, 2u, 0x80000000u, 0xFFFFFFFFu};
    int kept = 0, dropped = 0;
    // 3 tags, 3 places, 13 numerators and 5 denominators make 585 photos, each read, written and
    // read again.
    for (const char* tag : {"Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSTimeStamp"})
        for (int place = 0; place < 3; ++place)
            for (std::uint32_t n : numerators)
                for (std::uint32_t d : denominators) {
                    // The two places not under test hold values that are legal for all three tags,
                    // so the outcome depends on the one that is replaced.
                    std::string parts[3] = {"10/1", "20/1", "30/1"};
                    parts[place] = std::to_string(n) + "/" + std::to_string(d);
                    const std::string text = parts[0] + " " + parts[1] + " " + parts[2];
                    SCOPED_TRACE(std::string(tag) + " " + text);
                    // The -1 only avoids a division by zero. It never decides a case, because a
                    // zero denominator already makes it invalid below.
                    const double x = d == 0 ? -1 : double(n) / double(d);
                    const double limit = std::string(tag).ends_with("Latitude") ? 90 : std::string(tag).ends_with("Longitude") ? 180 : 24;
                    // The expected value in degrees, or in hours for the time stamp. With 60/1 in
                    // the minutes it is 10 + 60/60 + 30/3600 = 11.0083.
                    const double total = place == 0 ? x + 20 / 60.0 + 30 / 3600.0
                                                    : 10 + (place == 1 ? x / 60 + 30 / 3600.0 : 20 / 60.0 + x / 3600);
                    // Minutes and seconds may reach 60 inclusive. The first place needs no limit
                    // of its own because the total covers it: a latitude of 90/1 gives 90.3417
                    // with the fixed minutes and seconds, and is refused.
                    const bool valid = d != 0 && (place == 0 || x <= 60) && total <= limit;

                    std::vector<std::string> warnings;
                    // The reference tag is valid in each case, so a refused value must take the
                    // whole dictionary with it, reference included.
                    auto read = readImageProperties(jpegWithGPS({{"Exif.GPSInfo.GPSLatitudeRef", Exiv2::asciiString, "N"},
                                                                 {tag, Exiv2::unsignedRational, text}}),
                                                    &warnings);
                    ASSERT_TRUE(read.ok()) << read.error();
                    EXPECT_EQ(read->dictionary(kImagePropertyGPSDictionary) != nullptr, valid);
                    EXPECT_EQ(warnings.size(), valid ? 0u : 1u);
                    (valid ? kept : dropped)++;
                    // Written for refused cases as well: metadata that lost its GPS part must
                    // still be accepted by the writer.
                    auto written = writeImageProperties(smallJPEG(), *read);
                    ASSERT_TRUE(written.ok()) << written.error();
                    auto back = readImageProperties(*written);
                    ASSERT_TRUE(back.ok()) << back.error();
                    if (valid && std::string(tag) != "Exif.GPSInfo.GPSTimeStamp") {
                        const char* key = std::string(tag).ends_with("Latitude") ? kImagePropertyGPSLatitude
                                                                                 : kImagePropertyGPSLongitude;
                        EXPECT_NEAR(*entry(*back, kImagePropertyGPSDictionary, key).number(), total, 1e-6);
                    }
                }
    // Shows that the table reaches both outcomes. Otherwise a change to the edges could leave one
    // side untested.
    EXPECT_GT(kept, 0);
    EXPECT_GT(dropped, 0);
}

// Positions in other forms, and dictionaries handed to the writer by code: a number that is no
// number, or off the globe, is left out of the saved photo rather than written as nonsense.
TEST(ImagePropertiesTest, NonNumbersAndPositionsOffTheGlobeAreNeverWritten) {
    // One latitude as stored in a file; position says whether it should be accepted as one.
    struct Stored {
        Exiv2::TypeId type;
        const char* text;
        bool position;
    };
    // A negative latitude is refused even within range, because the hemisphere belongs in the
    // reference tag. A single rational is enough, so 45/2 is read as 22.5 degrees without minutes
    // or seconds.
    for (const Stored& c : {Stored{Exiv2::tiffFloat, "nan", false}, Stored{Exiv2::tiffDouble, "inf", false},
                            Stored{Exiv2::tiffDouble, "-12.5", false}, Stored{Exiv2::tiffDouble, "91", false},
                            Stored{Exiv2::signedRational, "-5/1 0/1 0/1", false},
                            Stored{Exiv2::unsignedRational, "45/2", true}, Stored{Exiv2::asciiString, "north", false}}) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> warnings;
        auto read = readImageProperties(jpegWithGPS({{"Exif.GPSInfo.GPSLatitude", c.type, c.text}}), &warnings);
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(read->dictionary(kImagePropertyGPSDictionary) != nullptr, c.position);
        // A refused latitude must leave a warning and an accepted one must not, so no position
        // disappears silently.
        EXPECT_EQ(warnings.empty(), c.position);
    }

    // Covers values that are not finite, values too large for an integer conversion (1e19 exceeds
    // a signed 64-bit integer), and one just past the pole.
    for (double latitude : {std::nan(""), HUGE_VAL, -HUGE_VAL, 4294967295.0, -1e300, 1e19, 90.000001}) {
        SCOPED_TRACE(latitude);
        PropertyDictionary properties;
        PropertyDictionary& gps = properties.ensureDictionary(kImagePropertyGPSDictionary);
        gps.set(kImagePropertyGPSLatitude, latitude);
        gps.set(kImagePropertyGPSLongitude, 1e30);
        gps.set(kImagePropertyGPSLatitudeRef, "N");
        properties.ensureDictionary(kImagePropertyExifDictionary).set(kImagePropertyExifISOSpeedRatings, 1e30);
        auto written = writeImageProperties(smallJPEG(), properties);
        // The write itself succeeds: an unusable entry costs that entry, not the save.
        ASSERT_TRUE(written.ok()) << written.error();
        const Exiv2::ExifData exif = exifOf(*written);
        EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude")), exif.end());
        EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLongitude")), exif.end());
        EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Photo.ISOSpeedRatings")), exif.end());
    }
}

// The CRC-32 that PNG chunks carry, computed bit by bit from the low end. The register starts as
// all ones and is inverted at the end, so empty input gives 0.
std::uint32_t pngCRC(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied exactly when a 1 is shifted out, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG with its EXIF (Make "Ardeno", as exiv2 stores it: a "Raw profile type exif" text chunk) and,
// before it, one XMP text chunk of about `xmpBytes`: thousands of small elements, which an XMP
// parser turns into many times their size.
std::vector<std::uint8_t> pngWithLargeXMP(std::size_t xmpBytes) {
    std::vector<std::uint8_t> png = encodePNG(Bitmap::rgba(16, 8)).value();
    auto image = Exiv2::ImageFactory::open(png.data(), static_cast<long>(png.size()));
    image->readMetadata();
    image->exifData()["Exif.Image.Make"] = "Ardeno";
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.open();
    Exiv2::DataBuf buf = io.read(static_cast<long>(io.size()));
    io.close();
    png.assign(buf.pData_, buf.pData_ + buf.size_);

    // The five zero bytes end the keyword, mark the text as uncompressed, give compression method
    // 0, and end an empty language tag and an empty translated keyword. They are appended as
    // characters because a zero inside a literal would cut the string short.
    std::string text = std::string("XML:com.adobe.xmp") + '\0' + '\0' + '\0' + '\0' + '\0' +
                       "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                       "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                       "rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:subject><rdf:Bag>";
    while (text.size() < xmpBytes) text += "<rdf:li>film</rdf:li>";
    // Closing the elements after the loop keeps the XML well formed and makes the text slightly
    // longer than xmpBytes.
    text += "</rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta>";
    std::vector<std::uint8_t> chunk;
    // A PNG chunk's length counts its data alone, without the type and the CRC, and is written
    // with the high byte first.
    const std::uint32_t length = static_cast<std::uint32_t>(text.size());
    for (int shift : {24, 16, 8, 0}) chunk.push_back(static_cast<std::uint8_t>(length >> shift));
    for (char c : std::string("iTXt") + text) chunk.push_back(static_cast<std::uint8_t>(c));
    // The CRC covers the type and the data but not the length, so the first 4 bytes are skipped.
    const std::uint32_t crc = pngCRC(chunk.data() + 4, chunk.size() - 4);
    for (int shift : {24, 16, 8, 0}) chunk.push_back(static_cast<std::uint8_t>(crc >> shift));
    // 8 bytes of signature plus 25 of IHDR (4 length, 4 type, 13 data, 4 CRC) make 33. IHDR must
    // stay the first chunk.
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());  // after the signature and IHDR
    return png;
}

// Only EXIF is used, so a photo's XMP costs nothing to read: with a 24 MB XMP chunk the peak memory
// of reading the properties grows by less than the file's own size (an XMP parser took about 48
// times it), and the EXIF after the chunk is still found. Measured in a child process, whose peak
// is its own.
TEST(ImagePropertiesTest, ALargeXMPChunkCostsLessThanItsOwnSize) {
    test::TempDirectory dir;
    const auto path = dir / "xmp.png";
    writeFile(path, pngWithLargeXMP(24u << 20));
    const std::uintmax_t fileSize = std::filesystem::file_size(path);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through the pipe and leaves with _exit. Returning would run the remaining
    // tests a second time, and the destructor of dir would delete the directory that the parent
    // still uses.
    if (child == 0) {
        struct rusage before {}, after {};
        ::getrusage(RUSAGE_SELF, &before);
        auto read = readImagePropertiesFile(path);
        ::getrusage(RUSAGE_SELF, &after);
        // ru_maxrss is a high-water mark, in kilobytes on Linux, so the difference is how far the
        // read raised the peak, even if the memory was released again.
        const long grownKB = after.ru_maxrss - before.ru_maxrss;
        const bool found = read.ok() && entry(*read, kImagePropertyTIFFDictionary, kImagePropertyTIFFMake) ==
                                            PropertyValue("Ardeno");
        const std::string answer = std::to_string(grownKB) + (found ? " found" : " missing");
        (void)!::write(pipeEnds[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    // Zero-filled and read one byte short of its size, so the text is always terminated. If the
    // child dies without writing, the read ends because the parent has closed its own write end,
    // and the answer stays empty.
    char answer[64] = {};
    (void)!::read(pipeEnds[0], answer, sizeof answer - 1);
    ::close(pipeEnds[0]);
    ::waitpid(child, nullptr, 0);
    // atol stops at the space, so "1234 found" gives 1234. An empty answer gives 0, which would
    // pass the size check alone, so the check for "found" is needed as well.
    const long grownKB = std::atol(answer);
    EXPECT_NE(std::string(answer).find("found"), std::string::npos) << answer;
    EXPECT_LT(static_cast<std::uintmax_t>(grownKB) * 1024, fileSize) << answer;

    // From memory as well, the EXIF behind the XMP is read.
    const auto bytes = pngWithLargeXMP(1u << 20);
    auto fromMemory = readImageProperties(bytes);
    ASSERT_TRUE(fromMemory.ok()) << fromMemory.error();
    EXPECT_EQ(entry(*fromMemory, kImagePropertyTIFFDictionary, kImagePropertyTIFFMake), PropertyValue("Ardeno"));
}

// A damaged HEIF box (found by the fuzz target) that exiv2 takes for a QuickTime video, whose reader
// then spins for as long as its boxes ask: it is refused as no photo, at once, from memory and file.
TEST(ImagePropertiesTest, AVideoContainerIsNoPhotoAndIsRefusedAtOnce) {
    const auto path = std::filesystem::path(ARDENO_FIXTURE_DIR) / "exiv2_quicktime_spin.bin";
    // The fixture must load first, or the refusals below could come from a missing file instead of
    // from its content.
    auto bytes = readFileBytes(path);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    auto fromMemory = readImageProperties(*bytes);
    EXPECT_FALSE(fromMemory.ok());
    auto fromFile = readImagePropertiesFile(path);
    EXPECT_FALSE(fromFile.ok());
}

TEST(PropertyValueTest, CopiesAreIndependentAllTheWayDown) {
    PropertyDictionary original;
    original.ensureDictionary(kImagePropertyExifDictionary).set("A", PropertyArray{1, 2.5, "x"});
    PropertyDictionary copy = original;
    // Changes the nested entry and then removes the whole dictionary from the copy. If the copy
    // shared either level with the original, one of the checks below would fail.
    copy.dictionary(kImagePropertyExifDictionary)->set("A", 3);
    copy.erase(kImagePropertyExifDictionary);
    ASSERT_NE(original.dictionary(kImagePropertyExifDictionary), nullptr);
    EXPECT_EQ(*original.dictionary(kImagePropertyExifDictionary)->find("A"),
              PropertyValue(PropertyArray{1, 2.5, "x"}));

    // Integer 3 and real 3.0 are different values but the same number.
    EXPECT_NE(PropertyValue(3), PropertyValue(3.0));
    EXPECT_EQ(PropertyValue(3.0).integer(), 3);
    // A fraction gives no integer at all, rather than a 3 cut down from 3.5.
    EXPECT_EQ(PropertyValue(3.5).integer(), std::nullopt);

    PropertyDictionary base, update;
    // ensureDictionary creates the dictionary on the first call and returns the same one on the
    // next, so both entries end up together.
    base.ensureDictionary("{GPS}").set("Latitude", 1.0);
    base.ensureDictionary("{GPS}").set("LatitudeRef", "N");
    update.ensureDictionary("{GPS}").set("Latitude", 2.0);
    // merge goes into nested dictionaries instead of replacing them whole. Latitude becomes 2.0
    // and LatitudeRef stays, hence the size of 2.
    base.merge(update);
    EXPECT_EQ(base.dictionary("{GPS}")->size(), 2u);
    EXPECT_EQ(*base.dictionary("{GPS}")->find("Latitude"), PropertyValue(2.0));
}

}  // namespace
}  // namespace ardeno

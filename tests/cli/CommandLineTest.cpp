// The command line as a script uses it: the real program, real files, metadata read back with
// exiv2's own tool.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "AdjustmentFormulas.h"
#include "ColourTestSupport.h"
#include "EngineTestSupport.h"
#include "PhotoFixtures.h"
#include "TempDirectory.h"
#include "app/EditSession.h"
#include "app/MoodEffect.h"
#include "platform/ColourManagement.h"
#include "platform/Drawing.h"
#include "platform/ImageCodec.h"
#include "platform/ImageProperties.h"
#include "platform/Location.h"
#include "platform/PhotoDecoders.h"

namespace ardeno {
namespace {

namespace fs = std::filesystem;

// The result of one finished command. A status still at -1 means that no exit code was ever
// collected.
struct Outcome {
    int status = -1;
    std::string out;  // standard output and error together
};

// The program runs with settings, Documents and pictures folders of its own, never the user's.
Outcome run(const std::string& arguments) {
    // Being static, one home serves all runs of this test process, so settings the program saves
    // in one run are there for the next.
    static const test::TempDirectory home("ardeno-cli-home");
    Outcome result;
    const std::string env = "XDG_CONFIG_HOME='" + (home / "config").string() + "' XDG_DATA_HOME='" +
                            (home / "data").string() + "' ARDENO_LIBRARY_DIR='" +
                            (home / "Pictures").string() + "' ";
    // The arguments go to the shell unquoted so that it splits them into words, which means that
    // paths passed in must not contain spaces. The variables stand before the program name and so
    // apply to this one command only.
    const std::string command = env + std::string(ARDENO_CLI) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    // Reads until end of file before closing. A program with more output than the pipe holds would
    // otherwise be stuck writing, or be cut off by the close.
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        result.out.append(buffer.data(), n);
    // pclose returns a wait status, not the exit code: a program that exits with 2 yields 512 on
    // Linux, and the macro takes the 2 back out.
    result.status = WEXITSTATUS(::pclose(pipe));
    return result;
}

std::string exiv2(const fs::path& file) {
    Outcome r;
    // -pa prints the Exif, IPTC and XMP tags, one per line. The tool's own warnings are dropped so
    // that they cannot match a search for a tag name.
    const std::string command = "exiv2 -pa '" + file.string() + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) r.out.append(buffer.data(), n);
    // Without the tool every "not there" check would pass on nothing.
    if (WEXITSTATUS(::pclose(pipe)) == 127) ADD_FAILURE() << "exiv2 could not be run";
    return r.out;
}

std::string fixture(const char* name) { return std::string(ARDENO_FIXTURE_DIR) + "/" + name; }

// gtest builds a new fixture for each test, so each starts with an empty folder. That matters
// because the program refuses to write over an existing file.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        // The camera photo with a GPS position added, so every kind of metadata is there.
        auto bytes = readFileBytes(fixture("fujifilm_f40fd.jpg")).value();
        PropertyDictionary gps;
        Location here;
        here.latitude = 60.17;
        here.longitude = 24.94;
        gps.set(kImagePropertyGPSDictionary, getGPSDictionaryForLocation(here));
        // A failed assertion in SetUp keeps the test body from running, so no test works on a
        // half-prepared photo.
        ASSERT_TRUE(writeFileAtomically(camera_, writeImageProperties(bytes, gps).value()).ok());
    }
    // Must stay declared before camera_, whose initialiser uses it; members are initialised in the
    // order of their declaration.
    test::TempDirectory dir_;
    fs::path camera_ = dir_ / "camera.jpg";
};

TEST_F(CommandLine, KeepsTheCameraMetadataAndGPSUnlessAsked) {
    const Outcome kept =
        run("render --film TLVN_03 --strength 6 -o " + (dir_ / "kept.jpg").string() + " " + camera_.string());
    ASSERT_EQ(kept.status, 0) << kept.out;
    const std::string tags = exiv2(dir_ / "kept.jpg");
    for (const char* key : {"Exif.Image.Make", "Exif.Image.Model", "Exif.Photo.ExposureTime",
                            "Exif.Photo.FNumber", "Exif.GPSInfo.GPSLatitude", "Exif.Photo.PixelXDimension"})
        EXPECT_NE(tags.find(key), std::string::npos) << key << "\n" << tags;
    EXPECT_EQ(tags.find("Exif.Fujifilm"), std::string::npos);  // maker notes do not survive re-encoding

    // The same photo again, now without its position. Only the GPS tags may go.
    const Outcome without =
        run("render --no-gps -o " + (dir_ / "nogps.jpg").string() + " " + camera_.string());
    ASSERT_EQ(without.status, 0) << without.out;
    const std::string noGps = exiv2(dir_ / "nogps.jpg");
    EXPECT_EQ(noGps.find("GPSLatitude"), std::string::npos);
    // Finding the maker also shows that exiv2 really listed tags, so the missing latitude above is
    // not just empty output.
    EXPECT_NE(noGps.find("Exif.Image.Make"), std::string::npos);
}

TEST_F(CommandLine, BadInputsAreNamedSkippedAndCounted) {
    fs::create_directories(dir_ / "out");
    // A JPEG by name only, which shows that the format is judged from the content.
    std::ofstream(dir_ / "notes.jpg") << "not a photo";
    // A sequential JPEG cut off inside its scan.
    const auto whole = readFileBytes(fixture("golden_photo.jpg")).value();
    ASSERT_TRUE(writeFileAtomically(dir_ / "cut.jpg", std::span(whole).first(whole.size() * 3 / 5)).ok());
    // The only good photo comes fourth, after three bad ones and before a missing one, so a run
    // that stopped at the first failure would not write it.
    const Outcome r = run("render -o " + (dir_ / "out").string() + " " + (dir_ / "cut.jpg").string() + " " +
                          fixture("huge_dims_65535x65535.jpg") + " " + (dir_ / "notes.jpg").string() + " " +
                          fixture("greyscale_hopper.jpg") + " " + (dir_ / "absent.jpg").string());
    // Exit code 1 means that at least one photo failed; wrong arguments give 2.
    EXPECT_EQ(r.status, 1);
    for (const char* line : {"cut.jpg: truncated", "huge_dims_65535x65535.jpg: image too large",
                             "notes.jpg: not a photo in a known format", "absent.jpg: cannot open"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_NE(r.out.find("1 of 5 photos rendered"), std::string::npos) << r.out;
    // The folder is listed rather than just checked for the good photo, so a partial file left by
    // a failed one would be noticed.
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(dir_ / "out")) written.push_back(entry.path().filename());
    EXPECT_EQ(written, (std::vector<std::string>{"greyscale_hopper.jpg"}));
}

TEST_F(CommandLine, APhoneHEICKeepsItsMetadataAndIsTurnedOnce) {
    // Rotation in irot and EXIF Orientation 6 for the same turn, with a date, a camera and GPS.
    const auto exif = heifExifBlock(readFileBytes(fixture("formats_bars_exif6.heic")).value());
    // The pixels are stored as 128 x 64, and orientation 6 asks for a quarter turn, so the upright
    // picture is 64 x 128.
    ASSERT_TRUE(test::writeColourBarsHEIC(dir_ / "IMG_0001.HEIC", 128, 64, 6, exif));
    const Outcome r = run("render --film TLVN_03 -o " + (dir_ / "out.jpg").string() + " " +
                          (dir_ / "IMG_0001.HEIC").string());
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string tags = exiv2(dir_ / "out.jpg");
    // Whole lines of the listing are compared, with type and count, so a tag rewritten in another
    // form fails too. Text counts include the closing zero byte: "Ardeno" has 6 letters and counts
    // 7, the date has 19 characters and counts 20.
    for (const char* entry :
         {"Exif.Image.Make                              Ascii       7  Ardeno",
          "Exif.Photo.DateTimeOriginal                  Ascii      20  2024:05:17 10:31:07",
          "Exif.GPSInfo.GPSLatitude                     Rational    3  48deg 51' 30"})
        EXPECT_NE(tags.find(entry), std::string::npos) << entry << "\n" << tags;
    // Stored upright, and said to be: the turn is in the pixels once, and the tag does not turn
    // them again.
    const auto saved = decodeImageFile(dir_ / "out.jpg").value();
    // A second turn would give 128 x 64 again, so the size alone already shows that the picture
    // was turned once.
    EXPECT_EQ(saved.bitmap().width(), 64);
    EXPECT_EQ(saved.bitmap().height(), 128);
    EXPECT_EQ(saved.imageOrientation(), ImageOrientation::Up);
}

TEST_F(CommandLine, EveryPhotoFormatIsRenderedAndABrokenOneIsNamedAndSkipped) {
    fs::create_directories(dir_ / "out");
    ASSERT_TRUE(test::writeColourBarsDNG(dir_ / "raw.dng", 128, 64));
    const auto heic = readFileBytes(fixture("formats_bars_exif6.heic")).value();
    ASSERT_TRUE(writeFileAtomically(dir_ / "cut.heic", std::span(heic).first(heic.size() / 2)).ok());
    // The broken file is second of six, so the four after it prove that the run went on. The
    // inputs have different stems because each output takes its input's stem plus .jpg, and two
    // alike would meet in the same folder.
    const Outcome r = run("render -o " + (dir_ / "out").string() + " " + fixture("formats_bars_exif6.heic") +
                          " " + (dir_ / "cut.heic").string() + " " + fixture("formats_bars.avif") + " " +
                          fixture("formats_bars_rgb16.tif") + " " +
                          fixture("formats_bars_alpha_lossless.webp") + " " + (dir_ / "raw.dng").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("cut.heic: invalid HEIF image"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("5 of 6 photos rendered"), std::string::npos) << r.out;
    for (const char* name : {"formats_bars_exif6.jpg", "formats_bars.jpg", "formats_bars_rgb16.jpg",
                             "formats_bars_alpha_lossless.jpg", "raw.jpg"})
        EXPECT_TRUE(fs::exists(dir_ / "out" / name)) << name << "\n" << r.out;
}

// Photos as cameras and phones store them, in Adobe RGB (with a profile, or the DCF mark alone) and
// Display P3, render through a film in the colours of the same scene stored as sRGB; the saved
// photo is sRGB and says so. A profile that cannot be used is named, and the photo still rendered.
TEST_F(CommandLine, PhotosInOtherColourSpacesRenderInTheColoursOfTheirScene) {
    const Bitmap scene = test::colourScene(160, 120);
    const auto adobe = adobeRGBProfile();
    // Adobe RGB numbers without any mark. The same bytes are used twice below, once with the
    // profile and once with only the Exif entries, so both ways of naming the colour space are
    // tested on equal pixels.
    const auto inAdobe = test::plainJPEG(test::fromSRGB(scene, adobe));
    // The first photo is the reference for the others. In the last one the profile is unusable but
    // the pixels are plain sRGB, so ignoring the profile gives the right colours.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } photos[] = {
        {"srgb.jpg", test::plainJPEG(scene)},
        {"adobe.jpg", test::withICCProfile(inAdobe, adobe)},
        {"camera-r03.jpg", test::withExifColourSpace(inAdobe, 0xFFFF, "R03")},
        {"p3.jpg", test::withICCProfile(test::plainJPEG(test::fromSRGB(scene, displayP3Profile())),
                                        displayP3Profile())},
        {"odd-profile.jpg",
         test::withICCProfile(test::plainJPEG(scene), std::vector<std::uint8_t>(400, 0x33))},
    };
    std::string inputs;
    for (const auto& photo : photos) {
        ASSERT_TRUE(writeFileAtomically(dir_ / photo.name, photo.bytes).ok());
        inputs += " " + (dir_ / photo.name).string();
    }
    fs::create_directories(dir_ / "out");
    const Outcome r = run("render --film TLVN_03 -o " + (dir_ / "out").string() + inputs);
    // An unreadable profile is a warning and not a failure, so the exit code stays 0.
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("odd-profile.jpg: warning: its colour profile cannot be read"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("adobe.jpg: warning"), std::string::npos) << r.out;

    // The reference went through the program and the film as well, so whatever the film does is on
    // both sides and only a colour space error is left to see.
    const Bitmap reference = decodeImageFile(dir_ / "out" / "srgb.jpg").value().bitmap();
    for (const char* name : {"adobe.jpg", "camera-r03.jpg", "p3.jpg", "odd-profile.jpg"}) {
        SCOPED_TRACE(name);
        const auto saved = readFileBytes(dir_ / "out" / name).value();
        const Bitmap rendered = decodeImage(saved).value().bitmap();
        EXPECT_LT(test::meanDifference(rendered, reference), 3.0);
        // Wide-gamut numbers taken for sRGB look paler, which may barely move the mean difference.
        // The ratio of the colourfulness shows it: it would drop below 1.
        EXPECT_NEAR(test::meanChroma(rendered) / test::meanChroma(reference), 1.0, 0.03);
        EXPECT_EQ(test::iccProfileInJPEG(saved), sRGBProfile());
    }
    // The old marks must be replaced, not kept next to the new one. A reader that still found R03
    // on sRGB pixels would convert them a second time.
    const std::string tags = exiv2(dir_ / "out" / "camera-r03.jpg");
    EXPECT_NE(tags.find("Exif.Photo.ColorSpace"), std::string::npos) << tags;
    EXPECT_NE(tags.find("sRGB"), std::string::npos) << tags;
    EXPECT_EQ(tags.find("R03"), std::string::npos) << tags;
    EXPECT_EQ(tags.find("Uncalibrated"), std::string::npos) << tags;
}

TEST_F(CommandLine, NeverOverwritesAnInputOrAnExistingFile) {
    const auto before = fs::file_size(camera_);
    // The input is named as its own output, the case in which an overwrite would lose the photo.
    Outcome r = run("render -o " + camera_.string() + " " + camera_.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(fs::file_size(camera_), before);
    std::ofstream(dir_ / "taken.jpg") << "mine";
    r = run("render -o " + (dir_ / "taken.jpg").string() + " " + fixture("greyscale_hopper.jpg"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("not overwritten"), std::string::npos) << r.out;
    // Four bytes is the length of "mine", the text written above.
    EXPECT_EQ(fs::file_size(dir_ / "taken.jpg"), 4u);
}

TEST_F(CommandLine, RefusesValuesOutsideTheirRange) {
    // Most values lie just outside their range, such as 11 for 0 to 10, or 51 for 1 to 50. The 2.5
    // for --frame lies inside it but is not a whole number.
    struct Case {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"render --strength 11 x.jpg", "--strength takes a whole number from 0 to 10"},
        {"render --quality 0 x.jpg", "--quality takes a whole number from 1 to 100"},
        {"render --film NOPE_01 x.jpg", "unknown film \"NOPE_01\""},
        {"render --film ../../etc/passwd x.jpg", "unknown film"},
        {"render", "no input photo given"},
        {"render --vignette 2 x.jpg", "--vignette takes a number from 0 to 1"},
        {"render --exposure -0.6 x.jpg", "--exposure takes a number from -0.5 to 0.5"},
        {"render --temperature 500 x.jpg", "--temperature takes a whole number from 1000 to 10000"},
        {"render --leak 51 x.jpg", "--leak takes a whole number from 1 to 50"},
        {"render --frame 2.5 x.jpg", "--frame takes a whole number from 1 to 20"},
        {"render --overlay-strength 11 x.jpg", "--overlay-strength takes a number from 0 to 10"},
        {"render --rotate 45 x.jpg", "--rotate takes 90, 180 or 270"},
        {"render --crop 0.1,0.2 x.jpg", "--crop takes X,Y,SIZE"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.arguments);
        // No x.jpg exists in these runs. Exit code 2 with a message about the option therefore
        // shows that arguments are checked before a photo is opened, which would have ended with
        // 1.
        EXPECT_EQ(r.status, 2) << c.arguments;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.arguments << "\n" << r.out;
    }
}

TEST_F(CommandLine, WritesPNGAndListsTheFilms) {
    // The film is named with its extension here and without it in other tests; both forms are
    // accepted.
    const Outcome r = run("render --film MOOD_02.jpg -o " + (dir_ / "hopper.png").string() + " " +
                          fixture("greyscale_hopper.jpg"));
    ASSERT_EQ(r.status, 0) << r.out;
    auto png = decodeImageFile(dir_ / "hopper.png");
    // Has to stop the test on failure, because the next line reaches into the result.
    ASSERT_TRUE(png.ok());
    EXPECT_EQ(png->bitmap().width(), 128);

    const Outcome films = run("films --json");
    ASSERT_EQ(films.status, 0);
    const auto list = nlohmann::json::parse(films.out);
    // Ten films from each of the two collections, Tolvenna first, so index 2 is the third Tolvenna
    // film and index 19 the last Mood film. The assertion comes first because indexing a constant
    // JSON array past its end is undefined.
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(list[2]["file"], "TLVN_03.jpg");
    EXPECT_EQ(list[19]["code"], "MOOD_10");
}

// The photo's pixels as a function of their place: red grows to the right, green downwards, so
// every turn, mirror and crop lands other pixels on each place.
test::RGBA orderColour(int x, int y) { return {x * 4, y * 6, 100, 255}; }

// Width and height change places, and the pixel at (x, y) comes from (y, height - 1 - x). For a 60
// x 40 photo the new top left corner is taken from (0, 39), the old bottom left.
Bitmap turnedClockwise(const Bitmap& b) {
    return test::makeBitmap(b.height(), b.width(),
                            [&](int x, int y) { return test::pixelAt(b, y, b.height() - 1 - x); });
}
// Column 0 of a 60-pixel row comes from column 59, and rows stay where they are.
Bitmap mirroredLeftRight(const Bitmap& b) {
    return test::makeBitmap(b.width(), b.height(),
                            [&](int x, int y) { return test::pixelAt(b, b.width() - 1 - x, y); });
}
Bitmap mirroredTopBottom(const Bitmap& b) {
    return test::makeBitmap(b.width(), b.height(),
                            [&](int x, int y) { return test::pixelAt(b, x, b.height() - 1 - y); });
}
// left, top and side are in pixels of the picture passed in, so after a turn they count from the
// turned corner. The square has to lie inside the picture.
Bitmap square(const Bitmap& b, int left, int top, int side) {
    return test::makeBitmap(side, side, [&](int x, int y) { return test::pixelAt(b, left + x, top + y); });
}

// Every render goes through the film chain's exposure correction, -0.1 stops with no film.
test::RGBA exposedByTheChain(test::RGBA c) {
    // The result depends on the pixel's colour and not on its place, so it can be applied after
    // the expected turns and crops have been worked out.
    return test::formula::toBytes(test::formula::exposure(test::formula::toUnit(c), kChainExposure));
}

TEST_F(CommandLine, EditsAreBakedInTheOrderGiven) {
    // A 60 x 40 photo: turned, it is 40 x 60; a square of half the shorter side is 20 x 20.
    const Bitmap photo = test::makeBitmap(60, 40, orderColour);
    const auto file = dir_ / "small.png";
    ASSERT_TRUE(writeFileAtomically(file, encodePNG(photo).value()).ok());
    // Takes its picture by value and turns that copy, so photo stays as it was for the next case.
    // 270 degrees are three quarter turns.
    auto turns = [](Bitmap b, int quarters) {
        for (int i = 0; i < quarters; ++i) b = turnedClockwise(b);
        return b;
    };
    // Crop fractions turn into pixels like this: 0.5,0.25,0.5 on 60 x 40 gives left 0.5 * 60 = 30,
    // top 0.25 * 40 = 10 and side 0.5 * 40 = 20, the side being a share of the shorter edge.
    const struct {
        const char* edits;
        Bitmap expected;
    } cases[] = {
        {"--rotate 90", turns(photo, 1)},
        {"--rotate 180 --flip-h", mirroredLeftRight(turns(photo, 2))},
        // A crop then a turn, and the same turn then the crop: the same size, other pixels.
        {"--crop 0,0,0.5 --rotate 270", turns(square(photo, 0, 0, 20), 3)},
        {"--rotate 270 --crop 0,0,0.5", square(turns(photo, 3), 0, 0, 20)},
        {"--flip-v --crop 0.5,0.25,0.5 --flip-h",
         mirroredLeftRight(square(mirroredTopBottom(photo), 30, 10, 20))},
    };
    // Makes sure that the two orders of crop and turn really lead to different pictures; otherwise
    // a program that ignored the order would pass.
    ASSERT_GT(test::maxChannelDifference(cases[2].expected, cases[3].expected), 100);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edits);
        // The counter gives each case its own file, since an output that already exists is
        // refused.
        const auto out = dir_ / ("edited" + std::to_string(n++) + ".png");
        const Outcome r = run(std::string("render ") + c.edits + " -o " + out.string() + " " + file.string());
        ASSERT_EQ(r.status, 0) << r.out;
        const Bitmap image = decodeImageFile(out).value().bitmap();
        // The PNG output loses nothing, so the tolerance of 1 has only rounding to cover.
        EXPECT_TRUE(test::pixelsNear(
            image, c.expected.width(), c.expected.height(),
            [&](int x, int y) { return exposedByTheChain(test::pixelAt(c.expected, x, y)); }, 1));
    }
    // Every edit at once still renders, at the Mood's size.
    const auto all = dir_ / "all.png";
    const Outcome r = run(
        "render --exposure 0.2 --vignette 0.4 --grain 3 --dust 2 --overlay-strength 4 --leak2 7 --frame 3 "
        "--temperature 4000 --mood -o " +
        all.string() + " " + file.string());
    ASSERT_EQ(r.status, 0) << r.out;
    const Bitmap image = decodeImageFile(all).value().bitmap();
    EXPECT_EQ(image.width(), 2048);  // the Mood at the default setting renders at a 2048-pixel long side
    // The 3:2 shape is kept: 2048 * 40 / 60 = 1365.3, stored as 1365.
    EXPECT_EQ(image.height(), 1365);

    // The square would start at 0.7 * 60 = 42 and be 20 wide, ending at 62 in a photo of 60.
    // Whether a crop fits depends on the photo, so this is a failed photo with exit code 1, not a
    // wrong argument with 2.
    const Outcome outside =
        run("render --crop 0.7,0,0.5 -o " + (dir_ / "x.png").string() + " " + file.string());
    EXPECT_EQ(outside.status, 1);
    EXPECT_NE(outside.out.find("does not lie within the photo"), std::string::npos);
}

// --mood draws the glow: the photo scaled to a 2048-pixel long side, the Mood at that size's
// radius, then the film chain.
TEST_F(CommandLine, TheMoodDrawsItsGlowAtTheScaledSize) {
    // A bright 16 x 16 block in the middle of a dark picture, so that light spreading over its
    // edges stands out clearly.
    const Bitmap photo = test::makeBitmap(64, 48, [](int x, int y) {
        const bool lit = x >= 24 && x < 40 && y >= 16 && y < 32;
        return lit ? test::RGBA{250, 240, 200, 255} : test::RGBA{10, 12, 20, 255};
    });
    const auto file = dir_ / "light.png";
    ASSERT_TRUE(writeFileAtomically(file, encodePNG(photo).value()).ok());
    const auto out = dir_ / "light-mood.png";
    const Outcome r = run("render --mood -o " + out.string() + " " + file.string());
    ASSERT_EQ(r.status, 0) << r.out;
    // The size it was saved at is said, and why.
    EXPECT_NE(
        r.out.find("light.png: Saved at 2048 \u00d7 1536 pixels: the Mood is drawn at its size setting"),
        std::string::npos)
        << r.out;
    const Bitmap mood = decodeImageFile(out).value().bitmap();

    // Enlarged 32 times on both sides: 64 * 32 = 2048 and 48 * 32 = 1536.
    const Image scaled = scaledImage(Image(photo), 2048, 1536);
    // The expected glow comes from the same moodEffect function, so this test checks the size, the
    // radius and the order of the steps, not the glow's own arithmetic. Running it before the
    // scaling would give another spread.
    auto glow = moodEffect(scaled, kMoodScaledRadius);
    ASSERT_TRUE(glow.ok()) << glow.error();
    EXPECT_TRUE(test::pixelsNear(
        mood, 2048, 1536,
        [&](int x, int y) { return exposedByTheChain(test::pixelAt(glow->bitmap(), x, y)); }, 3));
    // And it is a glow, not the scaled photo alone.
    const Bitmap plain = test::makeBitmap(
        2048, 1536, [&](int x, int y) { return exposedByTheChain(test::pixelAt(scaled.bitmap(), x, y)); });
    // The limit lies far above the tolerance of 3 used before, so a render that left the glow out
    // could not pass both checks.
    EXPECT_GT(test::maxChannelDifference(mood, plain), 20);
}

}  // namespace
}  // namespace ardeno

// The generated resource bundle: every asset the editor names exists with its format and size,
// the tables follow the lookup layout, overlays are what their blends expect (dark where empty,
// transparent centres, grain around mid-grey), and the generator writes the same bytes every time.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "platform/ImageCodec.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LookupTestSupport.h"
#include "tests/support/TempDirectory.h"

// Checks image assets on disk by decoding them and measuring their pixels, and runs the generator
// program as a child process. Most pixel checks go through load(), which takes its folder from
// bundle(); the asset list drives the existence check, while the others name their own items. The
// last two tests spawn the generator into temporary folders, compare its output with the bundle
// byte for byte and feed it definitions it must refuse. The children receive this process's
// environment through environ, which POSIX expects a program to declare itself.
extern char** environ;

namespace ardeno {
namespace {

// An ARDENO_RESOURCES that is set but empty counts as unset, so the compiled-in folder is used.
// The override moves only the assets: runGenerator() still takes its program from the compiled-in
// folder.
std::filesystem::path bundle() {
    if (const char* env = std::getenv("ARDENO_RESOURCES"); env && *env) return env;
    return ARDENO_TEST_RESOURCE_DIR;
}

// Pads to two digits, so 3 with "TLVN_" and ".jpg" gives "TLVN_03.jpg".
std::string numbered(const std::string& prefix, int n, const std::string& ext) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return prefix + buf + ext;
}

// A decoding failure is recorded without stopping the test, and the caller carries on with a
// default-constructed Bitmap. Converting to RGBA lets the pixel checks index channels the same way
// for JPEG and PNG.
Bitmap load(const std::string& name) {
    auto image = decodeImageFile(bundle() / name);
    if (!image) {
        ADD_FAILURE() << name << ": " << image.error();
        return {};
    }
    return image->bitmap().toRGBA();
}

struct AssetSet {
    std::string prefix;
    // A count of 1 means a single file with no number in its name; larger counts run from 01 up to
    // and including the count.
    int count;
    std::string ext;
    ImageFormat format;
    int width, height;
};

// Names, counts, formats and sizes the editor asks for.
const std::vector<AssetSet>& assetSets() {
    static const std::vector<AssetSet> sets{
        {"LKUP", 1, ".png", ImageFormat::PNG, 256, 256},
        {"LKUP_BW", 1, ".png", ImageFormat::PNG, 256, 256},
        {"TLVN_", 10, ".jpg", ImageFormat::JPEG, 256, 256},
        {"MOOD_", 10, ".jpg", ImageFormat::JPEG, 256, 256},
        {"LEAK-", 50, ".jpg", ImageFormat::JPEG, 1600, 1200},
        {"LEKT-", 50, ".jpg", ImageFormat::JPEG, 120, 90},
        {"LEAK2-", 50, ".jpg", ImageFormat::JPEG, 1600, 1200},
        {"LEKT2-", 50, ".jpg", ImageFormat::JPEG, 120, 90},
        {"DUST-", 50, ".jpg", ImageFormat::JPEG, 1600, 1200},
        {"DT09-", 50, ".jpg", ImageFormat::JPEG, 120, 90},
        {"FRAME-", 20, ".png", ImageFormat::PNG, 1600, 1200},
        {"FR090-", 20, ".jpg", ImageFormat::JPEG, 120, 90},
        {"FR180-", 20, ".jpg", ImageFormat::JPEG, 240, 180},
        {"GrainTexture", 1, ".jpg", ImageFormat::JPEG, 2048, 1536},
        {"sample", 1, ".jpg", ImageFormat::JPEG, 2560, 1600},
    };
    return sets;
}

std::vector<std::string> namesOf(const AssetSet& s) {
    if (s.count == 1) return {s.prefix + s.ext};
    std::vector<std::string> names;
    for (int i = 1; i <= s.count; ++i) names.push_back(numbered(s.prefix, i, s.ext));
    return names;
}

TEST(ResourceBundleTest, EveryAssetExistsWithItsFormatAndSize) {
    for (const AssetSet& set : assetSets())
        for (const std::string& name : namesOf(set)) {
            // The same bytes serve both checks. The format is detected from the content, so a JPEG
            // saved under a .png name fails here even though it would decode.
            auto bytes = readFileBytes(bundle() / name);
            ASSERT_TRUE(bytes.ok()) << name << ": " << bytes.error();
            EXPECT_EQ(detectImageFormat(*bytes), set.format) << name;
            auto image = decodeImage(*bytes);
            ASSERT_TRUE(image.ok()) << name << ": " << image.error();
            EXPECT_EQ(image->bitmap().width(), set.width) << name;
            EXPECT_EQ(image->bitmap().height(), set.height) << name;
        }
    // Nothing beyond the catalogue: a stray asset would mean a naming slip somewhere.
    EXPECT_FALSE(std::filesystem::exists(bundle() / "TLVN_11.jpg"));
    EXPECT_FALSE(std::filesystem::exists(bundle() / "LEAK-51.jpg"));
    EXPECT_FALSE(std::filesystem::exists(bundle() / "FRAME-21.png"));
}

TEST(ResourceBundleTest, IdentityTableReturnsEveryColourUnchanged) {
    const Bitmap table = load("LKUP.png");
    // The exact match must hold first: it lets the loop below test the lookup arithmetic against a
    // table known to be the identity.
    ASSERT_EQ(test::maxChannelDifference(table, test::identityLookupTable()), 0);
    // The uneven steps put most red and green values between table nodes, which lie 17 apart, so
    // interpolation is tested as well as the nodes themselves.
    for (int b = 0; b < 256; b += 5)
        for (int g = 0; g < 256; g += 3)
            for (int r = 0; r < 256; r += 7) {
                // Alpha 200 is part of the comparison, so a lookup that forced alpha to 255 would
                // fail.
                const test::RGBA in{r, g, b, 200};
                ASSERT_EQ(test::cpuLookup(table, in), in);
            }
}

TEST(ResourceBundleTest, BlackAndWhiteBaseIsNeutralGreyOfTheLuminance) {
    const Bitmap table = load("LKUP_BW.png");
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const test::RGBA p = test::pixelAt(table, x, y);
            // The table is a 16 by 16 grid of tiles, each 16 pixels square. Red runs across a tile
            // and green down it in steps of 17, reaching 255 at index 15; the tile number is the
            // blue value. Pixel (35, 18) therefore stands for red 51, green 34, blue 18.
            const int r = (x % 16) * 17, g = (y % 16) * 17, b = (y / 16) * 16 + x / 16;
            // With the three channels proven equal, checking one against the luminance is enough.
            // The 0.51 tolerance covers rounding to a whole level plus a little floating-point
            // error.
            ASSERT_EQ(p[0], p[1]);
            ASSERT_EQ(p[1], p[2]);
            // The engine's own luminance weights, so the base agrees with saturation 0.
            ASSERT_NEAR(p[0], 0.2125 * r + 0.7154 * g + 0.0721 * b, 0.51) << x << "," << y;
        }
}

TEST(ResourceBundleTest, FilmTablesAreDistinctLooksThatKeepTonesInOrder) {
    std::vector<Bitmap> films;
    std::vector<std::string> names;
    for (const char* prefix : {"TLVN_", "MOOD_"})
        for (int i = 1; i <= 10; ++i) {
            // Names and films are filled in step, so one index serves both. All twenty tables stay
            // loaded for the pairwise comparison further down.
            names.push_back(numbered(prefix, i, ".jpg"));
            films.push_back(load(names.back()));
        }
    const Bitmap identity = test::identityLookupTable();
    for (std::size_t i = 0; i < films.size(); ++i) {
        // A look changes colours visibly but keeps a grey ramp ordered (no tone reversals).
        double change = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const test::RGBA a = test::pixelAt(films[i], x, y), b = test::pixelAt(identity, x, y);
                for (int c = 0; c < 3; ++c) change += std::abs(a[c] - b[c]);
            }
        // Mean absolute difference per colour channel over the whole table, alpha left out.
        EXPECT_GT(change / (256.0 * 256 * 3), 4.0) << names[i];
        int previous = -1;
        for (int v = 0; v < 256; v += 17) {
            const test::RGBA out = test::cpuLookup(films[i], {v, v, v, 255});
            // Integer approximation of luminance with weights 2, 7 and 1 out of 10: (100, 120, 80)
            // gives 1120 / 10 = 112. The check below lets a step fall by one level, which leaves
            // room for rounding.
            const int luma = (out[0] * 2 + out[1] * 7 + out[2]) / 10;
            EXPECT_GE(luma, previous - 1) << names[i] << " at grey " << v;
            previous = luma;
        }
        // Starting j below i visits each of the 190 pairs once and keeps a film from being
        // compared with itself.
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_GT(test::maxChannelDifference(films[i], films[j]), 20) << names[i] << " vs " << names[j];
    }
}

TEST(ResourceBundleTest, FramesHaveTransparentCentresAndABorder) {
    for (int i = 1; i <= 20; ++i) {
        const std::string name = numbered("FRAME-", i, ".png");
        const Bitmap frame = load(name);
        ASSERT_EQ(frame.width(), 1600);
        int opaque = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const int a = test::pixelAt(frame, x, y)[3];
                // Strict bounds make this x 401 to 1199 and y 301 to 899. Every pixel there must
                // have alpha exactly 0, so the opaque count comes entirely from outside it.
                const bool centre = x > 400 && x < 1200 && y > 300 && y < 900;
                if (centre) {
                    ASSERT_EQ(a, 0) << name << " at " << x << "," << y;
                }
                if (a >= 128) ++opaque;
            }
        EXPECT_GT(opaque, 3000) << name << " has no border to speak of";
    }
}

// Fraction of pixels whose brightest channel is at most `level`.
double darkFraction(const Bitmap& b, int level) {
    long dark = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const test::RGBA p = test::pixelAt(b, x, y);
            if (std::max({p[0], p[1], p[2]}) <= level) ++dark;
        }
    // Widening before the multiplication keeps the pixel count out of int arithmetic. A bitmap
    // with no pixels would give 0 / 0, a NaN, which fails both the lower and the upper bound
    // checks of the callers.
    return static_cast<double>(dark) / (static_cast<double>(b.width()) * b.height());
}

TEST(ResourceBundleTest, LeaksAndDustAreDarkWhereEmptyAndShowSomething) {
    // Full-size checks on a spread of items; the thumbnails of all of them stand in for the rest.
    struct Case {
        std::string prefix, thumbnailPrefix;
        double minDark;
    };
    for (const Case& c : {Case{"LEAK-", "LEKT-", 0.25}, Case{"LEAK2-", "LEKT2-", 0.25}, Case{"DUST-", "DT09-", 0.9}}) {
        for (int i : {1, 17, 33, 50}) {
            const std::string name = numbered(c.prefix, i, ".jpg");
            const Bitmap b = load(name);
            // For dust, 0.9 of 1600 by 1200 means at least 1,728,000 pixels with no channel above
            // 6. The next check needs at least one pixel with a channel above 40.
            EXPECT_GE(darkFraction(b, 6), c.minDark) << name;
            EXPECT_LT(darkFraction(b, 40), 1.0) << name << " is empty";
        }
        std::vector<Bitmap> thumbs;
        for (int i = 1; i <= 50; ++i) {
            thumbs.push_back(load(numbered(c.thumbnailPrefix, i, ".jpg")));
            // Thumbnails get looser limits: level 12 instead of 6, and 60% of the full-size share,
            // so 0.15 for leaks and 0.54 for dust.
            EXPECT_GE(darkFraction(thumbs.back(), 12), c.minDark * 0.6) << numbered(c.thumbnailPrefix, i, ".jpg");
        }
        // Seeded, not copied: every item differs from every other.
        for (std::size_t i = 0; i < thumbs.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_GT(test::maxChannelDifference(thumbs[i], thumbs[j]), 30) << c.thumbnailPrefix << i + 1 << " vs " << j + 1;
    }
}

TEST(ResourceBundleTest, GrainAveragesMidGreyAndIsClumpedNotWhite) {
    const Bitmap grain = load("GrainTexture.jpg");
    const int w = grain.width(), h = grain.height();
    for (int c = 0; c < 3; ++c) {
        double sum = 0, sq = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int v = test::pixelAt(grain, x, y)[c];
                sum += v;
                sq += static_cast<double>(v) * v;
            }
        // Variance as the mean of squares minus the square of the mean. Half the pixels at 118 and
        // half at 138 give 16484 - 16384 = 100, a deviation of 10, inside the accepted range.
        const double mean = sum / (w * h), sd = std::sqrt(sq / (w * h) - mean * mean);
        EXPECT_NEAR(mean, 128.0, 1.0) << "channel " << c;  // the overlay blend's neutral value
        EXPECT_GT(sd, 8.0);
        EXPECT_LT(sd, 30.0);
    }
    // Real grain is clumped: neighbours correlate, pixels a few grains apart do not.
    auto correlation = [&](int lag) {
        // Deviations are taken from 128 rather than the measured mean, which the loop above holds
        // to within 1. Dividing by the left pixels' energy alone works as a normaliser because
        // both ends of the lag sample nearly the same pixels. Only green is used, on every second
        // row.
        double sab = 0, saa = 0;
        for (int y = 0; y < h; y += 2)
            for (int x = 0; x + lag < w; ++x) {
                const double a = test::pixelAt(grain, x, y)[1] - 128.0, b = test::pixelAt(grain, x + lag, y)[1] - 128.0;
                sab += a * b;
                saa += a * a;
            }
        return sab / saa;
    };
    EXPECT_GT(correlation(1), 0.3);
    // The absolute value also rejects a strong negative correlation, such as a repeating pattern
    // would give.
    EXPECT_LT(std::fabs(correlation(12)), 0.1);
}

// Runs the generator with an argument vector (no shell) and returns its exit status.
int runGenerator(const std::vector<std::string>& args) {
    const std::string program = (std::filesystem::path(ARDENO_TEST_RESOURCE_DIR) / "ardeno-resgen").string();
    // The pointers borrow from program and args, which outlive the call. posix_spawn wants
    // non-const pointers but does not modify the strings, and the array must end with a null
    // pointer.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawn returns an error number directly, so anything but 0 is a failure. The -1 used
    // here and for a child ended by a signal lies outside the 0 to 255 exit range, so a crash
    // cannot pass for a refusal with status 1.
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::filesystem::path definitions() {
    // Climbs two levels from the fixture folder: /src/tests/fixtures leads to
    // /src/resources/definitions. A trailing slash on the macro would use up one of the two steps.
    return std::filesystem::path(ARDENO_FIXTURE_DIR).parent_path().parent_path() / "resources" / "definitions";
}

std::string bytesOf(const std::filesystem::path& p) {
    // A file that cannot be opened reads as an empty string, so one absent from the second run or
    // the bundle shows up as a mismatch with any non-empty output.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ResourceBundleTest, GeneratorWritesIdenticalBytesOnEveryRun) {
    // One item of each kind, twice on different thread counts, against the bundle the build made.
    const std::string only = "^(TLVN_03|MOOD_07)\\.jpg$|^LKUP|^LEAK-0[12]|^LEKT2-04|^DUST-05|^FRAME-0[19]|^FR180-09|Grain";
    test::TempDirectory first("ardeno-resgen"), second("ardeno-resgen");
    ASSERT_EQ(runGenerator({"--definitions", definitions().string(), "--out", first.path().string(), "--only", only,
                            "--threads", "1"}), 0);
    ASSERT_EQ(runGenerator({"--definitions", definitions().string(), "--out", second.path().string(), "--only", only,
                            "--threads", "3"}), 0);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(first.path())) {
        const auto name = entry.path().filename();
        ++files;
        const std::string bytes = bytesOf(entry.path());
        EXPECT_EQ(bytes, bytesOf(second / name)) << name;
        EXPECT_EQ(bytes, bytesOf(bundle() / name)) << name << " differs from the bundle";
    }
    // The pattern selects two films, two LKUP tables, two leaks, one leak thumbnail, one dust, two
    // frames, one frame thumbnail and the grain. Without this count, a run that wrote nothing
    // would pass, since the loop would compare nothing.
    EXPECT_EQ(files, 12);
}

TEST(ResourceBundleTest, GeneratorRefusesAFilmItCannotBuild) {
    test::TempDirectory defs("ardeno-resgen-defs"), out("ardeno-resgen");
    // The real definitions are copied first and only films.json is replaced, so the refusal is
    // down to that file.
    for (const auto& entry : std::filesystem::directory_iterator(definitions()))
        std::filesystem::copy_file(entry.path(), defs / entry.path().filename());
    // A straight part this steep reaches black before the toe starts.
    std::ofstream(defs / "films.json") << R"({"films": [{"name": "TLVN_01.jpg", "curve": {"contrast": 4, "toe": 0.1}}]})";
    EXPECT_EQ(runGenerator({"--definitions", defs.path().string(), "--out", out.path().string()}), 1);
    // The refusal must come before any output is written, not halfway through a bundle.
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));
    // The temporary stream truncates the earlier films.json and closes at the end of the
    // statement, so the generator reads the complete new text.
    std::ofstream(defs / "films.json") << "{ not json";
    EXPECT_EQ(runGenerator({"--definitions", defs.path().string(), "--out", out.path().string()}), 1);
}

}  // namespace
}  // namespace ardeno

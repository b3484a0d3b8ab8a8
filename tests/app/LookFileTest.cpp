// Look files read and written on the CPU: the .cube and Hald CLUT formats, their interpolation,
// the conversion into the engine's layout and the refusal of every kind of bad file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>

#include "TempDirectory.h"
#include "app/LookFile.h"
#include "platform/ImageCodec.h"
#include "platform/Resources.h"

namespace ardeno {
namespace {

namespace fs = std::filesystem;

// A 2-node cube of f at its corners, red fastest.
std::string cornerCube(const LookFunction& f, const std::string& head = "LUT_3D_SIZE 2\n") {
    // The head has to bring the LUT_3D_SIZE 2 line itself, unless a caller wants a table without
    // one; only the eight entry lines are added here.
    std::string text = head;
    // Blue is the outermost loop, so entry r + 2g + 4b holds f(r, g, b): the second entry is f(1,
    // 0, 0), the fifth f(0, 0, 1).
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) {
                const auto c = f({double(r), double(g), double(b)});
                text += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
            }
    return text;
}

// Gives tables whose correct result is known without calculation, used both as a well-formed cube
// to damage and to compare with the shipped table.
LookColour identity(const LookColour& c) { return c; }

TEST(LookFile, CubeIsInterpolatedTetrahedrallyWithRedFastest) {
    // Red of the output is r*g*b at the corners: tetrahedral gives 0.25 at (0.5, 0.25, 0.75) where
    // trilinear would give 0.09375. Green copies the input's red, blue its green: a file read with
    // blue fastest would swap them.
    const std::string text = cornerCube(
        [](const LookColour& c) {
            return LookColour{c[0] * c[1] * c[2], c[0], c[1]};
        },
        "# made by hand\nTITLE \"Corner\"\nLUT_3D_SIZE 2\n\n");
    // The comment line and the blank lines in the head must be skipped, and the title must lose
    // its quotes, before the entries are reached.
    auto table = parseCube(text, "corner.cube");
    ASSERT_TRUE(table) << table.error();
    EXPECT_EQ(table->title, "Corner");
    EXPECT_EQ(table->size, 2);
    // Ordered by size the coordinates are blue, red, green, so the tetrahedron runs from black
    // through blue and magenta to white. Only white has a non-zero red output, and its weight is
    // the smallest coordinate, 0.25.
    const auto out = table->apply({0.5, 0.25, 0.75});
    EXPECT_NEAR(out[0], 0.25, 1e-6);
    EXPECT_NEAR(out[1], 0.5, 1e-6);
    EXPECT_NEAR(out[2], 0.25, 1e-6);
}

TEST(LookFile, DomainAndOneDimensionalTables) {
    // DOMAIN_MAX 2: the input 0.5 sits a quarter of the way along; outputs are not rescaled.
    auto wide = parseCube(
        "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\nLUT_3D_SIZE 3\n" +
            [] {
                // Each entry is its node index times 0.5. Over the domain 0 to 2 the nodes sit at
                // inputs 0, 1 and 2, so the table halves its input.
                std::string t;
                for (int b = 0; b < 3; ++b)
                    for (int g = 0; g < 3; ++g)
                        for (int r = 0; r < 3; ++r)
                            t += std::to_string(r * 0.5) + " " + std::to_string(g * 0.5) + " " +
                                 std::to_string(b * 0.5) + "\n";
                return t;
            }(),
        "wide.cube");
    ASSERT_TRUE(wide) << wide.error();
    // Input 0.5 falls midway between the nodes at 0 and 1, whose red values are 0 and 0.5, which
    // gives 0.25. A parser that ignored the domain would return 0.5. The green input 1.0 is
    // exactly on the middle node.
    EXPECT_NEAR(wide->apply({0.5, 1.0, 0.0})[0], 0.25, 1e-6);
    EXPECT_NEAR(wide->apply({0.5, 1.0, 0.0})[1], 0.5, 1e-6);

    // A 1D table is one curve per channel, linear between entries.
    auto curve = parseCube("LUT_1D_SIZE 3\n0 0 0\n0.25 0.5 1\n1 1 1\n", "curve.cube");
    ASSERT_TRUE(curve) << curve.error();
    EXPECT_TRUE(curve->oneDimensional);
    // The entries sit at inputs 0, 0.5 and 1. Red 0.25 is midway between 0 and 0.25, green hits
    // the middle entry, and blue 0.75 lies between two entries of 1. Three different curves show
    // that the channels are not mixed up.
    const auto out = curve->apply({0.25, 0.5, 0.75});
    EXPECT_NEAR(out[0], 0.125, 1e-6);
    EXPECT_NEAR(out[1], 0.5, 1e-6);
    EXPECT_NEAR(out[2], 1.0, 1e-6);
}

TEST(LookFile, BadCubesAreRefusedWithTheirReason) {
    const std::string good = cornerCube(identity);
    // The entry lines without their size line, so a case can put its own header in front. The NaN,
    // infinity and domain cases swap only the first entry, which keeps the count at eight and
    // leaves the value as the sole reason to refuse.
    const std::string eight = good.substr(good.find('\n') + 1);
    // Each text should fail for one reason, and that reason must win: the two-value and word cases
    // are also short of entries, yet the bad line has to be reported, not the count. The "too few"
    // case searches from before the final newline, so it cuts exactly the last entry.
    const struct {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        {"absurd size", "LUT_3D_SIZE 100000\n" + eight, "LUT_3D_SIZE 100000 is outside 2 to 129"},
        {"size 1", "LUT_3D_SIZE 1\n0 0 0\n", "is outside 2 to 129"},
        {"size beyond any integer", "LUT_3D_SIZE 99999999999999999999999\n", "needs one whole number"},
        {"too few entries", good.substr(0, good.rfind('\n', good.size() - 2) + 1),
         "has 7 entries where its size needs 8"},
        {"too many entries", good + "0 0 0\n", "more entries than the 8"},
        {"NaN", "LUT_3D_SIZE 2\nnan 0 0\n" + eight.substr(eight.find('\n') + 1), "not a finite number"},
        {"infinity", "LUT_3D_SIZE 2\n0 inf 0\n" + eight.substr(eight.find('\n') + 1), "not a finite number"},
        {"out of the domain", "LUT_3D_SIZE 2\n0 7.5 0\n" + eight.substr(eight.find('\n') + 1),
         "far outside the domain"},
        {"two values", "LUT_3D_SIZE 2\n0 0\n", "needs three numbers"},
        {"a word among values", "LUT_3D_SIZE 2\n0 zero 0\n", "\"zero\" is not a number"},
        {"prose", "Dear reader,\nthis is a letter, not a table.\n", "no LUT_3D_SIZE or LUT_1D_SIZE line"},
        {"empty", "", "no LUT_3D_SIZE"},
        {"entries without size", "0 0 0\n1 1 1\n", "entries before any LUT_3D_SIZE"},
        {"inverted domain", "DOMAIN_MIN 1 1 1\nDOMAIN_MAX 0 0 0\n" + good,
         "DOMAIN_MAX must be above DOMAIN_MIN"},
        {"both kinds", "LUT_1D_SIZE 2\n" + good, "both LUT_1D_SIZE and LUT_3D_SIZE"},
        {"keyword after entries", good + "TITLE \"late\"\n", "a keyword after the table's entries"},
    };
    for (const auto& c : cases) {
        auto table = parseCube(c.text, "bad.cube");
        ASSERT_FALSE(table) << c.what;
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // message begins with the file name.
        EXPECT_EQ(table.error().rfind("bad.cube: ", 0), 0u) << c.what << ": " << table.error();
        EXPECT_NE(table.error().find(c.reason), std::string::npos) << c.what << ": " << table.error();
    }
}

TEST(LookFile, HaldClutIsReadAsATableOfLevelSquaredSteps) {
    // A level-3 Hald (27 x 27, 9 steps) of a non-linear look; its nodes are the look at i / 8.
    const LookFunction look = [](const LookColour& c) {
        return LookColour{c[0] * c[0], 1 - c[1], c[2] * 0.5};
    };
    // Level 3 means 3 * 3 = 9 steps per channel, and 9 * 9 * 9 = 729 colours fill 27 x 27 pixels.
    const Bitmap hald = haldImage(look, 3);
    ASSERT_EQ(hald.width(), 27);
    auto table = haldTable(hald, "look.png");
    ASSERT_TRUE(table) << table.error();
    EXPECT_EQ(table->size, 9);
    // The input is exactly on nodes 3, 5 and 8, so interpolation adds no error and the tolerance
    // of one level only has to cover 8-bit storage.
    const auto out = table->apply({3 / 8.0, 5 / 8.0, 1.0});
    EXPECT_NEAR(out[0], 9 / 64.0, 1 / 255.0);
    EXPECT_NEAR(out[1], 3 / 8.0, 1 / 255.0);
    EXPECT_NEAR(out[2], 0.5, 1 / 255.0);

    // A 26 x 26 image has 676 pixels, which is no cube of a whole number. One pixel would be level
    // 1, but a single step per channel leaves nothing to interpolate between.
    for (auto [w, h, reason] :
         {std::tuple{27, 26, "is square"}, std::tuple{26, 26, "no Hald CLUT of a whole level"},
          std::tuple{1, 1, "no Hald CLUT of a whole level"}}) {
        auto bad = haldTable(Bitmap::rgba(w, h), "odd.png");
        ASSERT_FALSE(bad);
        EXPECT_NE(bad.error().find(reason), std::string::npos) << bad.error();
        EXPECT_EQ(bad.error().rfind("odd.png: ", 0), 0u) << bad.error();
    }
}

TEST(LookFile, FilesAreCheckedBeforeTheyAreRead) {
    test::TempDirectory dir("ardeno-look-files");
    // A sparse file of 3 GiB: refused by its size, without reading (or allocating) it.
    const fs::path huge = dir / "huge.cube";
    { std::ofstream(huge) << "LUT_3D_SIZE 2\n"; }
    // The ll suffix matters: 3 << 30 does not fit in a 32-bit int.
    ASSERT_EQ(::truncate(huge.c_str(), 3ll << 30), 0);
    auto refused = readLookFile(huge);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("huge.cube: "), std::string::npos);
    EXPECT_NE(refused.error().find("larger than any look file"), std::string::npos) << refused.error();

    // The explicit length of 17 keeps the three NUL bytes after the 14 characters of text; built
    // from the literal alone, the string would stop at the first NUL and the file would be plain
    // text.
    const fs::path binary = dir / "binary.cube";
    { std::ofstream(binary, std::ios::binary) << std::string("LUT_3D_SIZE 2\n\0\0\0", 17); }
    auto bin = readLookFile(binary);
    ASSERT_FALSE(bin);
    EXPECT_NE(bin.error().find("binary.cube: binary data"), std::string::npos) << bin.error();

    auto jpeg = readLookFile(fs::path(ARDENO_FIXTURE_DIR) / "golden_photo.jpg");
    ASSERT_FALSE(jpeg);
    EXPECT_NE(jpeg.error().find("golden_photo.jpg: a JPEG is no look file"), std::string::npos);

    auto photoPNG = readLookFile(fs::path(ARDENO_FIXTURE_DIR) / "png_bad_crc.png");
    ASSERT_FALSE(photoPNG);
    // Only the leading file name is pinned here; the reason that follows may be worded freely.
    EXPECT_EQ(photoPNG.error().rfind("png_bad_crc.png: ", 0), 0u) << photoPNG.error();

    auto missing = readLookFile(dir / "none.cube");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "none.cube: no such file");
}

TEST(LookFile, EngineTableOfTheIdentityIsTheShippedIdentity) {
    auto shipped = decodeImageFile(*resourcePath("LKUP.png"));
    ASSERT_TRUE(shipped);
    const Bitmap ours = engineLookupTable(identity);
    // Converted so that both buffers hold four bytes per pixel in the same order and can be
    // compared byte by byte.
    const Bitmap theirs = shipped->bitmap().toRGBA();
    ASSERT_EQ(ours.width(), theirs.width());
    int worst = 0;
    for (std::size_t i = 0; i < ours.byteCount(); ++i)
        worst = std::max(worst, std::abs(int(ours.data()[i]) - int(theirs.data()[i])));
    // One level of difference is allowed for rounding.
    EXPECT_LE(worst, 1);
}

TEST(LookFile, EngineTableFollowsASmoothLookClosely) {
    // A contrast curve with a colour cross-over, as film looks have: through the engine's layout
    // every colour stays within a few levels of the look.
    const LookFunction look = [](const LookColour& c) {
        auto s = [](double x) { return x * x * (3 - 2 * x); };
        // All three outputs stay within 0 to 1: red spans 0.05 to 0.95, and blue reaches at most
        // 0.8 + 0.2. The square root is steepest near black, where a table with finite steps has
        // the most trouble following it.
        return LookColour{s(c[0]) * 0.9 + 0.05, s(c[1]), std::sqrt(c[2]) * 0.8 + c[0] * 0.2};
    };
    const Bitmap table = engineLookupTable(look);
    double worst = 0, sum = 0;
    int n = 0;
    // The uneven strides sample 52 * 37 * 86 colours, about 165,000, instead of all 16.7 million.
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 7)
            for (int b = 0; b < 256; b += 3) {
                const LookColour in{r / 255.0, g / 255.0, b / 255.0};
                const auto want = look(in), got = engineLookup(table, in);
                for (int k = 0; k < 3; ++k) {
                    // Only the engine's result needs clamping, since the look never leaves the
                    // range. The error is counted in 8-bit levels.
                    const double e = std::fabs(want[k] - std::clamp(got[k], 0.0, 1.0)) * 255;
                    worst = std::max(worst, e);
                    sum += e;
                    ++n;
                }
            }
    // n counts channels, not colours, so this is the mean error per channel; the limit below holds
    // for the single worst one.
    EXPECT_LT(sum / n, 0.6);
    EXPECT_LT(worst, 3.0);
}

TEST(LookFile, WrittenCubeAndHaldReadBackAsTheLook) {
    const LookFunction look = [](const LookColour& c) { return LookColour{c[1], c[2] * c[2], 1 - c[0]}; };
    // A quote or line break inside the title would break the quoted, one-line TITLE entry, so both
    // must be gone after the round trip.
    auto cube = parseCube(cubeText(look, 5, "Swap \"quoted\"\n"), "out.cube");
    ASSERT_TRUE(cube) << cube.error();
    EXPECT_EQ(cube->title, "Swap quoted");
    EXPECT_EQ(cube->size, 5);
    auto hald = haldTable(haldImage(look, 4), "out.png");
    ASSERT_TRUE(hald);
    // Every coordinate is a multiple of 0.25 and so a node of the 5-step table. Even the squared
    // channel reads back exactly, apart from the decimals lost in the text.
    for (const LookColour in : {LookColour{0, 0.25, 1}, LookColour{0.5, 0.75, 0.25}, LookColour{1, 1, 0}}) {
        const auto want = look(in), fromCube = cube->apply(in);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(fromCube[k], want[k], 1e-6);
    }
    // Level 4 has 16 steps, so these are nodes 5, 10 and 15. The expected outputs, 10/15 and 1,
    // are the whole levels 170 and 255, which is why half a level is tolerance enough.
    const auto fromHald = hald->apply({5 / 15.0, 10 / 15.0, 1.0});
    EXPECT_NEAR(fromHald[0], 10 / 15.0, 0.5 / 255);
    EXPECT_NEAR(fromHald[1], 1.0, 0.5 / 255);
    EXPECT_NEAR(fromHald[2], 10 / 15.0, 0.5 / 255);
}

}  // namespace
}  // namespace ardeno

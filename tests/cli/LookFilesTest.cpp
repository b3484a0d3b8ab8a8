// Looks as files through the command line: rendering with a .cube or Hald CLUT matches ffmpeg's
// lut3d and haldclut (tetrahedral) on a real photo; a catalogue film exported and applied by ffmpeg
// matches our render of it; imported looks are kept, listed, rendered by name and removed; bad
// files are refused by name and reason with nothing written.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "TempDirectory.h"
#include "platform/ImageCodec.h"

namespace ardeno {
namespace {

namespace fs = std::filesystem;

// The defaults stand only until shell() fills both in; a test passes out on to its assertions so
// that a failure shows what the program printed.
struct Outcome {
    int status = -1;
    std::string out;  // standard output and error together
};

// Runs the command through popen, which hands it to a shell, so callers must quote paths
// themselves. The appended 2>&1 binds to the last command of a && chain: in what cli() builds,
// that is the program and not the cd before it.
Outcome shell(const std::string& command) {
    Outcome result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    std::array<char, 4096> buffer{};
    // The pipe is read to its end before pclose waits for the child. Waiting first could hang,
    // since a child that fills the pipe blocks until somebody reads.
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        result.out.append(buffer.data(), n);
    result.status = WEXITSTATUS(::pclose(pipe));
    return result;
}

// "command -v" exits with 0 only when the shell can find the name, so ffmpeg itself is not
// started. Tests that need it as a reference skip instead of failing.
bool haveFFmpeg() { return shell("command -v ffmpeg").status == 0; }

// How far two pictures lie apart: the average difference, and the level that at least 99 of 100
// samples stay within. The mean shows an overall shift, p99 a wider error that the mean would
// hide.
struct Difference {
    double mean = 0;
    double p99 = 0;
};

// Per channel, in 8-bit levels, over every pixel.
Difference compare(const fs::path& a, const fs::path& b) {
    auto x = decodeImageFile(a), y = decodeImageFile(b);
    EXPECT_TRUE(x) << a;
    EXPECT_TRUE(y) << b;
    // The huge result makes a caller's upper-bound checks fail as well, and stops the code below
    // from using a picture that did not decode. A caller checking for a minimum difference would
    // pass on it, but the expectations above have already failed the test.
    if (!x || !y) return {1e9, 1e9};
    // Both are brought to four bytes a pixel, which the width * 4 loop and the alpha test below
    // rely on whatever layout the decoder produced.
    const Bitmap p = x->bitmap().toRGBA(), q = y->bitmap().toRGBA();
    EXPECT_EQ(p.width(), q.width());
    EXPECT_EQ(p.height(), q.height());
    if (p.width() != q.width() || p.height() != q.height()) return {1e9, 1e9};
    // One counter for each possible difference of two 8-bit values, 0 to 255, so d is always a
    // valid index.
    std::vector<int> histogram(256);
    double sum = 0;
    std::size_t n = 0;
    for (int row = 0; row < p.height(); ++row)
        for (int i = 0; i < p.width() * 4; ++i) {
            // Every fourth byte is alpha; counting it would pull the mean down with samples that
            // say nothing about colour.
            if (i % 4 == 3) continue;
            const int d = std::abs(int(p.row(row)[i]) - int(q.row(row)[i]));
            ++histogram[d];
            sum += d;
            ++n;
        }
    Difference out{sum / n, 0};
    std::size_t seen = 0;
    // Walks up from the smallest difference until 99% of the samples are covered. With 1000
    // samples, 985 at 0, 10 at 3 and 5 at 9, the count is 985 at level 0 and 995 at level 3, which
    // passes 990, so p99 is 3.
    for (int d = 0; d < 256; ++d) {
        seen += histogram[d];
        if (seen >= n * 0.99) {
            out.p99 = d;
            break;
        }
    }
    return out;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own dir_ and no
// imported looks. Helpers that return a value use EXPECT, because ASSERT returns without one and
// compiles only in void functions.
class LookFiles : public ::testing::Test {
protected:
    // Every run has the same private data folder, so looks imported by one process are seen by the next.
    Outcome cli(const std::string& arguments) {
        // The cd makes relative names in the arguments, such as "-o byname.png", land in dir_,
        // where the tests look for them. The variables are set for this one command and leave the
        // test process's environment alone.
        return shell("cd '" + dir_.path().string() + "' && XDG_CONFIG_HOME='" + (dir_ / "config").string() +
                     "' XDG_DATA_HOME='" + (dir_ / "data").string() + "' ARDENO_LIBRARY_DIR='" +
                     (dir_ / "Pictures").string() + "' " + ARDENO_CLI + " " + arguments);
    }
    fs::path looksFolder() const { return dir_ / "data" / "ardeno-film" / "looks"; }
    std::vector<std::string> looksOnDisk() const {
        std::vector<std::string> names;
        std::error_code ec;
        // With an error code the iterator does not throw on a missing folder but comes out empty,
        // so the list is also empty before a first import has made the folder. Directory order is
        // unspecified, hence the sort before names are compared.
        for (const auto& entry : fs::directory_iterator(looksFolder(), ec))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The real photo, smaller (quick on software GL) and lossless, so both sides read the same pixels.
    fs::path photo() {
        const fs::path png = dir_ / "photo.png";
        // Made once per test and reused by later calls, since dir_ lasts as long as the test.
        if (!fs::exists(png)) {
            auto image = decodeImageFile(fs::path(ARDENO_FIXTURE_DIR) / "fujifilm_f40fd.jpg");
            EXPECT_TRUE(image);
            auto bytes = encodePNG(scaledHalfTwice(image->bitmap()));
            EXPECT_TRUE(bytes && writeFileAtomically(png, *bytes));
        }
        return png;
    }
    // A creative look as grading tools write them: a 33-node cube with an S curve, a teal-orange
    // split and a cross-over, values slightly past 0..1 as real files have.
    fs::path tealOrangeCube() {
        // The name holds a space on purpose of the checks that use it: it must survive shell
        // quoting, ffmpeg's filter syntax and the import, which names the look after it.
        const fs::path cube = dir_ / "Teal Orange.cube";
        std::ofstream f(cube);
        f << "# graded by hand\nTITLE \"Teal Orange\"\nLUT_3D_SIZE 33\nDOMAIN_MIN 0.0 0.0 0.0\nDOMAIN_MAX "
             "1.0 1.0 1.0\n";
        char line[96];
        for (int b = 0; b < 33; ++b)
            for (int g = 0; g < 33; ++g)
                for (int r = 0; r < 33; ++r) {
                    // 33 nodes span 32 steps, so index 32 gives exactly 1.0. Red runs fastest and
                    // blue slowest, the order in which a .cube table is read; swapping the loops
                    // would exchange the channels.
                    const double R = r / 32.0, G = g / 32.0, B = b / 32.0;
                    const double luma = 0.3 * R + 0.59 * G + 0.11 * B;
                    // The curve keeps 0, 0.5 and 1 in place, darkens below the middle and
                    // brightens above it: 0.25 becomes about 0.184.
                    auto s = [](double x) { return x + 0.35 * x * (1 - x) * (2 * x - 1) * 2; };
                    const double shadow = 1 - luma;
                    // Black comes out as (-0.004, 0.02, 0.125) and white as (1.056, 0.97, 0.885),
                    // so red leaves 0..1 at both ends and the comparison with ffmpeg covers
                    // out-of-range entries too.
                    std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n",
                                  s(R) * 0.92 + 0.08 * luma + 0.06 * luma - 0.004,
                                  s(G) * 0.95 + 0.03 * shadow * G + 0.02,
                                  s(B) * 0.85 + 0.12 * shadow + 0.03 * R + 0.005);
                    f << line;
                }
        return cube;
    }

    static Bitmap scaledHalfTwice(const Bitmap& in) {
        // A box filter to a quarter of each side: 824 x 618 from the 3296 x 2472 photo.
        const Bitmap rgba = in.toRGBA();
        // Whole division drops up to three columns or rows at the right and bottom, so the 4 x 4
        // blocks read below stay inside the source.
        const int w = rgba.width() / 4, h = rgba.height() / 4;
        Bitmap out = Bitmap::rgba(w, h);
        std::uint8_t* o = out.mutableData();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) {
                    int sum = 0;
                    for (int dy = 0; dy < 4; ++dy)
                        for (int dx = 0; dx < 4; ++dx) sum += rgba.row(y * 4 + dy)[(x * 4 + dx) * 4 + c];
                    // Adding 8 before dividing by 16 rounds to the nearest level: a sum of 1000
                    // (62.5) gives 63. The largest sum, 16 * 255, still gives 255.
                    o[(std::size_t(y) * w + x) * 4 + c] = static_cast<std::uint8_t>((sum + 8) / 16);
                }
        return out;
    }

    test::TempDirectory dir_{"ardeno-look-cli"};
};

TEST_F(LookFiles, RenderWithACubeOrHaldMatchesFFmpeg) {
    if (!haveFFmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const fs::path in = photo(), cube = tealOrangeCube();
    // The same look as a Hald CLUT of level 8, made by ffmpeg itself from its identity.
    const Outcome hald =
        shell("ffmpeg -v error -f lavfi -i haldclutsrc=8 -frames:v 1 -vf \"lut3d=file='" + cube.string() +
              "':interp=tetrahedral\" -pix_fmt rgb24 -y '" + (dir_ / "look.png").string() + "'");
    ASSERT_EQ(hald.status, 0) << hald.out;
    // Each filter text follows the photo's own -i in the ffmpeg command. The Hald case brings a
    // second -i, so the photo is [0] and the CLUT [1]. The inner single quotes are for ffmpeg's
    // filter parser and carry the space in the cube's name.
    const struct {
        const char* what;
        fs::path look;
        std::string ffmpegFilter;
    } cases[] = {
        {"cube", cube, "-vf \"lut3d=file='" + cube.string() + "':interp=tetrahedral\""},
        {"hald", dir_ / "look.png",
         "-i '" + (dir_ / "look.png").string() + "' -filter_complex \"[0][1]haldclut=interp=tetrahedral\""},
    };
    for (const auto& c : cases) {
        const fs::path ours = dir_ / (std::string("ours-") + c.what + ".png"),
                       theirs = dir_ / (std::string("theirs-") + c.what + ".png");
        const Outcome rendered =
            cli("render --look '" + c.look.string() + "' -o '" + ours.string() + "' '" + in.string() + "'");
        ASSERT_EQ(rendered.status, 0) << c.what << ": " << rendered.out;
        const Outcome reference = shell("ffmpeg -v error -i '" + in.string() + "' " + c.ffmpegFilter +
                                        " -pix_fmt rgb24 -y '" + theirs.string() + "'");
        ASSERT_EQ(reference.status, 0) << reference.out;
        const Difference d = compare(ours, theirs);
        // The bounds leave room for rounding and for differences between two separate
        // implementations, while a look applied with swapped channels or not at all should land
        // well beyond them.
        EXPECT_LE(d.mean, 1.5) << c.what;
        EXPECT_LE(d.p99, 6) << c.what;
        std::printf("%s: mean %.3f, p99 %.0f levels from ffmpeg\n", c.what, d.mean, d.p99);
    }
}

TEST_F(LookFiles, ExportedFilmAppliedByFFmpegMatchesOurRenderAndImportsBack) {
    if (!haveFFmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const fs::path in = photo();
    // One film at strength 10 and one at 6. The tag, such as "MOOD_07-6", names the exported file
    // and later the imported look, so the second pass does not clash with the first.
    for (const auto& [film, strength] : {std::pair{"TLVN_03", 10}, std::pair{"MOOD_07", 6}}) {
        const std::string tag = std::string(film) + "-" + std::to_string(strength);
        const fs::path cube = dir_ / (tag + ".cube"), ours = dir_ / (tag + "-ours.png"),
                       theirs = dir_ / (tag + "-ffmpeg.png"), back = dir_ / (tag + "-back.png");
        const Outcome exported = cli(std::string("looks export ") + film + " --format cube --strength " +
                                     std::to_string(strength) + " -o '" + cube.string() + "'");
        ASSERT_EQ(exported.status, 0) << exported.out;
        std::ifstream text(cube);
        std::string first, second;
        std::getline(text, first);
        std::getline(text, second);
        // rfind with position 0 can match only at the start, so this tests that the line begins
        // with the title. The size on the next line is what the export uses when no --size is
        // given.
        EXPECT_EQ(first.rfind(std::string("TITLE \"") + film, 0), 0u) << first;
        EXPECT_EQ(second, "LUT_3D_SIZE 33");

        ASSERT_EQ(cli(std::string("render --film ") + film + " --strength " + std::to_string(strength) +
                      " -o '" + ours.string() + "' '" + in.string() + "'")
                      .status,
                  0);
        const Outcome reference =
            shell("ffmpeg -v error -i '" + in.string() + "' -vf \"lut3d=file='" + cube.string() +
                  "':interp=tetrahedral\" -pix_fmt rgb24 -y '" + theirs.string() + "'");
        ASSERT_EQ(reference.status, 0) << reference.out;
        const Difference d = compare(ours, theirs);
        EXPECT_LE(d.mean, 1.0) << tag;
        EXPECT_LE(d.p99, 4) << tag;
        std::printf("%s exported, applied by ffmpeg: mean %.3f, p99 %.0f levels from our render\n",
                    tag.c_str(), d.mean, d.p99);

        // Imported again, the look renders as the film did.
        const Outcome imported = cli("looks import '" + cube.string() + "'");
        ASSERT_EQ(imported.status, 0) << imported.out;
        // No --strength is passed: the export already worked it into the table. The result is
        // compared with our own render of the film, not with ffmpeg's.
        ASSERT_EQ(cli("render --film '" + tag + "' -o '" + back.string() + "' '" + in.string() + "'").status,
                  0);
        const Difference round = compare(ours, back);
        EXPECT_LE(round.mean, 1.0) << tag;
        EXPECT_LE(round.p99, 4) << tag;
    }
}

TEST_F(LookFiles, ImportedLooksAreKeptListedRenderedByNameAndRemoved) {
    const fs::path cube = tealOrangeCube();
    const Outcome imported = cli("looks import '" + cube.string() + "'");
    ASSERT_EQ(imported.status, 0) << imported.out;
    EXPECT_NE(imported.out.find("Teal Orange"), std::string::npos);
    EXPECT_EQ(looksOnDisk(), std::vector<std::string>{"Teal Orange.look.png"});

    // Each run is a new process: the look is there, marked, and renders by name.
    const Outcome films = cli("films");
    EXPECT_NE(films.out.find("Teal Orange"), std::string::npos) << films.out;
    EXPECT_NE(films.out.find("(imported look)"), std::string::npos) << films.out;
    EXPECT_NE(films.out.find("TLVN_01"), std::string::npos);
    EXPECT_NE(cli("films --json").out.find("\"imported\": true"), std::string::npos);
    const fs::path in = fs::path(ARDENO_FIXTURE_DIR) / "golden_photo.jpg";
    const Outcome byName = cli("render --film 'Teal Orange' -o byname.png '" + in.string() + "'");
    ASSERT_EQ(byName.status, 0) << byName.out;
    const Outcome byFile = cli("render --look '" + cube.string() + "' -o byfile.png '" + in.string() + "'");
    ASSERT_EQ(byFile.status, 0) << byFile.out;
    const Difference same = compare(dir_ / "byname.png", dir_ / "byfile.png");
    // A p99 of 0 means at least 99% of the samples are identical whether the look comes from the
    // stored PNG or straight from the cube.
    EXPECT_EQ(same.p99, 0);
    // The look changes the photo (the check above is not of two unchanged copies).
    ASSERT_EQ(cli("render -o plain.png '" + in.string() + "'").status, 0);
    EXPECT_GT(compare(dir_ / "plain.png", dir_ / "byname.png").mean, 2);

    // A clash is refused and the look kept; --name gives the second one a name of its own.
    const fs::path before = looksFolder() / "Teal Orange.look.png";
    // Taken before the refused import, so an unchanged time afterwards shows that the stored look
    // was not rewritten.
    const auto stamp = fs::last_write_time(before);
    const Outcome clash = cli("looks import '" + cube.string() + "'");
    EXPECT_NE(clash.status, 0);
    EXPECT_NE(clash.out.find("Teal Orange.cube: a look named \"Teal Orange\" already exists"),
              std::string::npos)
        << clash.out;
    EXPECT_EQ(fs::last_write_time(before), stamp);
    EXPECT_NE(cli("looks import --name 'Teal Orange' '" + cube.string() + "'").status, 0);
    // The same cube is accepted under another name: what clashes is the name, not the content.
    ASSERT_EQ(cli("looks import --name Second '" + cube.string() + "'").status, 0);
    // The extra parentheses keep the comma between the two names from splitting the macro's
    // arguments.
    EXPECT_EQ(looksOnDisk(), (std::vector<std::string>{"Second.look.png", "Teal Orange.look.png"}));

    // Exported again in both formats, at a strength.
    ASSERT_EQ(cli("looks export 'Teal Orange' --format hald --level 4 -o small.png").status, 0);
    auto hald = decodeImageFile(dir_ / "small.png");
    ASSERT_TRUE(hald);
    // A Hald CLUT of level n is n * n * n pixels on a side, so level 4 gives 64.
    EXPECT_EQ(hald->bitmap().width(), 64);
    ASSERT_EQ(cli("looks export Second --format cube --size 9 --strength 5 -o half.cube").status, 0);
    EXPECT_NE(cli("looks export Second --format cube -o half.cube").status, 0)
        << "an existing file is not replaced";

    ASSERT_EQ(cli("looks remove Second").status, 0);
    ASSERT_EQ(cli("looks remove 'Teal Orange'").status, 0);
    EXPECT_TRUE(looksOnDisk().empty());
    const Outcome gone = cli("render --film 'Teal Orange' -o gone.png '" + in.string() + "'");
    EXPECT_NE(gone.status, 0);
    EXPECT_NE(gone.out.find("unknown film"), std::string::npos) << gone.out;
    EXPECT_NE(cli("looks remove 'Teal Orange'").status, 0);
}

TEST_F(LookFiles, BadFilesAreRefusedByNameAndNothingIsWritten) {
    const fs::path good = tealOrangeCube();
    // Writes a small input and returns its path, so the table below can create its files while it
    // is being built. The temporary stream is closed at the end of its statement, before the path
    // is used.
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return dir_ / name;
    };
    std::string nan = "LUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i) nan += i == 5 ? "0 nan 0\n" : "0 0 0\n";
    // 60 is not the cube of a whole number (3 gives 27, 4 gives 64), so the picture is a valid PNG
    // but fits no Hald level.
    auto notHald = encodePNG(Bitmap::rgba(60, 60));
    ASSERT_TRUE(notHald && writeFileAtomically(dir_ / "square60.png", *notHald));
    const struct {
        fs::path file;
        const char* reason;
    } cases[] = {
        {write("absurd.cube", "LUT_3D_SIZE 100000\n0 0 0\n"),
         "absurd.cube: line 1: LUT_3D_SIZE 100000 is outside 2 to 129"},
        {write("short.cube", "LUT_3D_SIZE 2\n0 0 0\n1 1 1\n"),
         "short.cube: the table has 2 entries where its size needs 8"},
        {write("nan.cube", nan), "nan.cube: line 7: a value that is not a finite number"},
        {write("letter.cube", "Dear reader,\nno table here.\n"),
         "letter.cube: no LUT_3D_SIZE or LUT_1D_SIZE line"},
        {dir_ / "square60.png", "square60.png: 60 x 60 is no Hald CLUT of a whole level"},
    };
    for (const auto& c : cases) {
        const Outcome rendered = cli("render --look '" + c.file.string() + "' -o out.png '" +
                                     (fs::path(ARDENO_FIXTURE_DIR) / "golden_photo.jpg").string() + "'");
        EXPECT_EQ(rendered.status, 1) << rendered.out;
        EXPECT_NE(rendered.out.find(c.reason), std::string::npos) << rendered.out;
        EXPECT_FALSE(fs::exists(dir_ / "out.png"));
        // With a good file in the same import, the bad one stops the whole import.
        const Outcome imported = cli("looks import '" + good.string() + "' '" + c.file.string() + "'");
        EXPECT_EQ(imported.status, 1) << imported.out;
        EXPECT_NE(imported.out.find(c.reason), std::string::npos) << imported.out;
        EXPECT_TRUE(looksOnDisk().empty()) << c.file;
    }
    // Unsafe names never become paths: a name from a file is made safe, a given one refused.
    const fs::path odd = dir_ / "..look.cube";
    // The copy still carries the title "Teal Orange", yet the look is expected as "_look": the
    // name comes from the file, not from the TITLE line.
    fs::copy_file(good, odd);
    const Outcome dots = cli("looks import '" + odd.string() + "'");
    ASSERT_EQ(dots.status, 0) << dots.out;
    EXPECT_EQ(looksOnDisk(), std::vector<std::string>{"_look.look.png"});
    for (const char* name : {"../escape", "a/b", ".hidden", ""}) {
        // The cube itself is one that imports, so the name is the only thing left to refuse.
        const Outcome refused =
            cli("looks import --name '" + std::string(name) + "' '" + good.string() + "'");
        EXPECT_EQ(refused.status, 1) << name;
        EXPECT_NE(refused.out.find("cannot be used"), std::string::npos) << refused.out;
    }
    EXPECT_EQ(looksOnDisk(), std::vector<std::string>{"_look.look.png"});
    // From the looks folder, "../escape" would end up one level higher, where looksOnDisk() does
    // not look, so that place is checked separately.
    EXPECT_FALSE(fs::exists(dir_ / "data" / "ardeno-film" / "escape.look.png"));
}

}  // namespace
}  // namespace ardeno

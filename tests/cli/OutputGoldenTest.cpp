// The command line's output pixel for pixel: a table of edit combinations rendered from two small
// photos (one stored upright, one stored turned with an orientation tag), each output hashed and
// compared with the hash recorded when the table was made. Any change to what the pipeline draws
// shows up here; a deliberate change re-records the table (ARDENO_PRINT_GOLDENS=1 prints it).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "TempDirectory.h"
#include "platform/ImageCodec.h"

namespace ardeno {
namespace {

namespace fs = std::filesystem;

// Runs the command line program through a shell once per table row, decodes the PNG it wrote, and
// checks the picture's size and pixel hash against the row. The photo and the edit options come
// from the row, and the program's printed text is used just to explain a failed run. In print mode
// the rows are written out in source form with fresh hashes, and differences do not fail the test.
struct Golden {
    const char* name;
    const char* photo;
    const char* arguments;
    const char* hash;  // width x height : FNV-1a of the RGBA rows
};

// The print mode tells the two photos apart by comparing pointers, so rows must name these
// constants rather than repeat the file name as a literal.
constexpr const char* kUp = "golden_photo.jpg";
constexpr const char* kTagged = "golden_photo_tagged6.jpg";

// The name is also the output's file name, so it must be unique and fit inside single quotes. A
// crop's third number is a fraction of the short side after rotation: 0.5 of 80 gives 40x40, and
// 0.7 of the turned 80x120 gives 56x56.
const Golden kGoldens[] = {
    {"plain", kUp, "", "120x80:b874196209b5c3bd"},
    {"film", kUp, "--film TLVN_03", "120x80:8d90dbed030141c3"},
    {"film-strength", kUp, "--film TLVN_07 --strength 4", "120x80:a29ad6fd0fce32fb"},
    {"mood-film", kUp, "--film MOOD_02 --strength 6", "120x80:e93b54877c72ad38"},
    {"exposure", kUp, "--exposure 0.3", "120x80:bc247fa2e9db7d0a"},
    {"brightness", kUp, "--brightness -0.2", "120x80:be1d7daadc884a43"},
    {"contrast", kUp, "--contrast 0.4", "120x80:0a382ff99f7f04f2"},
    {"saturation", kUp, "--saturation -0.6", "120x80:02d31715b648ea08"},
    {"vignette", kUp, "--vignette 0.7", "120x80:6fe9752aa7d4cd4c"},
    {"sharpen", kUp, "--sharpen 0.4", "120x80:b24767341445a36a"},
    {"temperature", kUp, "--temperature 7500", "120x80:8fc46a78859d5220"},
    {"highlights", kUp, "--highlights 1", "120x80:ec5002f1da5029b8"},
    {"shadows", kUp, "--shadows 0.5", "120x80:3daaebb57a14a6b0"},
    {"grain", kUp, "--grain 6", "120x80:83d9c6ee377dbaa3"},
    {"leak", kUp, "--leak 3", "120x80:1604598d21627a4b"},
    {"leak2-weak", kUp, "--overlay-strength 6 --leak2 5", "120x80:9324a59f33dd538f"},
    {"dust", kUp, "--dust 2", "120x80:607b3c7baa0fe564"},
    {"frame", kUp, "--frame 4", "120x80:97cc4012dc6f7e50"},
    {"rotate90", kUp, "--rotate 90", "80x120:2d7c54d60bf97b05"},
    {"rotate270-flip-h", kUp, "--rotate 270 --flip-h", "80x120:4c0883225d2b9485"},
    {"flip-v", kUp, "--flip-v", "120x80:37403e4daad034c1"},
    {"crop", kUp, "--crop 0.1,0.2,0.5", "40x40:c9ecb93da7c49e02"},
    {"mood", kUp, "--mood", "2048x1365:0b0481a5f0288ebf"},
    {"mood-tools-film", kUp, "--exposure 0.1 --mood --film TLVN_02 --strength 8",
     "2048x1365:dd49a2087338095e"},
    {"combined", kUp, "--rotate 90 --crop 0.2,0.1,0.7 --contrast 0.2 --leak 7 --film TLVN_05 --strength 7",
     "56x56:6ff8f46488ab4bc0"},
    {"tagged-plain", kTagged, "", "120x80:6edff27c3028dd5e"},
    {"tagged-film", kTagged, "--film TLVN_03 --strength 5", "120x80:723b74e7cdadd48e"},
    {"tagged-crop-frame", kTagged, "--crop 0.0,0.3,0.6 --frame 2 --temperature 4000",
     "48x48:b912a8546d4a37d0"},
    {"tagged-rotate-grain", kTagged, "--rotate 180 --grain 4 --vignette 0.3", "120x80:48862263c0a79859"},
};

// A file that cannot be decoded yields a message instead of a hash. It matches no recorded entry,
// so the row fails and the message shows why.
std::string pixelHash(const fs::path& png) {
    auto image = decodeImageFile(png);
    if (!image) return "undecodable: " + image.error();
    const Bitmap rgba = image->bitmap().toRGBA();
    // The recorded hashes depend on this start value and on the multiplier below; changing either
    // invalidates the whole table. The unsigned product wraps at 64 bits, as intended.
    std::uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < rgba.height(); ++y) {
        const std::uint8_t* row = rgba.row(y);
        // Reads exactly four bytes per pixel through the row pointer, so padding between rows
        // could not affect the hash.
        for (int i = 0; i < rgba.width() * 4; ++i) h = (h ^ row[i]) * 1099511628211ull;
    }
    char text[64];
    // The size is not hashed, so it goes in front: 80x120 and 120x80 differ even if their bytes
    // run the same.
    std::snprintf(text, sizeof text, "%dx%d:%016llx", rgba.width(), rgba.height(),
                  static_cast<unsigned long long>(h));
    return text;
}

// Appends standard output and error together to output and returns the exit status. The static
// directory is made on the first call and shared by the later ones.
int runProgram(const std::string& arguments, std::string& output) {
    static const test::TempDirectory home("ardeno-golden-home");
    // Assignments in front of a command apply to that command alone, so the test's own environment
    // stays as it was.
    const std::string env = "XDG_CONFIG_HOME='" + (home / "config").string() + "' XDG_DATA_HOME='" +
                            (home / "data").string() + "' ARDENO_LIBRARY_DIR='" +
                            (home / "Pictures").string() + "' ";
    FILE* pipe = ::popen((env + ARDENO_CLI + " " + arguments + " 2>&1").c_str(), "r");
    // Reads until the end of the stream before closing; a program with more to say than the pipe
    // holds would otherwise block.
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
    return WEXITSTATUS(::pclose(pipe));
}

TEST(CommandLineOutput, EveryEditCombinationDrawsTheRecordedPixels) {
    test::TempDirectory dir("ardeno-golden");
    // Being set is enough: an empty value or 0 also turns printing on.
    const bool print = std::getenv("ARDENO_PRINT_GOLDENS") != nullptr;
    for (const Golden& golden : kGoldens) {
        SCOPED_TRACE(golden.name);
        const fs::path out = dir / (std::string(golden.name) + ".png");
        std::string output;
        // The arguments go in unquoted so that the shell splits them into separate options, while
        // both paths are quoted.
        const int status = runProgram(std::string("render ") + golden.arguments + " -o '" + out.string() +
                                          "' '" + ARDENO_FIXTURE_DIR + "/" + golden.photo + "'",
                                      output);
        // A failed run ends the whole test, since there may be no picture to hash. A differing
        // hash below is only recorded, so one run lists every changed row.
        ASSERT_EQ(status, 0) << output;
        const std::string hash = pixelHash(out);
        if (print)
            std::printf("    {\"%s\", %s, \"%s\", \"%s\"},\n", golden.name,
                        golden.photo == kUp ? "kUp" : "kTagged", golden.arguments, hash.c_str());
        if (hash != golden.hash && !print) {
            // Copied out of the test's own directory under the row's name, so the picture can be
            // looked at afterwards; a later failure of the same row replaces it.
            const fs::path kept =
                fs::temp_directory_path() / ("ardeno-golden-" + std::string(golden.name) + ".png");
            fs::copy_file(out, kept, fs::copy_options::overwrite_existing);
            ADD_FAILURE() << "got " << hash << ", recorded " << golden.hash << "; output kept at " << kept;
        }
    }
}

}  // namespace
}  // namespace ardeno

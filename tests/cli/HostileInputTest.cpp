// The command line as a hostile user or a crowded machine meets it: thin, damaged, transparent and
// non-photo inputs, odd file names, a library folder that is not there yet, two programs writing
// one name, and a program killed in the middle of a save.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "TempDirectory.h"
#include "platform/ImageCodec.h"

namespace ardeno {
namespace {

namespace fs = std::filesystem;

// A status of -1 means that the program could not be started or did not exit by itself; run() sets
// it apart from the real exit codes.
struct Outcome {
    int status = -1;
    std::string out;  // standard output and error together
};

// The program's environment: settings, Documents and library folders of the test's own.
std::vector<std::string> environmentFor(const fs::path& home, const fs::path& library) {
    // Copies the test's own environment without the three folder variables, then appends new
    // values for them. Appending alone would leave two entries of one name, and getenv commonly
    // returns the first, which would be the user's.
    std::vector<std::string> env;
    gchar** e = g_get_environ();
    for (gchar** it = e; it && *it; ++it) {
        const std::string entry = *it;
        // The equals sign is part of each prefix, so a variable whose name merely begins the same
        // way is kept.
        if (!entry.starts_with("XDG_CONFIG_HOME=") && !entry.starts_with("XDG_DATA_HOME=") &&
            !entry.starts_with("ARDENO_LIBRARY_DIR="))
            env.push_back(entry);
    }
    // g_get_environ returns a copy that the caller owns. It can go now because each entry has been
    // copied into a std::string.
    g_strfreev(e);
    env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    env.push_back("XDG_DATA_HOME=" + (home / "data").string());
    env.push_back("ARDENO_LIBRARY_DIR=" + library.string());
    return env;
}

// Builds the array form that the spawn calls expect. The pointers lead into the strings
// themselves, so the vector must outlive the result and must not be changed while it is in use;
// the reference is not const because the calls want writable char pointers.
std::vector<gchar*> pointersTo(std::vector<std::string>& strings) {
    std::vector<gchar*> pointers;
    for (auto& s : strings) pointers.push_back(s.data());
    // The null pointer marks the end of the array; no length is passed along with it.
    pointers.push_back(nullptr);
    return pointers;
}

class HostileInput : public ::testing::Test {
protected:
    // Runs the program with an argument vector (no shell: names reach it byte for byte), bounded
    // in time so a hang fails the test instead of stalling the suite.
    Outcome run(std::vector<std::string> arguments, const fs::path& library = {}) {
        // timeout passes on the program's own exit code, and returns 124 when the 120 seconds run
        // out. No test expects 124, so a hang shows as a wrong status.
        std::vector<std::string> argv = {"timeout", "120", ARDENO_CLI};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // An empty library path means the default folder inside dir_; a test passes its own path
        // to try a folder that is missing or blocked.
        std::vector<std::string> env =
            environmentFor(dir_ / "home", library.empty() ? dir_ / "library" : library);
        // From here on argv and env must stay as they are, because the two arrays point into their
        // strings.
        auto argp = pointersTo(argv), envp = pointersTo(env);
        gchar *out = nullptr, *err = nullptr;
        gint status = 0;
        Outcome result;
        // G_SPAWN_SEARCH_PATH lets timeout be found through PATH. The call waits for the end and
        // collects both streams; if it cannot start the program, the untouched result goes back
        // with status -1 and no text.
        if (!g_spawn_sync(nullptr, argp.data(), envp.data(), G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                          &err, &status, nullptr))
            return result;
        // Standard output comes first and errors after it, whatever order they were written in.
        // Tests may look for fragments or count lines, but cannot rely on the order of messages
        // across the two streams.
        result.out = std::string(out ? out : "") + (err ? err : "");
        g_free(out);
        g_free(err);
        // After death by a signal the exit bits of the wait status are zero, so WEXITSTATUS alone
        // would report success.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    // Writes an opaque test picture and returns its path. The extension picks the format: .png
    // gives PNG, anything else JPEG. The name may include a subfolder, as in "a/photo.jpg", which
    // must already exist.
    fs::path photo(const std::string& name, int width, int height) {
        Bitmap bitmap = Bitmap::rgba(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Four bytes a pixel with the rows end to end: at width 64, the pixel x = 2, y = 1
                // starts at byte (64 + 2) * 4 = 264. The cast makes the multiplication run in
                // std::size_t rather than int.
                std::uint8_t* p = bitmap.mutableData() + (std::size_t(y) * width + x) * 4;
                // The cast wraps at 256, so the ramp repeats on wide pictures: x = 40 gives 280,
                // stored as 24.
                p[0] = static_cast<std::uint8_t>(x * 7);
                p[1] = static_cast<std::uint8_t>(y * 5);
                p[2] = 120;
                p[3] = 255;
            }
        const fs::path path = dir_ / name;
        const bool png = path.extension() == ".png";
        auto bytes = png ? encodePNG(bitmap) : encodeJPEG(Image(bitmap));
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return a path.
        EXPECT_TRUE(writeFileAtomically(path, bytes.value()).ok());
        return path;
    }

    test::TempDirectory dir_{"ardeno-hostile"};
};

// Sorted because a directory listing comes in no set order, and the tests compare whole lists.
// Names starting with a dot are included, so a leftover temporary file shows up in those
// comparisons and counts.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(HostileInput, ThinPhotosAreFittedOrRefusedAndTheBatchGoesOn) {
    fs::create_directories(dir_ / "out");
    const Outcome r = run({"render", "-o", (dir_ / "out").string(), photo("thin.png", 1, 4097).string(),
                           photo("thinner.png", 2, 8193).string(), photo("needle.png", 1, 20000).string(),
                           photo("normal.jpg", 64, 48).string()});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(contains(r.out, "needle.png: the photo is too narrow")) << r.out;
    EXPECT_TRUE(contains(r.out, "3 of 4 photos rendered")) << r.out;
    struct Case {
        const char* file;
        int width, height;
    };
    for (const Case& c :
         // Within this machine's texture limit (16384 on llvmpipe) thin photos keep their size.
         {Case{"thin.jpg", 1, 4097}, Case{"thinner.jpg", 2, 8193}, Case{"normal.jpg", 64, 48}}) {
        auto image = decodeImageFile(dir_ / "out" / c.file);
        ASSERT_TRUE(image.ok()) << image.error();
        EXPECT_EQ(image->bitmap().width(), c.width) << c.file;
        EXPECT_EQ(image->bitmap().height(), c.height) << c.file;
    }
}

TEST_F(HostileInput, PipesAndFoldersAmongTheInputsAreRefusedWithoutBlocking) {
    fs::create_directories(dir_ / "out");
    // A pipe with no writer: a plain open for reading would wait here until the time limit in
    // run() ended it.
    ASSERT_EQ(::mkfifo((dir_ / "pipe.jpg").c_str(), 0600), 0);
    fs::create_directories(dir_ / "folder.jpg");
    const Outcome r = run({"render", "-o", (dir_ / "out").string(), (dir_ / "pipe.jpg").string(),
                           (dir_ / "folder.jpg").string(), photo("photo.jpg", 32, 24).string()});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(contains(r.out, "pipe.jpg: not a regular file (a named pipe)")) << r.out;
    EXPECT_TRUE(contains(r.out, "folder.jpg: not a regular file (a folder)")) << r.out;
    // The ordinary photo, listed last, is still rendered, and the two refused inputs leave nothing
    // in the folder.
    EXPECT_EQ(namesIn(dir_ / "out"), std::vector<std::string>{"photo.jpg"});
}

// The same JPEG with bytes taken out of the middle of its scan: the decoder fills in the rest.
std::vector<std::uint8_t> damagedJPEG(const fs::path& whole) {
    std::vector<std::uint8_t> jpeg = readFileBytes(whole).value();
    // Finds the last start-of-scan marker, FF DA, beginning after the two bytes that open the
    // file. Scan data cannot imitate it, because JPEG writes a data byte FF as FF 00.
    std::size_t sos = 0;
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) sos = i;
    // Halfway between the marker and the end of the file: with the marker at 600 and a size of
    // 3000, bytes 1800 to 1999 go. At least 400 bytes must follow the marker's start, or the
    // erased range would run past the end. The headers stay intact, so the damage is in the
    // picture data.
    const std::size_t middle = (sos + jpeg.size()) / 2;
    jpeg.erase(jpeg.begin() + static_cast<std::ptrdiff_t>(middle),
               jpeg.begin() + static_cast<std::ptrdiff_t>(middle + 200));
    return jpeg;
}

TEST_F(HostileInput, DamagedPhotosAreRenderedWithAWarningNamingTheFile) {
    const fs::path whole = photo("whole.jpg", 160, 120);
    ASSERT_TRUE(writeFileAtomically(dir_ / "damaged.jpg", damagedJPEG(whole)).ok());
    std::vector<std::uint8_t> unended = readFileBytes(whole).value();
    // The last two bytes of the JPEG are its end marker, FF D9.
    unended.resize(unended.size() - 2);
    ASSERT_TRUE(writeFileAtomically(dir_ / "unended.jpg", unended).ok());

    // Damage of this kind is a warning and not a failure: the status stays 0 and the output is
    // written.
    Outcome r = run({"render", "-o", (dir_ / "damaged-out.jpg").string(), (dir_ / "damaged.jpg").string()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "damaged.jpg: warning: corrupt data in the JPEG scan")) << r.out;
    EXPECT_TRUE(fs::is_regular_file(dir_ / "damaged-out.jpg"));

    // Lacking only its end marker, the picture is whole: rendered without a word.
    r = run({"render", "-o", (dir_ / "unended-out.jpg").string(), (dir_ / "unended.jpg").string()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(contains(r.out, "warning")) << r.out;
    EXPECT_TRUE(fs::is_regular_file(dir_ / "unended-out.jpg"));
}

// Refused names end with status 2 and a pointer to the command that lists the films. "../LKUP.png"
// is refused although "LKUP.png" is a film, so the folder part is not stripped before the name is
// looked up.
TEST_F(HostileInput, OnlyTheCatalogueFilmsAreFilms) {
    const fs::path input = photo("photo.jpg", 32, 24);
    for (const char* film :
         {"DT09-01", "sample.jpg", "FRAME_01.png", "LEAK_01", "GrainTexture.jpg", "../LKUP.png"}) {
        const Outcome r = run({"render", "--film", film, "-o", (dir_ / "out.jpg").string(), input.string()});
        EXPECT_EQ(r.status, 2) << film << "\n" << r.out;
        EXPECT_TRUE(contains(r.out, "unknown film")) << r.out;
        EXPECT_TRUE(contains(r.out, "ardeno-film-cli films")) << r.out;
        // Nothing may be written for a refused film, which is also why the loop can use the same
        // output name each time.
        EXPECT_FALSE(fs::exists(dir_ / "out.jpg"));
    }
    for (const char* film : {"LKUP.png", "MOOD_01"}) {
        const Outcome r = run(
            {"render", "--film", film, "-o", (dir_ / (std::string(film) + ".jpg")).string(), input.string()});
        EXPECT_EQ(r.status, 0) << film << "\n" << r.out;
    }
}

TEST_F(HostileInput, TheLibraryFolderIsMadeOnFirstUseAndARefusalSaysWhy) {
    const fs::path input = photo("photo.jpg", 32, 24);
    // Neither Pictures nor the folder inside it exists yet, so the program has to make both
    // levels.
    const fs::path library = dir_ / "Pictures" / "Ardeno Film";
    // Without -o the result goes to the library folder, which must then hold exactly one file.
    Outcome r = run({"render", input.string()}, library);
    EXPECT_EQ(r.status, 0) << r.out;
    ASSERT_TRUE(fs::is_directory(library));
    EXPECT_EQ(namesIn(library).size(), 1u);

    // An ordinary file where the folder should be: the library can be neither used nor made there.
    std::ofstream(dir_ / "in-the-way") << "x";
    r = run({"render", input.string()}, dir_ / "in-the-way");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(contains(r.out, "in-the-way: it is not a folder")) << r.out;
}

TEST_F(HostileInput, MessagesNameTheRightThingOneLineAFile) {
    const fs::path input = photo("photo.jpg", 32, 24);
    // A missing output folder is named, not a temporary file of ours.
    Outcome r = run({"render", "-o", (dir_ / "missing" / "out.jpg").string(), input.string()});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(contains(r.out, (dir_ / "missing").string() + ": cannot write in this folder")) << r.out;
    EXPECT_FALSE(contains(r.out, ".ardeno-")) << r.out;
    EXPECT_FALSE(contains(r.out, ".partial")) << r.out;
    r = run({"render", "-o", (dir_ / "missing").string(), input.string(), input.string()});
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_TRUE(contains(r.out, (dir_ / "missing").string())) << r.out;

    // A newline in a name stays inside its one line.
    std::ofstream(dir_ / "two\nlines.jpg") << "not a photo";
    fs::create_directories(dir_ / "out");
    r = run({"render", "-o", (dir_ / "out").string(), (dir_ / "two\nlines.jpg").string(), input.string()});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(contains(r.out, "two\\nlines.jpg: not a photo in a known format")) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;  // failure, success, summary

    // "--" ends the options: a file whose name starts with a dash is an input after it.
    fs::copy_file(input, dir_ / "-dash.jpg");
    const fs::path before = fs::current_path();
    fs::current_path(dir_.path());
    r = run({"render", "-o", (dir_ / "dash-out.jpg").string(), "--", "-dash.jpg"});
    fs::current_path(before);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::is_regular_file(dir_ / "dash-out.jpg"));
    r = run({"--help"});
    EXPECT_TRUE(contains(r.out, "--               ends the options")) << r.out;
    EXPECT_TRUE(contains(r.out, "composited onto white")) << r.out;
}

TEST_F(HostileInput, TransparentAreasComeOutAsWhiteNotTheHiddenColour) {
    // Red under full transparency on the left half, opaque blue on the right.
    Bitmap bitmap = Bitmap::rgba(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            std::uint8_t* p = bitmap.mutableData() + (std::size_t(y) * 8 + x) * 4;
            // The colour under full transparency differs from both white and the blue beside it,
            // so the result tells whether it leaked through.
            const bool clear = x < 4;
            p[0] = clear ? 255 : 0;
            p[1] = 0;
            p[2] = clear ? 0 : 255;
            p[3] = clear ? 0 : 255;
        }
    ASSERT_TRUE(writeFileAtomically(dir_ / "clear.png", encodePNG(bitmap).value()).ok());
    // The output is PNG because it is lossless: JPEG would smear colour across the edge between
    // the halves.
    const Outcome r = run({"render", "-o", (dir_ / "out.png").string(), (dir_ / "clear.png").string()});
    ASSERT_EQ(r.status, 0) << r.out;
    auto out = decodeImageFile(dir_ / "out.png");
    ASSERT_TRUE(out.ok()) << out.error();
    // Pixel x = 1 for the left half and x = 6 for the right, both clear of the edge between x = 3
    // and x = 4.
    const std::uint8_t* left = out->bitmap().row(1) + 4;
    const std::uint8_t* right = out->bitmap().row(1) + 6 * 4;
    // White through the render's slight exposure correction; the hidden red would be (≈238, 0, 0).
    EXPECT_GT(left[1], 200);
    EXPECT_GT(left[2], 200);
    // Near-equal channels mean a neutral tone. The two checks on the right half then show that
    // opaque pixels keep their blue and are not lightened.
    EXPECT_NEAR(left[0], left[1], 3);
    EXPECT_LT(right[0], 40);
    EXPECT_GT(right[2], 200);
}

// Two programs writing the same name into one folder at once: each ends with its own photo under
// the name it reports. The two inputs differ in size, which tells whose photo a file holds.
TEST_F(HostileInput, TwoWritersOfOneNameEachKeepTheirOwnPhoto) {
    fs::create_directories(dir_ / "a");
    fs::create_directories(dir_ / "b");
    fs::create_directories(dir_ / "out");
    // Both files are called photo.jpg, so the two programs want the same output name. Each also
    // gets its input twice and so has to find two names.
    const fs::path wide = photo("a/photo.jpg", 48, 32), tall = photo("b/photo.jpg", 32, 48);
    for (int round = 0; round < 3; ++round) {
        Outcome a, b;
        // Each thread writes its own Outcome, and neither is read until both threads are joined.
        std::thread first([&] {
            a = run({"render", "-o", (dir_ / "out").string(), wide.string(), wide.string()});
        });
        std::thread second([&] {
            b = run({"render", "-o", (dir_ / "out").string(), tall.string(), tall.string()});
        });
        first.join();
        second.join();
        for (const auto& [outcome, width] : {std::pair{&a, 48}, std::pair{&b, 32}}) {
            ASSERT_EQ(outcome->status, 0) << outcome->out;
            std::size_t at = 0;
            int reported = 0;
            // A success line ends in " -> " and the path. The path starts 4 characters after the
            // match and stops before the newline: a match at 10 and a newline at 30 give the 16
            // characters from 14 to 29.
            while ((at = outcome->out.find(" -> ", at)) != std::string::npos) {
                const std::size_t end = outcome->out.find('\n', at);
                const fs::path written = outcome->out.substr(at + 4, end - at - 4);
                auto image = decodeImageFile(written);
                ASSERT_TRUE(image.ok()) << image.error();
                EXPECT_EQ(image->bitmap().width(), width) << written << " holds the other writer's photo";
                ++reported;
                // Moves on past this line, so the next search finds the next report.
                at = end;
            }
            EXPECT_EQ(reported, 2) << outcome->out;
        }
    }
    // Three rounds of two programs with two photos each make 12 files. The folder is not emptied
    // between rounds, so later rounds also meet names that are already taken.
    EXPECT_EQ(namesIn(dir_ / "out").size(), 12u);

    // Results written into the inputs' own folder take the next free name beside them.
    const Outcome beside = run({"render", "-o", (dir_ / "a").string(), wide.string(), wide.string()});
    EXPECT_EQ(beside.status, 0) << beside.out;
    // The input keeps the plain name, and the results are numbered from 1. In the sorted list the
    // dash comes before the dot, so photo.jpg is last.
    EXPECT_EQ(namesIn(dir_ / "a"), (std::vector<std::string>{"photo-1.jpg", "photo-2.jpg", "photo.jpg"}));
}

// A render killed the moment a new entry appears in its output folder (or a little later) leaves
// only whole photos, and the next start leaves no temporary file of ours behind.
TEST_F(HostileInput, KilledRendersLeaveOnlyWholePhotos) {
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    std::vector<std::string> inputs;
    for (int i = 0; i < 4; ++i) inputs.push_back(photo("in" + std::to_string(i) + ".jpg", 600, 400).string());
    // What a render killed on a file system without unnamed files leaves, an hour old.
    std::ofstream(out / ".ardeno-00c0ffee0123.tmp") << "half a photo";
    fs::last_write_time(out / ".ardeno-00c0ffee0123.tmp",
                        fs::file_time_type::clock::now() - std::chrono::hours(1));

    std::vector<std::string> argv = {ARDENO_CLI, "render", "-o", out.string()};
    argv.insert(argv.end(), inputs.begin(), inputs.end());
    std::vector<std::string> env = environmentFor(dir_ / "home", dir_ / "library");
    for (int round = 0; round < 4; ++round) {
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, out.c_str(), IN_CREATE | IN_MOVED_TO), 0);
        auto argp = pointersTo(argv), envp = pointersTo(env);
        GPid child = 0;
        const auto flags = static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                    G_SPAWN_STDERR_TO_DEV_NULL);
        ASSERT_TRUE(
            g_spawn_async(nullptr, argp.data(), envp.data(), flags, nullptr, nullptr, &child, nullptr));
        if (round % 2 == 0) {
            char events[4096];
            (void)::read(watch, events, sizeof events);  // the first entry to appear
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(300 * round));
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        g_spawn_close_pid(child);
        ::close(watch);
        for (const std::string& name : namesIn(out)) {
            if (name[0] == '.') continue;
            auto image = decodeImageFile(out / name);
            ASSERT_TRUE(image.ok()) << name << ": " << image.error();
            EXPECT_TRUE(image->decodeWarning.empty()) << name;
            EXPECT_EQ(image->bitmap().width(), 600) << name;
        }
    }
    const Outcome next = run({"render", "-o", out.string(), inputs[0]});
    EXPECT_EQ(next.status, 0) << next.out;
    for (const std::string& name : namesIn(out)) EXPECT_NE(name[0], '.') << "left behind: " << name;
}

// A crafted GPS latitude (0xFFFFFFFF/1 degrees) in the first photo of a batch: that photo is
// rendered without a position and a warning naming it, and the photos after it are rendered too.
TEST_F(HostileInput, AnImpossibleGPSPositionIsDroppedAndTheBatchGoesOn) {
    fs::create_directories(dir_ / "out");
    fs::copy_file(fs::path(ARDENO_FIXTURE_DIR) / "gps_latitude_overflow.jpg", dir_ / "far.jpg");
    const Outcome r = run({"render", "-o", (dir_ / "out").string(), (dir_ / "far.jpg").string(),
                           photo("next.jpg", 32, 24).string(), photo("last.png", 24, 32).string()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "far.jpg: warning: the GPS data is not valid (Latitude is out of range"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "3 of 3 photos rendered")) << r.out;
    EXPECT_EQ(namesIn(dir_ / "out"), (std::vector<std::string>{"far.jpg", "last.jpg", "next.jpg"}));
    for (const char* name : {"far.jpg", "next.jpg", "last.jpg"})
        EXPECT_TRUE(decodeImageFile(dir_ / "out" / name).ok()) << name;
}

// Hidden files in an output folder that look like temporaries but carry no mark of this program
// are the user's (or another program's): a render into the folder leaves them alone however old.
TEST_F(HostileInput, TheUsersOwnHiddenFilesInTheOutputFolderAreKept) {
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    const std::vector<std::string> theirs = {".thesis.tex.tmp-20240101", ".IMG_1.jpg.partial", ".notes.tmp",
                                             ".ardeno-notes.tmp"};
    for (const std::string& name : theirs) {
        std::ofstream(out / name) << "the user's";
        fs::last_write_time(out / name, fs::file_time_type::clock::now() - std::chrono::hours(24));
    }
    const Outcome r = run({"render", "-o", out.string(), photo("photo.jpg", 32, 24).string()});
    EXPECT_EQ(r.status, 0) << r.out;
    for (const std::string& name : theirs) EXPECT_TRUE(fs::exists(out / name)) << name;
}

// Names up to the longest a file system takes: a result that needs a number, or another
// extension, beside a name of that length gets a shortened stem instead of a failure.
TEST_F(HostileInput, LongNamesAreShortenedToMakeAFreeName) {
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    fs::create_directories(dir_ / "in");
    const std::string stem(251, 'x');  // stem + ".jpg" is 255 bytes
    const fs::path jpg = dir_ / "in" / (stem + ".jpg");
    const fs::path png = dir_ / "in" / (stem + ".png");
    fs::copy_file(photo("a.jpg", 32, 24), jpg);
    fs::copy_file(photo("b.png", 32, 24), png);
    // A stem of multi-byte characters is cut between characters, never inside one.
    std::string wide;
    while (wide.size() + 2 + 4 <= 255) wide += "\xC3\xA9";  // é
    const fs::path accented = dir_ / "in" / (wide + ".jpg");
    fs::copy_file(photo("c.jpg", 32, 24), accented);

    Outcome r = run({"render", "-o", out.string(), jpg.string(), png.string(), accented.string()});
    EXPECT_EQ(r.status, 0) << r.out;
    r = run({"render", "-o", out.string(), jpg.string(), accented.string()});
    EXPECT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> names = namesIn(out);
    ASSERT_EQ(names.size(), 5u) << r.out;
    for (const std::string& name : names) {
        EXPECT_LE(name.size(), 255u);
        EXPECT_TRUE(g_utf8_validate(name.c_str(), static_cast<gssize>(name.size()), nullptr)) << name;
        EXPECT_TRUE(decodeImageFile(out / name).ok()) << name;
    }
    EXPECT_TRUE(fs::exists(out / (stem + ".jpg")));
    EXPECT_TRUE(std::count_if(names.begin(), names.end(),
                              [](const std::string& n) { return n.ends_with("-1.jpg"); }) == 2);
}

// --help and --version answer everywhere, and succeed; after "--" they are inputs like any other.
TEST_F(HostileInput, HelpAndVersionAnswerForEveryCommand) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"},
          {"-h"},
          {"render", "--help"},
          {"render", "-o", "x.jpg", "-h"},
          {"films", "--help"},
          {"looks", "--help"},
          {"looks", "import", "--help"},
          {"looks", "remove", "-h"},
          {"looks", "export", "TLVN_03", "--format", "cube", "--help"}}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 0) << args.back() << "\n" << r.out;
        EXPECT_TRUE(contains(r.out, "usage: ardeno-film-cli render")) << r.out;
        EXPECT_FALSE(contains(r.out, "unknown option")) << r.out;
    }
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"},
                                                 {"render", "--version"},
                                                 {"films", "--version"},
                                                 {"looks", "--version"},
                                                 {"looks", "import", "--version"}}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(r.out.starts_with("ardeno-film-cli ")) << r.out;
        EXPECT_FALSE(contains(r.out, "usage")) << r.out;
    }
    const Outcome input = run({"render", "-o", (dir_ / "out.jpg").string(), "--", "--help"});
    EXPECT_EQ(input.status, 1) << input.out;
    EXPECT_TRUE(contains(input.out, "--help: ")) << input.out;
}

}  // namespace
}  // namespace ardeno

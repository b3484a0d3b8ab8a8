#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/UserDefaults.h"
#include "tests/support/TempDirectory.h"

namespace ardeno {
namespace {

namespace fs = std::filesystem;
using test::TempDirectory;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    return files;
}

TEST(UserDefaults, ValuesSurviveAReloadAndAbsentKeysStayAbsent) {
    TempDirectory dir;
    {
        UserDefaults d(dir.path());
        EXPECT_FALSE(d.hasKey("LaunchGuide"));
        EXPECT_EQ(d.integerForKey("LaunchGuide"), std::nullopt);
        d.setInteger(0, "LaunchGuide");
        d.setInteger(-7, "Negative");
        d.setBool(true, "FrontCamera");
        d.setString("caf\u00e9", "Text");
        d.setStringArray({}, "Empty");
        d.setStringArray({"\u2014", "Tolvenna", "Mood"}, "FilterList");
        d.setInteger(5, "Removed");
        d.removeObjectForKey("Removed");
        ASSERT_TRUE(d.synchronize().ok());
    }
    UserDefaults d(dir.path());
    // A stored 0 and a stored empty list are values, not absences.
    EXPECT_EQ(d.integerForKey("LaunchGuide"), 0);
    EXPECT_TRUE(d.hasKey("LaunchGuide"));
    EXPECT_EQ(d.integerForKey("Negative"), -7);
    EXPECT_EQ(d.boolForKey("FrontCamera"), true);
    EXPECT_EQ(d.integerForKey("FrontCamera"), 1);  // booleans are kept as 0 or 1
    EXPECT_EQ(d.stringForKey("Text"), "caf\u00e9");
    EXPECT_EQ(d.stringArrayForKey("Empty"), std::vector<std::string>{});
    EXPECT_EQ(d.stringArrayForKey("FilterList"), (std::vector<std::string>{"\u2014", "Tolvenna", "Mood"}));
    EXPECT_FALSE(d.hasKey("Removed"));
    EXPECT_FALSE(d.hasKey("Grid"));
}

TEST(UserDefaults, SettersStayInMemoryUntilSynchronized) {
    TempDirectory dir;
    UserDefaults d(dir.path());
    d.setInteger(2, "Grid");
    ASSERT_TRUE(d.synchronize().ok());
    d.setInteger(4, "Grid");
    EXPECT_EQ(UserDefaults(dir.path()).integerForKey("Grid"), 2);
    d.reload();
    EXPECT_EQ(d.integerForKey("Grid"), 2);
}

// Hand-edited documents: each typed read takes what it can and reports the rest as absent,
// while the key itself is still present.
TEST(UserDefaults, TypedReadsOfHandEditedValues) {
    TempDirectory dir;
    writeText(dir / "settings.json", R"({
        "float": 2.9, "negfloat": -2.9, "bool": true, "huge": 4294967296, "tiny": -2147483648,
        "text": "2", "list": ["a", 1], "nulled": null, "object": {"a": 1}
    })");
    UserDefaults d(dir.path());
    EXPECT_EQ(d.integerForKey("float"), 2);
    EXPECT_EQ(d.integerForKey("negfloat"), -2);
    EXPECT_EQ(d.integerForKey("bool"), 1);
    EXPECT_EQ(d.integerForKey("huge"), std::nullopt);
    EXPECT_EQ(d.integerForKey("tiny"), -2147483648);
    EXPECT_EQ(d.integerForKey("text"), std::nullopt);
    EXPECT_EQ(d.stringForKey("text"), "2");
    EXPECT_EQ(d.stringArrayForKey("list"), std::nullopt);
    EXPECT_EQ(d.boolForKey("nulled"), std::nullopt);
    EXPECT_EQ(d.stringArrayForKey("object"), std::nullopt);
    for (const char* key : {"float", "text", "list", "nulled", "object"}) EXPECT_TRUE(d.hasKey(key)) << key;
}

TEST(UserDefaults, DamagedDocumentIsKeptAsideAndTheStoreStartsEmpty) {
    const std::vector<std::string> damaged = {
        "{\"Favorite\": [\"TLVN_01.jpg\"",  // cut short mid-write by another program
        "",                                 // empty file
        "[1, 2, 3]",                        // JSON, but not a settings object
        "{\"a\": \"\xff\xfe\"}",            // not UTF-8
        "\x00\x01\x02",
    };
    for (const auto& content : damaged) {
        SCOPED_TRACE(::testing::PrintToString(content));
        TempDirectory dir;
        const fs::path document = dir / "settings.json";
        writeText(document, content);

        ::testing::internal::CaptureStderr();
        UserDefaults d(dir.path());
        const std::string log = ::testing::internal::GetCapturedStderr();

        EXPECT_FALSE(d.hasKey("Favorite"));
        ASSERT_TRUE(d.damagedDocumentPath().has_value());
        const fs::path aside = *d.damagedDocumentPath();
        EXPECT_EQ(aside.parent_path(), dir.path());
        EXPECT_NE(aside.filename().string().find("settings.json.damaged-"), std::string::npos);
        EXPECT_EQ(readText(aside), content);  // byte for byte, for the user to recover
        EXPECT_FALSE(fs::exists(document));
        EXPECT_NE(log.find("warning"), std::string::npos);
        EXPECT_NE(log.find(aside.string()), std::string::npos);

        // Saving afterwards writes a fresh document and leaves the damaged one alone.
        d.setInteger(1, "LaunchGuide");
        ASSERT_TRUE(d.synchronize().ok());
        EXPECT_EQ(UserDefaults(dir.path()).integerForKey("LaunchGuide"), 1);
        EXPECT_EQ(readText(aside), content);
    }
}

// A document of tens of megabytes would be parsed at every launch: beyond the bound it is set
// aside unread, like a damaged one.
TEST(UserDefaults, OversizedDocumentIsSetAsideUnread) {
    TempDirectory dir;
    const fs::path document = dir / "settings.json";
    {
        std::ofstream out(document);
        out << "{\"LaunchGuide\": 1, \"Padding\": \"";
        out << std::string(UserDefaults::kMaxDocumentBytes, 'x') << "\"}";
    }
    ::testing::internal::CaptureStderr();
    UserDefaults d(dir.path());
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(d.hasKey("LaunchGuide"));
    ASSERT_TRUE(d.damagedDocumentPath().has_value());
    EXPECT_GT(fs::file_size(*d.damagedDocumentPath()), UserDefaults::kMaxDocumentBytes);
    EXPECT_NE(log.find("larger than"), std::string::npos) << log;
    d.setInteger(1, "LaunchGuide");
    EXPECT_TRUE(d.synchronize().ok());
}

// Settings are one flat object of numbers, booleans, texts and lists of them. A document
// nested thousands deep (40 KB became an 800 MB file at the next write; 400 KB crashed every
// launch) or of another shape is set aside as damaged, told, and the next write is small again.
TEST(UserDefaults, DeepOrMisshapenDocumentsAreSetAsideAndTheNextWriteIsSmall) {
    const std::string nested40k = readText(fs::path(ARDENO_FIXTURE_DIR) / "settings_nested_20000.json");
    ASSERT_EQ(nested40k.size(), 40015u);
    const struct Case {
        const char* what;
        std::string content;
        const char* problem;
    } cases[] = {
        {"40 KB nested 20,000 deep", nested40k, "nested deeper"},
        {"400 KB nested 200,000 deep",
         "{\"Favorite\": " + std::string(200000, '[') + std::string(200000, ']') + "}", "nested deeper"},
        {"objects nested 5,000 deep after a text of brackets",
         "{\"a\": \"[[[[\", \"b\": " + std::string(5000, '{') + "}", "nested deeper"},
        {"a list of lists", "{\"Favorite\": [[\"a\"]]}", "nested deeper"},
        {"an object in a list", "{\"Favorite\": [\"a\", {\"b\": 1}]}", "nested deeper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory dir;
        writeText(dir / "settings.json", c.content);
        ::testing::internal::CaptureStderr();
        UserDefaults d(dir.path());
        const std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(d.damagedDocumentPath().has_value());
        EXPECT_EQ(readText(*d.damagedDocumentPath()), c.content);
        EXPECT_NE(log.find(c.problem), std::string::npos) << log;
        EXPECT_NE(d.loadWarning().find(d.damagedDocumentPath()->string()), std::string::npos) << d.loadWarning();
        EXPECT_FALSE(d.hasKey("Favorite"));

        d.setStringArray({"TLVN_01.jpg"}, "Favorite");
        ASSERT_TRUE(d.synchronize().ok());
        EXPECT_LT(fs::file_size(dir / "settings.json"), 200u);
        EXPECT_EQ(UserDefaults(dir.path()).stringArrayForKey("Favorite"), std::vector<std::string>{"TLVN_01.jpg"});
    }

    // Brackets inside texts are text, and a flat document of every kind of value is read as it is.
    TempDirectory dir;
    const std::string flat =
        "{\"Favorite\": [\"[[[{{{\\\"\", \"b\"], \"LaunchGuide\": 1, \"Mood\": true, \"Name\": \"]]}\", \"Empty\": []}";
    writeText(dir / "settings.json", flat);
    UserDefaults d(dir.path());
    EXPECT_FALSE(d.damagedDocumentPath().has_value()) << d.loadWarning();
    EXPECT_TRUE(d.loadWarning().empty());
    EXPECT_EQ(d.stringArrayForKey("Favorite"), (std::vector<std::string>{"[[[{{{\"", "b"}));
    EXPECT_EQ(d.integerForKey("LaunchGuide"), 1);
    EXPECT_EQ(d.stringForKey("Name"), "]]}");
}

TEST(UserDefaults, RepeatedDamageNeverOverwritesAnEarlierCopy) {
    TempDirectory dir;
    ::testing::internal::CaptureStderr();
    writeText(dir / "settings.json", "first {");
    const auto first = UserDefaults(dir.path()).damagedDocumentPath();
    writeText(dir / "settings.json", "second {");
    const auto second = UserDefaults(dir.path()).damagedDocumentPath();
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(readText(*first), "first {");
    EXPECT_EQ(readText(*second), "second {");
}

TEST(UserDefaults, FailedWriteIsReportedAndKeepsTheValuesInMemory) {
    TempDirectory dir;
    writeText(dir / "blocker", "a file where the settings folder should be");
    UserDefaults d(dir / "blocker" / "ardeno-film");
    d.setInteger(3, "Grid");
    const auto written = d.synchronize();
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.error().find("blocker"), std::string::npos);
    EXPECT_EQ(d.integerForKey("Grid"), 3);
}

TEST(UserDefaults, MissingFolderIsCreatedOnTheFirstWrite) {
    TempDirectory dir;
    UserDefaults d(dir / "config" / "ardeno-film");
    d.setInteger(1, "Grid");
    ASSERT_TRUE(d.synchronize().ok());
    EXPECT_TRUE(fs::is_regular_file(dir / "config" / "ardeno-film" / "settings.json"));
}

// A writer that dies after creating its temporary file but before renaming it leaves a stray
// temporary next to the document; the document itself is the previous one, whole.
TEST(UserDefaults, LeftoverTemporaryFromAnInterruptedWriteIsIgnored) {
    TempDirectory dir;
    {
        UserDefaults d(dir.path());
        d.setStringArray({"TLVN_01.jpg", "TLVN_02.jpg"}, "Favorite");
        ASSERT_TRUE(d.synchronize().ok());
    }
    const std::string before = readText(dir / "settings.json");
    writeText(dir / ".settings.json.tmp-123456", "{\"Favorite\": [\"CNGP_0");

    UserDefaults d(dir.path());
    EXPECT_FALSE(d.damagedDocumentPath().has_value());
    EXPECT_EQ(d.stringArrayForKey("Favorite"), (std::vector<std::string>{"TLVN_01.jpg", "TLVN_02.jpg"}));
    EXPECT_EQ(readText(dir / "settings.json"), before);
}

// Real interruptions: a child process writes a large document and is killed with SIGKILL as soon
// as its temporary file appears (or the document itself starts to change, as it would under a
// writer that rewrites in place). Whatever the moment of the kill, the document on disk must be
// complete: the previous version or the new one, never a mixture or a truncated file.
TEST(UserDefaults, WriteKilledMidwayLeavesACompleteDocument) {
    TempDirectory dir;
    const fs::path document = dir / "settings.json";
    auto payload = [](int version) {
        return std::vector<std::string>(30000,
                                        "film-" + std::to_string(version) + "-abcdefghijklmnopqrstuvwxyz");
    };
    {
        UserDefaults d(dir.path());
        d.setInteger(0, "Version");
        d.setStringArray(payload(0), "Payload");
        ASSERT_TRUE(d.synchronize().ok());
    }

    int committed = 0, interrupted = 0;
    for (int version = 1; version <= 4; ++version) {
        const auto sizeBefore = fs::file_size(document);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            UserDefaults d(dir.path());
            d.setInteger(version, "Version");
            d.setStringArray(payload(version), "Payload");
            (void)d.synchronize();
            ::_exit(0);
        }
        // Kill the writer the moment its write shows (or give up after 5 s).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        bool writing = false;
        while (!writing && std::chrono::steady_clock::now() < deadline) {
            std::error_code error;
            for (const auto& file : filesIn(dir.path()))
                if (file.filename().string().find(".tmp") != std::string::npos) writing = true;
            if (fs::file_size(document, error) != sizeBefore) writing = true;
            if (::waitpid(child, nullptr, WNOHANG) == child) break;
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        UserDefaults d(dir.path());
        ASSERT_FALSE(d.damagedDocumentPath().has_value()) << "document damaged at version " << version;
        const int found = d.integerForKey("Version").value_or(-1);
        ASSERT_TRUE(found == committed || found == version) << found;
        ASSERT_EQ(d.stringArrayForKey("Payload"), payload(found));
        if (found == committed) ++interrupted;
        committed = found;
        for (const auto& file : filesIn(dir.path()))
            if (file != document) fs::remove(file);
    }
    // The kills are aimed between the temporary file and the rename; at least one must land there
    // for this test to have shown anything.
    EXPECT_GT(interrupted, 0);
}

TEST(UserDefaults, StandardDirectoryFollowsXdgConfigHome) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string savedValue = saved ? saved : "";
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);

    ::setenv("XDG_CONFIG_HOME", "/srv/conf", 1);
    EXPECT_EQ(UserDefaults::standardDirectory(), fs::path("/srv/conf/ardeno-film"));
    ::setenv("XDG_CONFIG_HOME", "relative/conf", 1);  // relative values are ignored
    EXPECT_EQ(UserDefaults::standardDirectory(), fs::path(home) / ".config/ardeno-film");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(UserDefaults::standardDirectory(), fs::path(home) / ".config/ardeno-film");

    if (saved) ::setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
}

}  // namespace
}  // namespace ardeno

/*
 * Runs the app's launch sequence over settings stores in a temporary folder and checks what it
 * leaves on disk, in the window, in the notices and in the log. Most tests write a store with
 * given(), call launch(), which builds and drops a delegate, and then examine a store freshly read
 * from disk. Tests that need the delegate's notices or the store in memory build the delegate
 * themselves, because launch() lets both go when it returns. Failures are provoked with real
 * files: cut-off JSON, a deeply nested document, or a plain file standing where a folder belongs.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/AppDelegate.h"
#include "app/FilmCatalogue.h"
#include "platform/Documents.h"
#include "tests/support/TempDirectory.h"

namespace ardeno {
namespace {

namespace fs = std::filesystem;
using test::TempDirectory;
using List = std::vector<std::string>;

// Expected under both the filter list key and its default key after seeding. The first entry is an
// em dash, which matters because the migration goes by the first entry of a stored list.
const List kSeededFilterList{"\u2014", "Tolvenna", "Mood"};

// Binary mode keeps the bytes as they are, so two results can be compared for an exact match. A
// file that cannot be opened gives an empty string, not an error.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A settings folder and a Documents folder of the test's own; launch() runs the launch sequence
// over a store prepared by the test (already synchronized to disk).
class Launch : public ::testing::Test {
protected:
    // Only builds the path and creates nothing, so a test can still decide whether a folder, a
    // plain file or nothing is found there.
    fs::path config() const { return dir_ / "config" / "ardeno-film"; }
    fs::path documents() const { return dir_ / "data" / "ardeno-film" / "Documents"; }

    // The store as a previous run left it.
    void given(const std::function<void(UserDefaults&)>& prepare) {
        // This store lives only inside given(); the launch opens another one, so what was prepared
        // reaches it through the disk alone.
        UserDefaults before(config());
        prepare(before);
        // ASSERT macros return from the enclosing function, which must therefore be void; a
        // failure here ends given(), not the test that called it.
        ASSERT_TRUE(before.synchronize().ok());
    }

    // Launches and returns the store as the next run will read it from disk: every seed must
    // have been flushed, not just set.
    UserDefaults launch(Application& application) {
        // The store must be declared before the delegate, which works on it: locals are destroyed
        // in reverse order, so the store outlives its user.
        UserDefaults defaults(config());
        AppDelegate app(defaults, documents());
        EXPECT_TRUE(app.application(application));
        // Copied into the fixture because the delegate is gone once this function returns, while
        // the root screen tests look at both afterwards.
        window_ = app.window();
        viewController_ = app.viewController();
        // The returned store is built before the locals are destroyed, so it sees what the launch
        // itself flushed and nothing that a destructor might still write.
        return UserDefaults(config());
    }
    // For tests that do not care about the device or its screen; no screen factory or idle timer
    // observer is installed.
    UserDefaults launch() {
        Application phone;
        return launch(phone);
    }

    // GoogleTest builds a new fixture for each test, so tests share no files. Cases looped over
    // within one test do share this folder and have to clear it themselves.
    TempDirectory dir_;
    Window window_;
    std::shared_ptr<ViewController> viewController_;
};

// Nothing is prepared, so the settings folder does not exist yet. The guide value 0 is what sets a
// first start apart from an existing user, who gets 1.
TEST_F(Launch, FirstStartSeedsEverySetting) {
    const UserDefaults d = launch();
    EXPECT_EQ(d.stringArrayForKey(kFavoriteKey), defaultFavorites());
    EXPECT_EQ(d.stringArrayForKey(kFavDefaultKey), defaultFavorites());
    EXPECT_EQ(defaultFavorites().front(), "TLVN_01.jpg");
    EXPECT_EQ(defaultFavorites().back(), "TLVN_10.jpg");
    EXPECT_EQ(defaultFavorites().size(), 10u);
    EXPECT_EQ(d.integerForKey(kLaunchGuideKey), 0);
    EXPECT_EQ(d.stringArrayForKey(kFilterListKey), kSeededFilterList);
    EXPECT_EQ(d.stringArrayForKey(kFilterDefaultKey), kSeededFilterList);
    EXPECT_EQ(d.integerForKey(kLaunchbyDefaultKey), 0);
    EXPECT_EQ(d.integerForKey(kResizeMoodMaxSizeKey), 0);
    // The camera seeds its own keys when it first opens.
    EXPECT_FALSE(d.hasKey(kFrontCameraKey));
    // Asks for the key itself rather than its value, since the point is that the launch writes
    // nothing here.
    EXPECT_FALSE(d.hasKey(kGridKey));
}

TEST_F(Launch, ExistingUserSkipsTheGuideAndKeepsFavourites) {
    // Stored favourites are the only sign of an earlier run. The guide key is left out on purpose,
    // so that the launch has to fill it in, with 1.
    given([](UserDefaults& d) { d.setStringArray({"CNGP_03.jpg"}, kFavoriteKey); });
    const UserDefaults d = launch();
    EXPECT_EQ(d.integerForKey(kLaunchGuideKey), 1);
    EXPECT_EQ(d.stringArrayForKey(kFavoriteKey), List{"CNGP_03.jpg"});
    EXPECT_FALSE(d.hasKey(kFavDefaultKey));  // only a first start writes it
}

// Presence of the favourites counts, not their number. The stored guide value 0 must also survive:
// a launch that set 1 for every existing user would fail here, while the test above passes with 1
// because its key was missing.
TEST_F(Launch, EmptyFavouritesStillCountAsAnExistingUser) {
    given([](UserDefaults& d) {
        d.setStringArray({}, kFavoriteKey);
        d.setInteger(0, kLaunchGuideKey);
    });
    const UserDefaults d = launch();
    EXPECT_EQ(d.stringArrayForKey(kFavoriteKey), List{});
    EXPECT_EQ(d.integerForKey(kLaunchGuideKey), 0);  // a guide not yet closed stays open
}

TEST_F(Launch, FilterListMigration) {
    struct Case {
        const char* name;
        std::function<void(UserDefaults&)> stored;
        List filterList;
        // With nullopt the launch must leave no list under the default key; otherwise the list
        // found there must equal this one.
        std::optional<List> filterDefault;
    };
    // A list is replaced when its first entry is exactly "No Filter", when it is empty, or when
    // the value is no list at all. Replacement writes the list and its default together.
    const Case cases[] = {
        {"old list is replaced whole",
         [](UserDefaults& d) {
             // "Cafe" and "Fade" are dropped, not merged: the result is the three seeded entries.
             d.setStringArray({"No Filter", "Tolvenna", "Cafe", "Fade"}, kFilterListKey);
         },
         kSeededFilterList, kSeededFilterList},
        {"old list of one entry", [](UserDefaults& d) { d.setStringArray({"No Filter"}, kFilterListKey); },
         kSeededFilterList, kSeededFilterList},
        {"current list is left alone",
         [](UserDefaults& d) {
             // "No Filter" in fourth place does not mark an old list, since the first entry is
             // already the dash.
             d.setStringArray({"\u2014", "Tolvenna", "Cafe", "No Filter"}, kFilterListKey);
             d.setStringArray({"\u2014", "Tolvenna", "Mood"}, kFilterDefaultKey);
         },
         {"\u2014", "Tolvenna", "Cafe", "No Filter"},
         kSeededFilterList},
        {"only an exact first entry counts",
         [](UserDefaults& d) {
             // The lower-case "f" is enough to keep the list, and as nothing is seeded the default
             // key stays absent.
             d.setStringArray({"No filter", "Tolvenna", "Mood"}, kFilterListKey);
         },
         {"No filter", "Tolvenna", "Mood"},
         std::nullopt},
        {"a value that is not a list is reseeded", [](UserDefaults& d) { d.setInteger(3, kFilterListKey); },
         kSeededFilterList, kSeededFilterList},
        {"an empty list is reseeded", [](UserDefaults& d) { d.setStringArray({}, kFilterListKey); },
         kSeededFilterList, kSeededFilterList},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder. Without this, the default list stored by the third case
        // would still be there in the fourth, which expects none.
        fs::remove_all(config());
        given(c.stored);
        const UserDefaults d = launch();
        EXPECT_EQ(d.stringArrayForKey(kFilterListKey), c.filterList);
        EXPECT_EQ(d.stringArrayForKey(kFilterDefaultKey), c.filterDefault);
    }
}

// Most values differ from what a first start seeds, for example 2 instead of 0 for the launch
// choice and two filter defaults instead of three, so an overwrite would show.
TEST_F(Launch, StoredChoicesAreLeftUnchanged) {
    given([](UserDefaults& d) {
        d.setStringArray({"TLVN_02.jpg"}, kFavoriteKey);
        d.setStringArray({"TLVN_02.jpg", "TLVN_05.jpg"}, kFavDefaultKey);
        d.setInteger(0, kLaunchGuideKey);
        d.setStringArray({"\u2014", "Tolvenna", "Mood"}, kFilterListKey);
        d.setStringArray({"\u2014", "Tolvenna"}, kFilterDefaultKey);
        d.setInteger(2, kLaunchbyDefaultKey);
        d.setInteger(1, kResizeMoodMaxSizeKey);
        d.setBool(true, kFrontCameraKey);
        d.setInteger(4, kGridKey);
    });
    const std::string before = readText(config() / "settings.json");
    launch();
    // Comparing the whole text also catches a key that the launch added, which checks of single
    // values would miss.
    EXPECT_EQ(readText(config() / "settings.json"), before);
    // And a second launch over a freshly seeded store changes nothing either.
    fs::remove_all(config());
    // This launch leaves favourites and a guide value of 0. The next one finds an existing user
    // and must still not raise the guide to 1.
    launch();
    const std::string seeded = readText(config() / "settings.json");
    launch();
    EXPECT_EQ(readText(config() / "settings.json"), seeded);
}

TEST_F(Launch, DamagedSettingsDocumentIsKeptAsideAndDefaultsAreSeeded) {
    fs::create_directories(config());
    // Cut off inside the second string, so the document cannot be parsed even though the first
    // favourite is complete. That favourite is not rescued: the defaults are expected below.
    const std::string damaged = "{\"Favorite\": [\"CNGP_03.jpg\", \"TLV";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // launch reads it.
    std::ofstream(config() / "settings.json") << damaged;

    ::testing::internal::CaptureStderr();
    const UserDefaults d = launch();
    const std::string log = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(d.stringArrayForKey(kFavoriteKey), defaultFavorites());
    EXPECT_EQ(d.integerForKey(kLaunchGuideKey), 0);
    EXPECT_NE(log.find("warning"), std::string::npos);
    // Exactly one copy is expected although launch() opens the store twice, once to run and once
    // to read back: the second opening must find a sound document.
    int kept = 0;
    for (const auto& entry : fs::directory_iterator(config()))
        if (entry.path().filename().string().find(".damaged-") != std::string::npos) {
            EXPECT_EQ(readText(entry.path()), damaged);
            ++kept;
        }
    EXPECT_EQ(kept, 1);
}

// A settings document nested 20,000 deep: the launch sets it aside, seeds the defaults, tells the
// user through the notices the window shows, and leaves a small document behind.
TEST_F(Launch, DeeplyNestedSettingsAreSetAsideAndTheUserIsTold) {
    fs::create_directories(config());
    fs::copy_file(fs::path(ARDENO_FIXTURE_DIR) / "settings_nested_20000.json", config() / "settings.json");
    // Built by hand because the notices belong to the delegate, which launch() would already have
    // destroyed.
    UserDefaults defaults(config());
    AppDelegate app(defaults, documents());
    Application application;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(app.application(application));
    (void)::testing::internal::GetCapturedStderr();
    // Has to be an ASSERT: the lines below index the first notice.
    ASSERT_EQ(app.notices.notices.size(), 1u);
    EXPECT_EQ(app.notices.notices[0].kind, Notice::Kind::Warning);
    EXPECT_NE(app.notices.notices[0].text.find("settings.json.damaged-"), std::string::npos)
        << app.notices.notices[0].text;
    EXPECT_EQ(UserDefaults(config()).stringArrayForKey(kFavoriteKey), defaultFavorites());
    // Nesting 20,000 deep takes at least 20,000 opening brackets, so a file below 4096 bytes
    // cannot be the old document.
    EXPECT_LT(fs::file_size(config() / "settings.json"), 4096u);
}

TEST_F(Launch, UnwritableSettingsDoNotStopTheLaunch) {
    fs::create_directories(dir_ / "config");
    // A plain file on the folder's path makes creating the folder fail whatever the user's rights,
    // which permission bits would not do for root.
    std::ofstream(dir_ / "config" / "ardeno-film") << "a file where the folder should be";
    // Kept in the test because the seeds are checked in this object at the end; nothing could be
    // saved for a fresh store to read.
    UserDefaults defaults(config());
    AppDelegate app(defaults, documents());
    Application application;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(app.application(application));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("settings could not be saved"), std::string::npos) << log;
    // The user hears of it too, not only the log.
    ASSERT_EQ(app.notices.notices.size(), 1u);
    EXPECT_EQ(app.notices.notices[0].kind, Notice::Kind::Warning);
    EXPECT_NE(app.notices.notices[0].text.find("settings could not be saved"), std::string::npos);
    // This run still has its seeds.
    EXPECT_EQ(defaults.stringArrayForKey(kFilterListKey), kSeededFilterList);
}

TEST_F(Launch, DocumentsFolderIsCreatedAndExcludedFromBackup) {
    launch();
    ASSERT_TRUE(fs::is_directory(documents()));
    // Tries the mark on the temporary folder first, so a file system without extended attributes
    // skips the rest instead of failing. The folder's creation has been checked by then.
    if (!excludeFromBackup(dir_.path())) GTEST_SKIP() << "no user xattrs on this file system";
    EXPECT_TRUE(isExcludedFromBackup(documents()));
}

TEST_F(Launch, MissingDocumentsFolderThatCannotBeMadeIsNotFatal) {
    fs::create_directories(dir_ / "data");
    // Documents would lie beneath this path, and a plain file cannot hold a folder. That the
    // launch still succeeds is checked inside launch().
    std::ofstream(dir_ / "data" / "ardeno-film") << "x";
    ::testing::internal::CaptureStderr();
    launch();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Documents"), std::string::npos);
}

TEST_F(Launch, BackupExclusionOfAMissingItemStops) {
    UserDefaults defaults(config());
    AppDelegate app(defaults, documents());
    // The call runs in a child process that has to die, and the pattern is matched against that
    // child's error output.
    EXPECT_DEATH(app.addSkipBackupAttributeToItemAtURL(dir_ / "nothing-here"), "AppDelegate.*nothing-here");
}

// A stand-in screen: launch only stores and hands over the pointer, so any address will do.
std::shared_ptr<ViewController> fakeScreen(const std::shared_ptr<int>& owner) {
    // The aliasing constructor shares ownership with the int but points at it as a screen. The int
    // is what gets deleted; the pointer may be compared but not dereferenced.
    return std::shared_ptr<ViewController>(owner, reinterpret_cast<ViewController*>(owner.get()));
}

TEST_F(Launch, PhoneRootScreenIsThePhoneEditor) {
    Application application(DeviceProfile::parse("phone-812@3").value());
    const auto screen = fakeScreen(std::make_shared<int>(1));
    // Records each factory call, so the tests can check that exactly one screen is made as well as
    // which one.
    std::vector<std::pair<RootScreen, std::string>> made;
    application.setScreenFactory([&](RootScreen kind, const std::string& file) {
        made.emplace_back(kind, file);
        return screen;
    });
    std::vector<bool> idle;
    application.setIdleTimerObserver([&](bool disabled) { idle.push_back(disabled); });

    launch(application);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].first, RootScreen::ViewController);
    EXPECT_EQ(made[0].second, "ViewController_iPhone");
    EXPECT_EQ(window_.rootScreen, RootScreen::ViewController);
    EXPECT_EQ(window_.rootViewController, screen);
    EXPECT_EQ(viewController_, screen);
    EXPECT_TRUE(window_.keyAndVisible);
    // Bounds are in points: the scale of 3 does not enter into them.
    EXPECT_EQ(window_.bounds, (Size{375, 812}));
    // The keep-awake request is switched off and on, so the shell always hears it.
    EXPECT_EQ(idle, (std::vector<bool>{false, true}));
    EXPECT_TRUE(application.idleTimerDisabled());
}

TEST_F(Launch, TabletRootScreenIsTheTabletEditorAndViewControllerStaysEmpty) {
    Application application(DeviceProfile::parse("tablet@2").value());
    const auto screen = fakeScreen(std::make_shared<int>(2));
    std::vector<std::pair<RootScreen, std::string>> made;
    application.setScreenFactory([&](RootScreen kind, const std::string& file) {
        made.emplace_back(kind, file);
        return screen;
    });
    launch(application);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].first, RootScreen::iPadViewController);
    EXPECT_EQ(made[0].second, "iPadViewController");
    EXPECT_EQ(window_.rootViewController, screen);
    EXPECT_EQ(window_.bounds, (Size{768, 1024}));
    // The tablet's screen is reachable through the window alone, unlike the phone's, which the
    // delegate also hands out.
    EXPECT_EQ(viewController_, nullptr);
}

TEST(AppDelegate, StateStartsEmptyAndHoldsWhatIsSet) {
    TempDirectory dir;
    UserDefaults defaults(dir.path());
    // application() is not called in this test, so these are the values from construction alone.
    AppDelegate app(defaults, dir / "Documents");
    EXPECT_TRUE(app.thumbnailImage().empty());
    EXPECT_EQ(app.viewController(), nullptr);
    EXPECT_EQ(app.window().rootScreen, RootScreen::None);

    app.setThumbnailImage(Image(Bitmap::rgba(3, 2), 1.0, ImageOrientation::Right));
    // A width of 3 shows that the bitmap is kept as stored; turning it to match the orientation
    // would make it 2.
    EXPECT_EQ(app.thumbnailImage().bitmap().width(), 3);
    EXPECT_EQ(app.thumbnailImage().imageOrientation(), ImageOrientation::Right);
    // The state is never saved.
    EXPECT_FALSE(fs::exists(dir / "settings.json"));
}

}  // namespace
}  // namespace ardeno

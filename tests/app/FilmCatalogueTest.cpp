/*
 * Checks how a category entry leads to film files, strip rows, random picks and favourite texts.
 * An entry is stripped to a key, the key finds a family in the code table, and the family's prefix
 * and a row number make the file name; a stored favourite goes the other way, from its code back
 * to a display name. "Mood" stands in the table twice, so a lookup by key and one by code can give
 * different families. Most tests pass plain values, while those that need stored lists open a
 * store in a temporary folder.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "app/AppDelegate.h"
#include "app/FilmCatalogue.h"
#include "tests/support/TempDirectory.h"

namespace ardeno {
namespace {

using test::TempDirectory;
using List = std::vector<std::string>;

TEST(FilmCatalogue, CategoryKeysDropSpacesAndAmpersands) {
    // An entry made of nothing but spaces and ampersands ends as an empty key, while the dash is
    // neither and passes through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"B&W Classic", "BWClassic"},
        {"B&W High Contrast 2", "BWHighContrast2"},
        {"Negative Portrait", "NegativePortrait"},
        {"Tolvenna", "Tolvenna"},
        {"\u2014", "\u2014"},
        {" & ", ""},
    };
    for (const auto& [entry, key] : cases) EXPECT_EQ(categoryKey(entry), key) << entry;
    // The table is keyed by the stripped form: "B&W Classic" becomes "BWClassic", which finds
    // "BWCC_".
    EXPECT_EQ(filmPrefix(categoryKey("B&W Classic")), "BWCC_");
}

TEST(FilmCatalogue, CodeTableInOrder) {
    const auto table = filmCodeTable();
    ASSERT_EQ(table.size(), 40u);
    EXPECT_EQ(table.front().key, "Tolvenna");
    EXPECT_EQ(table[1].prefix, "MOOD_");
    EXPECT_EQ(table.back().prefix, "BWCF_");
    std::set<std::string_view> prefixes;
    // The loop variable must stay a reference: the last check compares addresses, and a copy of
    // the row would never match the one the lookup returns. Unique prefixes are needed for the
    // same check, as a code shared by two rows could lead to just one of them.
    for (const auto& family : table) {
        SCOPED_TRACE(std::string(family.key));
        EXPECT_EQ(family.prefix.size(), 5u);
        EXPECT_EQ(family.prefix.back(), '_');
        EXPECT_GT(family.films, 0);
        EXPECT_TRUE(prefixes.insert(family.prefix).second) << "prefixes are unique";
        // Every row is found by its own code.
        EXPECT_EQ(filmFamilyForCode(family.code()), &family);
    }

    struct Row {
        const char* key;
        const char* prefix;
        const char* displayName;
        int films;
    };
    // An empty display name is a valid value here, not a gap; favourites of such families are
    // shown under their file name.
    const Row rows[] = {
        {"Tolvenna", "TLVN_", "", 10},
        {"Mood", "MOOD_", "", 10},  // the first "Mood" row wins
        {"Modern2", "MDRN_", "Modern2", 13},
        {"NegativePortrait2", "CNP2_", "Negative Portrait 2", 10},
        {"NegativeClassic2", "CNCS_", "Negative Classic 2", 15},
        {"SlideLandscape", "CSLE_", "Slide Landscape", 5},
        {"InstantWarm", "CIWM_", "Instant Warm", 14},
        {"BWHighContrast2", "BWHT_", "B&W High Contrast 2", 9},
        {"BWColorTone", "BWCT_", "B&W ColorTone", 12},
    };
    for (const auto& row : rows) {
        const FilmFamily* family = filmFamilyForKey(row.key);
        ASSERT_NE(family, nullptr) << row.key;
        EXPECT_EQ(family->prefix, row.prefix);
        EXPECT_EQ(family->displayName, row.displayName);
        EXPECT_EQ(family->films, row.films);
    }
    // The key "Mood" stops at the first row, with 10 films, so this second row, with 7, is reached
    // by its code.
    const FilmFamily* secondMood = filmFamilyForCode("CMOD");
    ASSERT_NE(secondMood, nullptr);
    EXPECT_EQ(secondMood->key, "Mood");
    EXPECT_EQ(secondMood->films, 7);
    // "Favorite" and the dash can stand as categories but have no family, so callers must expect a
    // null pointer.
    EXPECT_EQ(filmFamilyForKey("Favorite"), nullptr);
    EXPECT_EQ(filmFamilyForKey("\u2014"), nullptr);
}

TEST(FilmCatalogue, AssetNames) {
    // Rows count from zero and file names from one, so row 2 is film 03.
    EXPECT_EQ(filmFileName("Tolvenna", 2), "TLVN_03.jpg");
    EXPECT_EQ(filmFileName("Mood", 9), "MOOD_10.jpg");
    EXPECT_EQ(filmFileName("BWClassic", 0), "BWCC_01.jpg");
    EXPECT_EQ(rowNumberText(0), "01");
    EXPECT_EQ(rowNumberText(49), "50");
    // Two digits are a minimum width, not a limit: row 99 gives three.
    EXPECT_EQ(rowNumberText(99), "100");

    EXPECT_EQ(overlayImageName(kLeakTag, 4), (ResourceName{"LEAK-05", "jpg"}));
    EXPECT_EQ(overlayImageName(kLeak2Tag, 11), (ResourceName{"LEAK2-12", "jpg"}));
    EXPECT_EQ(overlayImageName(kFrameTag, 4), (ResourceName{"FRAME-05", "png"}));
    EXPECT_EQ(overlayImageName(kDustTag, 49), (ResourceName{"DUST-50", "jpg"}));
    EXPECT_EQ(overlayImageName(99, 0), (ResourceName{"DUST-01", "jpg"}));  // unknown tags are dust
    EXPECT_EQ(overlayThumbnailName(kLeakTag, 0, false), (ResourceName{"LEKT-01", "jpg"}));
    EXPECT_EQ(overlayThumbnailName(kLeak2Tag, 0, true), (ResourceName{"LEKT2-01", "jpg"}));
    // For frames the last argument chooses between the FR090 and FR180 sets; the row number is
    // formed in the same way for both.
    EXPECT_EQ(overlayThumbnailName(kFrameTag, 19, false), (ResourceName{"FR090-20", "jpg"}));
    EXPECT_EQ(overlayThumbnailName(kFrameTag, 19, true), (ResourceName{"FR180-20", "jpg"}));
    EXPECT_EQ(overlayThumbnailName(kDustTag, 9, false), (ResourceName{"DT09-10", "jpg"}));
    EXPECT_EQ(overlayRowCount(kFrameTag), 20);
    EXPECT_EQ(overlayRowCount(kLeakTag), 50);
    EXPECT_EQ(overlayRowCount(kDustTag), 50);

    EXPECT_TRUE(isBlackAndWhiteFilm("BWCC_01.jpg"));
    EXPECT_TRUE(isBlackAndWhiteFilm("BWCF_05.jpg"));
    EXPECT_FALSE(isBlackAndWhiteFilm("TLVN_01.jpg"));
    // Starting with BW is not enough to count as black and white: BWXX is no known code.
    EXPECT_FALSE(isBlackAndWhiteFilm("BWXX_01.jpg"));
    EXPECT_FALSE(isBlackAndWhiteFilm("LKUP.png"));
}

// What the strips show on a freshly launched store.
TEST(FilmCatalogue, FreshStoreStrips) {
    TempDirectory dir;
    UserDefaults defaults(dir / "config");
    AppDelegate app(defaults, dir / "Documents");
    Application application;
    // The launch has to come first, because it stores the filter list that is read next; value()
    // would throw on a missing one.
    ASSERT_TRUE(app.application(application));

    const List filterList = defaults.stringArrayForKey(kFilterListKey).value();
    List editor, camera;
    // The row count depends on the strip and not on the list. Both strips read the same list from
    // its start, and the camera stops one row earlier, before "Mood".
    for (int row = 0; row < categoryRowCount(StripOwner::Editor); ++row)
        editor.push_back(categoryEntry(filterList, row));
    for (int row = 0; row < categoryRowCount(StripOwner::Camera); ++row)
        camera.push_back(categoryEntry(filterList, row));
    EXPECT_EQ(editor, (List{"\u2014", "Tolvenna", "Mood"}));
    EXPECT_EQ(camera, (List{"\u2014", "Tolvenna"}));

    const std::string key = categoryKey(editor[1]);
    // Stops the test on a wrong count, since the loop below builds exactly ten names to compare
    // with the seeded favourites.
    ASSERT_EQ(filmRowCount(StripOwner::Editor, key), 10);
    List numbers, names;
    for (int row = 0; row < 10; ++row) {
        numbers.push_back(rowNumberText(row));
        names.push_back(filmFileName(key, row));
    }
    EXPECT_EQ(numbers.front(), "01");
    EXPECT_EQ(numbers.back(), "10");
    EXPECT_EQ(names, defaultFavorites());  // "TLVN_01.jpg" … "TLVN_10.jpg"
    EXPECT_EQ(names[2], "TLVN_03.jpg");
    EXPECT_EQ(categoryEntry(filterList, 5), "");  // past the end of the list: nothing
}

// "Favorite" is where closing the filter list screen leaves the editor: its strip stays empty
// whatever the favourites hold.
TEST(FilmCatalogue, FilmRowCounts) {
    struct Case {
        const char* key;
        int editor;
        int camera;
    };
    // Being in the code table does not give a category rows: "BWClassic" has a family and still
    // shows none. "Mood" has rows in the editor but not in the camera.
    const Case cases[] = {
        {"Tolvenna", 10, 10},       {"Mood", 10, 0},     {"\u2014", 0, 0}, {"Favorite", 0, 0},
        {"NegativePortrait", 0, 0}, {"BWClassic", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(filmRowCount(StripOwner::Editor, c.key), c.editor) << c.key;
        EXPECT_EQ(filmRowCount(StripOwner::Camera, c.key), c.camera) << c.key;
    }
}

TEST(FilmCatalogue, RandomNumberFormula) {
    struct Case {
        int low, high;
        std::uint32_t r;
        int expected;
    };
    // The expected values follow low + r % (high - low + 1). For -5 to 5 there are 11 values, 13 %
    // 11 is 2, and -5 + 2 is -3. From INT_MIN to INT_MAX there are 2^32 values, one more than 32
    // unsigned bits can hold, so that width must not wrap to zero and become the divisor.
    const Case cases[] = {
        {0, 9, 0, 0},
        {0, 9, 9, 9},
        {0, 9, 10, 0},
        {0, 9, 4294967295u, 5},  // the remainder is taken on the unsigned value
        {3, 3, 12345, 3},
        {-5, 5, 13, -3},
        {INT_MIN, INT_MAX, 0, INT_MIN},
        {INT_MIN, INT_MAX, 4294967295u, INT_MAX},
        {7, 2, 99, 7},  // an empty range yields low instead of dividing by zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(getRandomNumberBetween(c.low, c.high, c.r), c.expected)
            << c.low << ".." << c.high << " r=" << c.r;
}

TEST(FilmCatalogue, RandomPickStaysInRangeAndReachesEveryFilm) {
    ASSERT_EQ(randomFilmCount(StripOwner::Editor, "Tolvenna"), 10);
    std::set<int> seen;
    // With ten equally likely films, the chance that 2000 draws miss a given one is 0.9^2000,
    // below 10^-90, so the check that all ten were seen does not fail by bad luck.
    for (int i = 0; i < 2000; ++i) {
        const auto row = randomFilmRow(StripOwner::Editor, "Tolvenna");
        ASSERT_TRUE(row.has_value());
        ASSERT_GE(*row, 0);
        ASSERT_LE(*row, 9);
        seen.insert(*row);
    }
    EXPECT_EQ(seen.size(), 10u);

    // "Mood" draws from the second Mood row's count.
    EXPECT_EQ(randomFilmCount(StripOwner::Editor, "Mood"), 7);
    // A count of 7 means rows 0 to 6. value() also fails the test if a draw returns nothing.
    for (int i = 0; i < 500; ++i) ASSERT_LE(randomFilmRow(StripOwner::Editor, "Mood").value(), 6);
    // Categories without films in the strip pick nothing.
    for (const char* key : {"\u2014", "Favorite", "NegativePortrait", "Unknown"})
        EXPECT_EQ(randomFilmRow(StripOwner::Editor, key), std::nullopt) << key;
    // The camera strip has no "Mood" rows, so the same key that gives a film in the editor gives
    // none here.
    EXPECT_EQ(randomFilmRow(StripOwner::Camera, "Mood"), std::nullopt);
}

TEST(FilmCatalogue, FavoriteDisplayText) {
    // The first four characters are the code and the two after the underscore are the number:
    // CNGP_03.jpg splits into CNGP and 03. Without a display name, or with an unknown code, the
    // whole entry stands in for the name. Short and empty entries must still give a text, as the
    // last two cases show.
    const std::pair<const char*, const char*> cases[] = {
        {"CNGP_03.jpg", "Negative Portrait - 03"},
        {"BWHT_07.jpg", "B&W High Contrast 2 - 07"},
        {"CMOD_02.jpg", "Mood - 02"},
        {"MODN_13.jpg", "Modern1 - 13"},
        {"TLVN_03.jpg", "TLVN_03.jpg - 03"},  // house films have no display name
        {"MOOD_10.jpg", "MOOD_10.jpg - 10"},
        {"XXXX_01.jpg", "XXXX_01.jpg - 01"},
        {"CNGP", "Negative Portrait - "},  // too short for a number
        {"", " - "},
    };
    for (const auto& [entry, text] : cases) EXPECT_EQ(favoriteDisplayText(entry), text) << entry;
}

TEST(FilmCatalogue, FavoriteToggle) {
    struct Case {
        List before;
        const char* film;
        bool selected;
        List after;
    };
    // The flag is the state before the press: true takes the film out, false adds it at the end.
    // The other films keep their order.
    const Case cases[] = {
        {{"A", "B", "C"}, "B", true, {"A", "C"}},
        {{"A", "B", "C"}, "D", false, {"A", "B", "C", "D"}},
        {{"B", "A", "B"}, "B", true, {"A", "B"}},  // only the first entry goes
        {{"A"}, "B", true, {"A"}},                 // nothing to remove
        {{}, "A", false, {"A"}},
    };
    for (const auto& c : cases) EXPECT_EQ(toggleFavorite(c.before, c.film, c.selected), c.after) << c.film;

    // Two presses on a film listed once at the end give the list back; listed twice, the film's
    // first place moves to the end.
    const List once{"A", "B"};
    // The inner call finds B listed and removes it, leaving A; the outer one appends it, which
    // gives A, B again.
    EXPECT_EQ(toggleFavorite(toggleFavorite(once, "B", isFavorite(once, "B")), "B", false), once);
    const List twice{"B", "A", "B"};
    // The first press leaves A, B. The second is told the film is not selected and appends without
    // looking for the B still there, so the list ends as A, B, B.
    EXPECT_EQ(toggleFavorite(toggleFavorite(twice, "B", true), "B", false), (List{"A", "B", "B"}));
}

TEST(FilmCatalogue, MarkFavoriteStoresAndFlushes) {
    TempDirectory dir;
    // No launch here, so the favourites key does not exist yet and the lookup below has to treat
    // that as not a favourite.
    UserDefaults defaults(dir.path());
    EXPECT_FALSE(isFavorite(defaults, "TLVN_03.jpg"));

    // An absent list starts empty.
    auto selected = markFavorite(defaults, "TLVN_03.jpg", false);
    ASSERT_TRUE(selected.ok());
    EXPECT_TRUE(*selected);
    EXPECT_EQ(UserDefaults(dir.path()).stringArrayForKey(kFavoriteKey), List{"TLVN_03.jpg"});
    EXPECT_TRUE(isFavorite(defaults, "TLVN_03.jpg"));

    selected = markFavorite(defaults, "TLVN_03.jpg", true);
    ASSERT_TRUE(selected.ok());
    EXPECT_FALSE(*selected);
    // Taking out the last film leaves a stored empty list rather than removing the key; a missing
    // key would not compare equal to it.
    EXPECT_EQ(UserDefaults(dir.path()).stringArrayForKey(kFavoriteKey), List{});
}

}  // namespace
}  // namespace ardeno

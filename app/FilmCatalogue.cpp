/*
 * Answers film questions from one constant table and a few fixed row counts. A stored entry
 * becomes a key through categoryKey(), the key finds a prefix, and prefix and row give the file
 * name; the favourites text goes the other way, from a file name's first four characters back to
 * its table row. The strips' row counts are separate from the table's film counts, and a random
 * pick needs both.
 */
#include "app/FilmCatalogue.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>

#include "platform/LookFolder.h"

namespace ardeno {

namespace {

// Row order matters because "Mood" occurs twice: a key lookup finds the first row, with MOOD_ and
// 10 films, while randomFilmCount() takes the last, with 7. The codes are unique. The array size
// must match the rows, since missing ones would be filled with empty keys that match an empty
// search.
constexpr std::array<FilmFamily, 40> kTable{{
    {"Tolvenna", "TLVN_", "", 10},
    {"Mood", "MOOD_", "", 10},
    {"Modern1", "MODN_", "Modern1", 13},
    {"Modern2", "MDRN_", "Modern2", 13},
    {"Modern3", "MODR_", "Modern3", 13},
    {"NegativePortrait", "CNGP_", "Negative Portrait", 8},
    {"NegativePortrait2", "CNP2_", "Negative Portrait 2", 10},
    {"NegativeLandscape", "CNGL_", "Negative Landscape", 7},
    {"NegativeClassic", "CNCC_", "Negative Classic", 10},
    {"NegativeClassic2", "CNCS_", "Negative Classic 2", 15},
    {"NegativeClassic3", "CNC3_", "Negative Classic 3", 10},
    {"NegativeClassic4", "CNC4_", "Negative Classic 4", 10},
    {"NegativeClassic5", "CNC5_", "Negative Classic 5", 10},
    {"NegativeRed", "CNTR_", "Negative Red", 7},
    {"NegativeYellow", "CNTY_", "Negative Yellow", 10},
    {"NegativeGreen", "CNTG_", "Negative Green", 10},
    {"NegativeBlue", "CNTB_", "Negative Blue", 10},
    {"NegativeCool", "CNCL_", "Negative Cool", 12},
    {"NegativeWarm", "CNWM_", "Negative Warm", 12},
    {"SlidePortrait", "CSPT_", "Slide Portrait", 7},
    {"SlideLandscape", "CSLE_", "Slide Landscape", 5},
    {"SlideClassic", "CSCC_", "Slide Classic", 11},
    {"SlideCool", "CSCL_", "Slide Cool", 9},
    {"SlideWarm", "CSWM_", "Slide Warm", 10},
    {"InstantClassic", "CICC_", "Instant Classic", 15},
    {"InstantClassic2", "CICS_", "Instant Classic 2", 15},
    {"InstantCool", "CICL_", "Instant Cool", 14},
    {"InstantWarm", "CIWM_", "Instant Warm", 14},
    {"Cafe", "CAFE_", "Cafe", 11},
    {"Retro", "RTRO_", "Retro", 11},
    {"Fade", "FADE_", "Fade", 15},
    {"Mood", "CMOD_", "Mood", 7},
    {"BWClassic", "BWCC_", "B&W Classic", 8},
    {"BWClassic2", "BWCL_", "B&W Classic 2", 10},
    {"BWHighContrast", "BWHC_", "B&W High Contrast", 10},
    {"BWHighContrast2", "BWHT_", "B&W High Contrast 2", 9},
    {"BWLowContrast", "BWLC_", "B&W Low Contrast", 13},
    {"BWLowContrast2", "BWLT_", "B&W Low Contrast 2", 9},
    {"BWColorTone", "BWCT_", "B&W ColorTone", 12},
    {"BWColorFilter", "BWCF_", "B&W ColorFilter", 5},
}};

std::string numbered(std::string_view prefix, int row) { return std::string(prefix) + rowNumberText(row); }

}  // namespace

// The strips show only the start of this list, so order decides what is seen: the camera's two
// rows are the dash and Tolvenna, and Mood needs the editor's third.
std::vector<std::string> defaultFilterList() { return {kNoFilmCategory, kTolvennaCategory, kMoodCategory}; }

std::vector<std::string> defaultFavorites() {
    std::vector<std::string> list;
    for (int row = 0; row < 10; ++row) list.push_back(filmFileName(kTolvennaCategory, row));
    return list;
}

std::span<const FilmFamily> filmCodeTable() { return kTable; }

// The pointer refers to the constant table and stays valid for the whole run; null means an
// unknown key.
const FilmFamily* filmFamilyForKey(std::string_view key) {
    for (const auto& family : kTable)
        if (family.key == key) return &family;
    return nullptr;
}

const FilmFamily* filmFamilyForCode(std::string_view code) {
    for (const auto& family : kTable)
        if (family.code() == code) return &family;
    return nullptr;
}

// The dash entry passes through unchanged, since none of its UTF-8 bytes equals a space or an
// ampersand.
std::string categoryKey(std::string_view entry) {
    std::string key;
    key.reserve(entry.size());
    for (char c : entry)
        if (c != ' ' && c != '&') key.push_back(c);
    return key;
}

std::string filmPrefix(std::string_view key) {
    const FilmFamily* family = filmFamilyForKey(key);
    return family ? std::string(family->prefix) : std::string();
}

// Two digits are a minimum, not a limit: row 4 gives "05" and row 99 gives "100".
std::string rowNumberText(int row) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", row + 1);
    return text;
}

std::string filmFileName(std::string_view key, int row) { return numbered(filmPrefix(key), row) + ".jpg"; }

// The underscore is checked too, so "BWCC_03.jpg" passes and "BWCC-03.jpg" does not. The identity
// table LKUP_BW.png gives false, because LKUP is not a code in the table.
bool isBlackAndWhiteFilm(std::string_view fileName) {
    const FilmFamily* family = filmFamilyForCode(fileName.substr(0, 4));
    return family && family->isBlackAndWhite() && fileName.substr(0, 5) == family->prefix;
}

ResourceName overlayImageName(int tag, int row) {
    switch (tag) {
        case kLeakTag:
            return {numbered("LEAK-", row), "jpg"};
        case kLeak2Tag:
            return {numbered("LEAK2-", row), "jpg"};
        case kFrameTag:
            return {numbered("FRAME-", row), "png"};
        default:
            return {numbered("DUST-", row), "jpg"};
    }
}

// Only frames depend on the device, and their thumbnails are jpg although the full images are png:
// row 4 gives FR180-05 on a tablet and FR090-05 on a phone.
ResourceName overlayThumbnailName(int tag, int row, bool tablet) {
    switch (tag) {
        case kLeakTag:
            return {numbered("LEKT-", row), "jpg"};
        case kLeak2Tag:
            return {numbered("LEKT2-", row), "jpg"};
        case kFrameTag:
            return {numbered(tablet ? "FR180-" : "FR090-", row), "jpg"};
        default:
            return {numbered("DT09-", row), "jpg"};
    }
}

int overlayRowCount(int tag) { return tag == kFrameTag ? 20 : 50; }

int categoryRowCount(StripOwner owner) { return owner == StripOwner::Editor ? 3 : 2; }

// Families other than these two get 0 rows whatever the table says, so Cafe shows none despite its
// 11 films.
int filmRowCount(StripOwner owner, std::string_view key) {
    if (key == kTolvennaCategory) return 10;
    if (key == kMoodCategory && owner == StripOwner::Editor) return 10;
    return 0;
}

std::string categoryEntry(const std::vector<std::string>& filterList, int row) {
    return row >= 0 && static_cast<std::size_t>(row) < filterList.size()
               ? filterList[static_cast<std::size_t>(row)]
               : std::string();
}

// Both ends are included: low 3, high 7 and r 12 give a span of 5, a remainder of 2 and the result
// 5.
int getRandomNumberBetween(int low, int high, std::uint32_t r) {
    if (high <= low) return low;
    // The span is at most 2^32, so 64-bit arithmetic neither overflows nor divides by zero.
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low) + 1;
    return static_cast<int>(static_cast<std::int64_t>(low) + static_cast<std::int64_t>(r % span));
}

int getRandomNumberBetween(int low, int high) {
    // Each thread seeds its own generator once, on its first call, so no lock is needed.
    thread_local std::mt19937 generator{std::random_device{}()};
    return getRandomNumberBetween(low, high, static_cast<std::uint32_t>(generator()));
}

std::optional<int> randomFilmCount(StripOwner owner, std::string_view key) {
    // Stops categories without strip rows before the table is read, so Mood on the camera gives no
    // count although the table has one.
    if (filmRowCount(owner, key) == 0) return std::nullopt;
    // Counts are keyed like a dictionary built from the table in order, so a repeated key keeps
    // its last row: "Mood" counts the second Mood row's films.
    std::optional<int> count;
    for (const auto& family : kTable)
        if (family.key == key) count = family.films;
    return count;
}

std::optional<int> randomFilmRow(StripOwner owner, std::string_view key) {
    const auto count = randomFilmCount(owner, key);
    if (!count || *count <= 0) return std::nullopt;
    // The upper bound is inclusive, hence the minus one: a count of 7 picks rows 0 to 6.
    return getRandomNumberBetween(0, *count - 1);
}

std::string favoriteDisplayText(std::string_view entry) {
    if (isImportedLookName(entry))
        return std::string(kImportedCategory) + " - " + importedLookDisplayName(entry);
    // In "CNGP_03.jpg" the digits start at index 5. The length test is needed because substr()
    // throws when the start lies past the end.
    const std::string_view number = entry.size() > 5 ? entry.substr(5, 2) : std::string_view();
    const FilmFamily* family = filmFamilyForCode(entry.substr(0, 4));
    const std::string_view name = family && !family->displayName.empty() ? family->displayName : entry;
    return std::string(name) + " - " + std::string(number);
}

bool isFavorite(const std::vector<std::string>& favorites, std::string_view fileName) {
    return std::find(favorites.begin(), favorites.end(), fileName) != favorites.end();
}

bool isFavorite(const UserDefaults& defaults, std::string_view fileName) {
    return isFavorite(defaults.stringArrayForKey(kFavoriteKey).value_or(std::vector<std::string>{}),
                      fileName);
}

// A selected press on a film that is not in the list changes nothing. An unselected press appends
// without searching, so the caller's flag has to agree with the list.
std::vector<std::string> toggleFavorite(std::vector<std::string> favorites, std::string_view fileName,
                                        bool selected) {
    if (selected) {
        if (auto it = std::find(favorites.begin(), favorites.end(), fileName); it != favorites.end())
            favorites.erase(it);
    } else {
        favorites.emplace_back(fileName);
    }
    return favorites;
}

Expected<bool> markFavorite(UserDefaults& defaults, std::string_view fileName, bool selected) {
    auto list = defaults.stringArrayForKey(kFavoriteKey).value_or(std::vector<std::string>{});
    defaults.setStringArray(toggleFavorite(std::move(list), fileName, selected), kFavoriteKey);
    if (auto written = defaults.synchronize(); !written) return Error{written.error()};
    // The flag passed in is the state before the press, so the new state is its opposite; it is
    // reported only after the flush succeeded.
    return !selected;
}

}  // namespace ardeno

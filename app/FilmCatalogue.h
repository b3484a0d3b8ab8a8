// The film catalogue: category keys, the film code table (asset prefixes, display names, film
// counts), asset naming, the strips' row counts, the random pick and the favourites. Fixed data
// and pure functions, plus the few operations that read or write the stored lists.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UserDefaults.h"

namespace ardeno {

// Stored settings keys.
inline constexpr const char* kFavoriteKey = "Favorite";
inline constexpr const char* kFavDefaultKey = "FavDefault";
inline constexpr const char* kLaunchGuideKey = "LaunchGuide";
inline constexpr const char* kFilterListKey = "FilterList";
inline constexpr const char* kFilterDefaultKey = "FilterDefault";
inline constexpr const char* kLaunchbyDefaultKey = "LaunchbyDefault";
inline constexpr const char* kResizeMoodMaxSizeKey = "ResizeMoodMaxSize";
inline constexpr const char* kFrontCameraKey = "FrontCamera";
inline constexpr const char* kGridKey = "Grid";

// Category keys with a meaning of their own.
inline constexpr const char* kNoFilmCategory = "\u2014";  // "—", the em dash: no film
inline constexpr const char* kTolvennaCategory = "Tolvenna";
inline constexpr const char* kMoodCategory = "Mood";
inline constexpr const char* kFavoriteCategory = "Favorite";
// The user's imported looks, shown after the stored list's categories while there are any.
inline constexpr const char* kImportedCategory = "Imported";
// The category that used to mean "no film"; a stored list starting with it is replaced at launch.
inline constexpr const char* kLegacyNoFilterEntry = "No Filter";

// The name of "no film" in every field that holds a film file name, and the black-and-white
// identity table used by black-and-white films at strength 0.
inline constexpr const char* kIdentityTable = "LKUP.png";
inline constexpr const char* kBlackAndWhiteIdentityTable = "LKUP_BW.png";

// The seeded lists.
std::vector<std::string> defaultFilterList();  // "—", "Tolvenna", "Mood"
std::vector<std::string> defaultFavorites();   // "TLVN_01.jpg" … "TLVN_10.jpg"

struct FilmFamily {
    std::string_view key;          // category key, e.g. "NegativePortrait"
    std::string_view prefix;       // asset prefix: the four-letter code and "_"
    std::string_view displayName;  // favourites screen name; empty for the house collections
    int films;

    std::string_view code() const { return prefix.substr(0, 4); }
    bool isBlackAndWhite() const { return prefix.substr(0, 2) == "BW"; }
};

// The table in its order; lookups take the first row that matches.
std::span<const FilmFamily> filmCodeTable();
const FilmFamily* filmFamilyForKey(std::string_view key);
const FilmFamily* filmFamilyForCode(std::string_view code);  // "CNGP"

// A filter list entry's key: every space and "&" removed ("B&W Classic" → "BWClassic").
std::string categoryKey(std::string_view entry);
// Asset prefix of a category key, empty when the table has none.
std::string filmPrefix(std::string_view key);

// Strip numbers: row + 1 with at least two digits ("01" … "50").
std::string rowNumberText(int row);
// A film's lookup table: prefix + number + ".jpg" ("TLVN_03.jpg" for Tolvenna row 2).
std::string filmFileName(std::string_view key, int row);
// True when the named film's lookup table is black-and-white (its code starts with "BW").
bool isBlackAndWhiteFilm(std::string_view fileName);

// Overlay lists, by list tag: 20 light leaks, 23 second leak set, 26 frames, any other dust.
inline constexpr int kLeakTag = 20;
inline constexpr int kDustTag = 22;
inline constexpr int kLeak2Tag = 23;
inline constexpr int kFrameTag = 26;
struct ResourceName {
    std::string name;
    std::string type;
    bool operator==(const ResourceName&) const = default;
};
ResourceName overlayImageName(int tag, int row);  // "LEAK-05"/"jpg", "FRAME-05"/"png", …
// The list thumbnail; frames have their own size per device ("FR090-" phones, "FR180-" tablets).
ResourceName overlayThumbnailName(int tag, int row, bool tablet);
int overlayRowCount(int tag);  // 20 for frames, else 50

inline const ResourceName kSamplePhoto{"sample", "jpg"};
inline const ResourceName kGrainTexture{"GrainTexture", "jpg"};

// Row counts of the strips.
enum class StripOwner { Editor, Camera };
int categoryRowCount(StripOwner owner);                    // 3 in the editor, 2 on the camera
int filmRowCount(StripOwner owner, std::string_view key);  // Tolvenna 10, Mood 10 (editor), else 0
// Entry row of the stored filter list, empty when the list is shorter (a damaged store).
std::string categoryEntry(const std::vector<std::string>& filterList, int row);

// low + (r mod (high - low + 1)), the remainder on unsigned values; r is uniformly random.
// A range with high < low yields low.
int getRandomNumberBetween(int low, int high);
int getRandomNumberBetween(int low, int high, std::uint32_t r);

// The random pick's range for a category: its film count in the code table (where "Mood" counts
// the second Mood row's 7 films). nullopt when the pick does nothing: the category shows no films
// in the strip or has no count.
std::optional<int> randomFilmCount(StripOwner owner, std::string_view key);
// A random row of that range, or nullopt as above.
std::optional<int> randomFilmRow(StripOwner owner, std::string_view key);

// Favourites screen text: "Negative Portrait - 03" for "CNGP_03.jpg"; an entry whose code has
// no display name shows whole: "TLVN_03.jpg - 03"; an imported look shows "Imported - its name".
std::string favoriteDisplayText(std::string_view entry);

// The favourite button: selected when the list holds the film.
bool isFavorite(const std::vector<std::string>& favorites, std::string_view fileName);
bool isFavorite(const UserDefaults& defaults, std::string_view fileName);
// One press: a selected button removes the first entry equal to fileName; an unselected one
// appends it. Returns the list after the press.
std::vector<std::string> toggleFavorite(std::vector<std::string> favorites, std::string_view fileName,
                                        bool selected);
// The press against the store: reads "Favorite" (absent = empty), toggles, stores and flushes.
// Returns the button's new selection, or the write's error.
Expected<bool> markFavorite(UserDefaults& defaults, std::string_view fileName, bool selected);

}  // namespace ardeno

// User-visible texts. gettext with the English text as the key (domain "ardeno-film"). A few keys
// name places of a phone ("Camera Roll", a settings path); they stay the keys, but what shows in
// English is Linux wording: where the photo went, which folder cannot be written. Texts that carry
// a value name it with a placeholder ("{folder}") inside one whole sentence, so a translator
// always sees the sentence whole.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ardeno {

// Marks a text for the translation template where it is defined; it is translated where it is
// shown. The same definition as GLib's, so the two may meet in one file.
#ifndef N_
#define N_(String) (String)
#endif

inline constexpr const char* kTextDomain = "ardeno-film";

// TRANSLATORS: in English this shows as "Saved in {folder}", {folder} being where the photo went.
inline constexpr const char* kSavedInCameraRollText = N_("Saved in Camera Roll");
// TRANSLATORS: in English this shows as "Ardeno Film cannot use its photo folder.\n{folder} must
// exist and be writable."
inline constexpr const char* kPhotosRefusedText =
    N_("To use photos\nSettings > Privacy > Photos\n > Ardeno Tolvenna App [On]");
inline constexpr const char* kPhotoNotSavedText = N_("The photo could not be saved: {reason}");

// The text for a key in the user's language, with each "{name}" replaced by its value.
std::string localizedString(const char* key,
                            const std::vector<std::pair<std::string, std::string>>& values = {});

}  // namespace ardeno

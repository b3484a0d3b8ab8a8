// The user's imported looks: lookup tables converted from look files, kept as PNG files in
// $XDG_DATA_HOME/ardeno-film/looks. A look's film name (the name every film field holds) is its
// name plus ".look.png", which no catalogue table or resource ends in, so the engine can tell the
// two apart by name alone.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Expected.h"

namespace ardeno {

inline constexpr std::string_view kImportedLookSuffix = ".look.png";
// Names are file names: bounded so that the suffix and a temporary marker still fit any file system.
inline constexpr std::size_t kMaxLookNameBytes = 64;

std::filesystem::path importedLooksDirectory();

// Whether a film name is an imported look's ("Teal.look.png").
bool isImportedLookName(std::string_view filmName);
// "Teal" → "Teal.look.png", and back ("Teal.look.png" → "Teal"; other names come back unchanged).
std::string importedLookFilmName(std::string_view lookName);
std::string importedLookDisplayName(std::string_view filmName);

// Why a look name cannot be used as it stands (empty when it can): it must be 1 to 64 bytes of
// printable text without path separators, "..", a leading dot or space, or control characters.
std::string lookNameProblem(std::string_view name);
// A usable name made from any text (a file's name): unusable characters become "_", the length is
// cut on a character boundary, and an empty result becomes "Look".
std::string safeLookName(std::string_view raw);

// The file of an imported look by its film name; refused when the name is not a safe look name.
// The file need not exist.
Expected<std::filesystem::path> importedLookPath(std::string_view filmName);

}  // namespace ardeno

// The XDG base directories the program keeps its files under.
#pragma once

#include <filesystem>

namespace ardeno {

// $HOME, or the password database's entry for the user when HOME is unset or empty.
std::filesystem::path homeDirectory();
// The folder named by an XDG base-directory variable. An unset, empty or relative value is
// ignored (as the XDG rules require) in favour of defaultUnderHome below the home directory.
std::filesystem::path xdgBaseDirectory(const char* variable, const std::filesystem::path& defaultUnderHome);

// The program's folder name below each base directory.
inline constexpr const char* kApplicationFolder = "ardeno-film";

}  // namespace ardeno

// The program's Documents folder: where the files written for sharing live. Files there are
// replaced atomically (writeFileAtomically in platform/ImageCodec.h).
#pragma once

#include <filesystem>

#include "platform/Expected.h"

namespace ardeno {

// $XDG_DATA_HOME/ardeno-film/Documents (an unset or relative XDG_DATA_HOME means ~/.local/share).
std::filesystem::path standardDocumentsDirectory();

// The folder, created (with its parents) when missing.
Expected<std::filesystem::path> documentsDirectory();
Expected<std::filesystem::path> documentsDirectory(const std::filesystem::path& folder);

// Marks an existing file or folder as not to be backed up: the extended attribute
// "user.xdg.robots.backup" = "false" that XDG-aware backup tools honour. Returns whether the
// attribute was set; a file system without user attributes (tmpfs on older kernels, some FUSE
// mounts) answers false and nothing else happens.
bool excludeFromBackup(const std::filesystem::path& item);
// True when the item carries the exclusion.
bool isExcludedFromBackup(const std::filesystem::path& item);

inline constexpr const char* kBackupAttributeName = "user.xdg.robots.backup";

}  // namespace ardeno

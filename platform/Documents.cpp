/*
 * Prepares the application's Documents folder below the user's data directory, and marks files as
 * left out of backups through an extended attribute.
 */
#include "platform/Documents.h"

#include <sys/xattr.h>

#include <cstring>
#include <string>
#include <system_error>

#include "platform/ImageCodec.h"
#include "platform/XdgDirectories.h"

namespace ardeno {

std::filesystem::path standardDocumentsDirectory() {
    return xdgBaseDirectory("XDG_DATA_HOME", ".local/share") / kApplicationFolder / "Documents";
}

Expected<std::filesystem::path> documentsDirectory() {
    return documentsDirectory(standardDocumentsDirectory());
}

Expected<std::filesystem::path> documentsDirectory(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return makeError(folder.string() + ": cannot create the Documents folder (" + error.message() + ")");
    // Guards the cleaning below, which should only touch a real folder.
    if (!std::filesystem::is_directory(folder, error))
        return makeError(folder.string() + ": the Documents folder is not a folder");
    removeStaleTemporaryFiles(folder);
    return folder;
}

bool excludeFromBackup(const std::filesystem::path& item) {
    static constexpr char kValue[] = "false";
    // strlen leaves out the terminator, so exactly the five bytes of "false" are stored, as
    // isExcludedFromBackup expects.
    return ::setxattr(item.c_str(), kBackupAttributeName, kValue, std::strlen(kValue), 0) == 0;
}

bool isExcludedFromBackup(const std::filesystem::path& item) {
    char value[16] = {};
    const ssize_t n = ::getxattr(item.c_str(), kBackupAttributeName, value, sizeof value - 1);
    // A missing attribute gives -1, and so does a value longer than 15 bytes, which does not fit
    // the buffer; both read as not excluded.
    return n >= 0 && std::string(value, static_cast<std::size_t>(n)) == "false";
}

}  // namespace ardeno

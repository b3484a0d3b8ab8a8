// Bundle resources, looked up by plain file name in the resource folder: $ARDENO_RESOURCES, else
// the build tree's generated bundle, else the installed one (beside the program, wherever the
// install went, else under the prefix the build was configured with). A name with a path separator or ".."
// is refused, so a name from a stored setting or a file can never reach outside the folder.
#pragma once

#include <filesystem>
#include <string>

#include "platform/Expected.h"

namespace ardeno {

std::filesystem::path resourceDirectory();
// The "share" folder of an installed program: <program's folder>/../share, if there is one.
std::filesystem::path installedShareDirectory();
// "TLVN_03.jpg", or a name and a type ("sample", "jpg").
Expected<std::filesystem::path> resourcePath(const std::string& name);
Expected<std::filesystem::path> resourcePath(const std::string& name, const std::string& type);

}  // namespace ardeno

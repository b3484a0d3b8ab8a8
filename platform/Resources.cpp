#include "platform/Resources.h"

#include <cstdlib>

namespace ardeno {

std::filesystem::path resourceDirectory() {
    if (const char* env = std::getenv("ARDENO_RESOURCES"); env && *env) return env;
    std::error_code ec;
    if (std::filesystem::is_directory(ARDENO_RESOURCE_BUILD_DIR, ec)) return ARDENO_RESOURCE_BUILD_DIR;
    return ARDENO_RESOURCE_INSTALL_DIR;
}

Expected<std::filesystem::path> resourcePath(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos)
        return makeError("Refused resource name \"" + name + "\": only plain file names are allowed");
    auto path = resourceDirectory() / name;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return makeError("Missing resource \"" + name + "\" in " + resourceDirectory().string());
    return path;
}

Expected<std::filesystem::path> resourcePath(const std::string& name, const std::string& type) {
    return resourcePath(type.empty() ? name : name + "." + type);
}

}  // namespace ardeno

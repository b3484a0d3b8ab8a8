/*
 * Picks the resource folder and resolves file names inside it. resourcePath() vets the name, joins
 * it to the folder and accepts only a regular file. The folder is worked out afresh on each
 * lookup, so a changed environment or file system takes effect at once.
 */
#include "platform/Resources.h"

#include <cstdlib>

namespace ardeno {

std::filesystem::path installedShareDirectory() {
    std::error_code ec;
    // The link names the running program's file, so /opt/x/bin/app leads to /opt/x/share.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    auto share = program.parent_path().parent_path() / "share";
    return std::filesystem::is_directory(share, ec) ? share : std::filesystem::path{};
}

std::filesystem::path resourceDirectory() {
    // Returned without a check that it exists; a wrong folder shows up as a missing resource.
    if (const char* env = std::getenv("ARDENO_RESOURCES"); env && *env) return env;
    std::error_code ec;
    if (std::filesystem::is_directory(ARDENO_RESOURCE_BUILD_DIR, ec)) return ARDENO_RESOURCE_BUILD_DIR;
    // Installed with another prefix than the configured one (cmake --install --prefix, a package
    // staged elsewhere): the resources sit beside the program.
    if (const auto share = installedShareDirectory(); !share.empty()) {
        auto beside = share / "ardeno-film" / "resources";
        if (std::filesystem::is_directory(beside, ec)) return beside;
    }
    return ARDENO_RESOURCE_INSTALL_DIR;
}

Expected<std::filesystem::path> resourcePath(const std::string& name) {
    // ".." is refused anywhere in the name, so "a..b.jpg" fails as well.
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

/*
 * Creates a uniquely named directory on construction and deletes it, contents included, on
 * destruction.
 */
#include "tests/support/TempDirectory.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace ardeno::test {

TempDirectory::TempDirectory(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = buffer.data();
}

TempDirectory::~TempDirectory() {
    // With an error code remove_all reports failures without throwing a filesystem error out of
    // the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace ardeno::test

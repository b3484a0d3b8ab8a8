// A fresh directory under the system temporary folder, removed with everything in it when the
// object goes away. Tests that write files (settings, documents, saved photos) each get their own.
#pragma once

#include <filesystem>
#include <string>

namespace ardeno::test {

class TempDirectory {
public:
    explicit TempDirectory(const std::string& prefix = "ardeno-test");
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace ardeno::test

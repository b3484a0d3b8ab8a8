/*
 * Checks where the documents folder lies, how it is made, and how a folder is marked as left out
 * of backups. The first test works on the process environment, the others on a temporary folder.
 * The mark is written through the library, then read back both by its own query and straight from
 * the file system.
 */
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "platform/Documents.h"
#include "tests/support/TempDirectory.h"

namespace ardeno {
namespace {

namespace fs = std::filesystem;
using test::TempDirectory;

TEST(Documents, StandardFolderFollowsXdgDataHome) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    // The copy is needed because setenv may invalidate the pointer getenv returned; after that,
    // `saved` only tells whether the variable was set.
    const std::string savedValue = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(standardDocumentsDirectory(), fs::path("/srv/data/ardeno-film/Documents"));
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(standardDocumentsDirectory(),
              fs::path(std::getenv("HOME")) / ".local/share/ardeno-film/Documents");
    if (saved) ::setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
}

TEST(Documents, FolderIsCreatedOrReportedAsAnError) {
    TempDirectory dir;
    const auto made = documentsDirectory(dir / "data" / "Documents");
    ASSERT_TRUE(made.ok()) << made.error();
    EXPECT_TRUE(fs::is_directory(*made));

    // A plain file as parent makes creation fail, whoever runs the test.
    std::ofstream(dir / "file") << "x";
    const auto refused = documentsDirectory(dir / "file" / "Documents");
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("Documents"), std::string::npos);
}

TEST(Documents, BackupExclusionIsAnExtendedAttribute) {
    TempDirectory dir;
    // File systems without user attributes refuse; the exclusion then simply does not happen.
    if (::setxattr(dir.path().c_str(), "user.probe", "1", 1, 0) != 0) GTEST_SKIP() << "no user xattrs here";

    EXPECT_FALSE(isExcludedFromBackup(dir.path()));
    ASSERT_TRUE(excludeFromBackup(dir.path()));
    EXPECT_TRUE(isExcludedFromBackup(dir.path()));
    char value[16] = {};
    // getxattr gives 5 bytes without a terminator; the zeroed buffer ends the string.
    ASSERT_EQ(::getxattr(dir.path().c_str(), "user.xdg.robots.backup", value, sizeof value), 5);
    EXPECT_STREQ(value, "false");
}

TEST(Documents, BackupExclusionOfAMissingItemAnswersNo) {
    TempDirectory dir;
    EXPECT_FALSE(excludeFromBackup(dir / "missing"));
}

}  // namespace
}  // namespace ardeno

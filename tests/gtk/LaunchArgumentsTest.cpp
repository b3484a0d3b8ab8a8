// The window's command line before GTK reads it: "--" ends the options as everywhere, and
// --version is seen only among the options.
#include <gtest/gtest.h>

#include "gtk/LaunchArguments.h"

namespace ardeno::gtk {
namespace {

// Runs launchArguments over a table of command lines with "/home/u" as the working directory and
// compares the rewritten arguments and the two flags. The first "--" is dropped, and a later name
// that begins with a dash gets the directory in front, so it can't be read as an option again.
TEST(LaunchArguments, DoubleDashEndsTheOptionsAndVersionIsAnOption) {
    using Args = std::vector<std::string>;
    // Rows that stop at three values expect no help. In the second row "--version" follows "--",
    // so it becomes "/home/u/--version" and leaves version false, while "a.jpg" has no dash and
    // stays relative.
    const struct {
        Args argv;
        Args arguments;
        bool version;
        bool help = false;
    } cases[] = {
        {{"ardeno-film", "--", "-photo.jpg"}, {"ardeno-film", "/home/u/-photo.jpg"}, false},
        {{"ardeno-film", "--window-size", "800x600", "--", "--version", "a.jpg"},
         {"ardeno-film", "--window-size", "800x600", "/home/u/--version", "a.jpg"},
         false},
        {{"ardeno-film", "--", "--"}, {"ardeno-film", "/home/u/--"}, false},
        {{"ardeno-film", "--version"}, {"ardeno-film", "--version"}, true},
        {{"ardeno-film", "photo.jpg", "/abs/-x.jpg"}, {"ardeno-film", "photo.jpg", "/abs/-x.jpg"}, false},
        {{"ardeno-film"}, {"ardeno-film"}, false},
        {{"ardeno-film", "--help"}, {"ardeno-film", "--help"}, false, true},
        {{"ardeno-film", "-h", "a.jpg"}, {"ardeno-film", "-h", "a.jpg"}, false, true},
        {{"ardeno-film", "--help-gapplication"}, {"ardeno-film", "--help-gapplication"}, false, true},
        {{"ardeno-film", "--", "--help"}, {"ardeno-film", "/home/u/--help"}, false, false},
    };
    for (const auto& c : cases) {
        // The checks below don't stop the loop, so the trace tells which command line failed.
        SCOPED_TRACE(::testing::PrintToString(c.argv));
        const LaunchArguments launch = launchArguments(c.argv, "/home/u");
        EXPECT_EQ(launch.arguments, c.arguments);
        EXPECT_EQ(launch.version, c.version);
        EXPECT_EQ(launch.help, c.help);
    }
}

}  // namespace
}  // namespace ardeno::gtk

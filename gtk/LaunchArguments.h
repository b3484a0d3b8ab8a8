// The program's command line as the user means it, before GApplication parses it. GLib's option
// parser keeps a "--" among the remaining arguments, where GApplication would open it as a file
// named "--"; here "--" ends the options as it does on the command line: it is dropped, and a file
// after it whose name starts with "-" is given by its absolute path, so no parser takes it for an
// option. --version and the help options are answered before GTK starts (no display is needed
// for them).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ardeno::gtk {

struct LaunchArguments {
    std::vector<std::string> arguments;  // argv as GApplication should see it, program name first
    bool version = false;                // --version among the options
    bool help = false;                   // -h, --help or another of GLib's help options among them
};

LaunchArguments launchArguments(const std::vector<std::string>& argv,
                                const std::filesystem::path& workingFolder);

}  // namespace ardeno::gtk

/*
 * Makes one pass over argv, keeping its order, dropping the first "--" and noting version and help
 * requests found before it.
 */
#include "gtk/LaunchArguments.h"

namespace ardeno::gtk {

LaunchArguments launchArguments(const std::vector<std::string>& argv,
                                const std::filesystem::path& workingFolder) {
    LaunchArguments result;
    bool options = true;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (i == 0) {
            result.arguments.push_back(arg);
        } else if (options && arg == "--") {
            options = false;
        } else if (options) {
            if (arg == "--version") result.version = true;
            if (arg == "-h" || arg == "--help" || arg.starts_with("--help-")) result.help = true;
            result.arguments.push_back(arg);
        } else if (arg.starts_with("-")) {
            // A second "--" lands here as well: with /home/u as the folder it becomes /home/u/--,
            // just as "-a.png" becomes /home/u/-a.png.
            result.arguments.push_back((workingFolder / arg).string());
        } else {
            result.arguments.push_back(arg);
        }
    }
    return result;
}

}  // namespace ardeno::gtk

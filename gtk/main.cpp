// ardeno-film: the desktop photo editor.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "gtk/ArdenoApplication.h"
#include "gtk/LaunchArguments.h"
#include "gtk/Text.h"

// Settles the command line first and then does one of three things: prints the version, prints the
// help, or runs the editor. The order matters: translations are bound before help or window text
// is produced, and the renderer is chosen before the application exists.
int main(int argc, char** argv) {
    std::error_code error;
    const auto launch = ardeno::gtk::launchArguments(std::vector<std::string>(argv, argv + argc),
                                                     std::filesystem::current_path(error));
    if (launch.version) {
        std::printf("ardeno-film %s\n", ARDENO_VERSION);
        return 0;
    }
    ardeno::gtk::setUpTranslations();
    if (launch.help) {
        // GLib prints the same help for a plain application with the same options; GTK would first
        // want a display.
        auto help = Gio::Application::create(
            ardeno::gtk::ArdenoApplication::kApplicationId,
            Gio::Application::Flags::HANDLES_OPEN | Gio::Application::Flags::NON_UNIQUE);
        ardeno::gtk::ArdenoApplication::addOptions(*help);
        return help->run(argc, argv);
    }
    ardeno::gtk::chooseRendererForSoftwareGL();
    auto application = ardeno::gtk::ArdenoApplication::create();
    std::vector<char*> arguments;
    // These pointers borrow the strings held by launch.arguments, which must outlive run(). The
    // null added after the loop ends the array and is not counted in the size.
    for (const std::string& arg : launch.arguments) arguments.push_back(const_cast<char*>(arg.c_str()));
    arguments.push_back(nullptr);
    return application->run(static_cast<int>(launch.arguments.size()), arguments.data());
}

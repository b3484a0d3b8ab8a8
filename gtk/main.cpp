// ardeno-film: the desktop photo editor.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "gtk/ArdenoApplication.h"
#include "gtk/LaunchArguments.h"
#include "gtk/Text.h"

int main(int argc, char** argv) {
    std::error_code error;
    const auto launch = ardeno::gtk::launchArguments(std::vector<std::string>(argv, argv + argc),
                                                     std::filesystem::current_path(error));
    if (launch.version) {
        std::printf("ardeno-film %s\n", ARDENO_VERSION);
        return 0;
    }
    ardeno::gtk::setUpTranslations();
    ardeno::gtk::chooseRendererForSoftwareGL();
    auto application = ardeno::gtk::ArdenoApplication::create();
    std::vector<char*> arguments;
    for (const std::string& arg : launch.arguments) arguments.push_back(const_cast<char*>(arg.c_str()));
    arguments.push_back(nullptr);
    return application->run(static_cast<int>(launch.arguments.size()), arguments.data());
}

// ardeno-film: the desktop photo editor.
#include "gtk/ArdenoApplication.h"
#include "gtk/Text.h"

int main(int argc, char** argv) {
    // Locale and catalogue come first, so texts looked up while the application is built are
    // already translated.
    ardeno::gtk::setUpTranslations();
    ardeno::gtk::chooseRendererForSoftwareGL();
    auto application = ardeno::gtk::ArdenoApplication::create();
    return application->run(argc, argv);
}

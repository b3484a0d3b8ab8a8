/*
 * Builds the photo library and location services, hands them to the editor and requests access to
 * each. A null service is skipped, so either can be left out. Refusals come back through
 * callbacks: the library's as an alert placed on the editor, the location's as a text for the
 * caller to show.
 */
#include "gtk/EditorStart.h"

#include <cstdlib>

#include "app/FilmCatalogue.h"
#include "app/ViewController.h"
#include "gtk/Text.h"

namespace ardeno::gtk {

namespace {
constexpr const char* kPhotosAlert =
    "To use photos\nSettings > Privacy > Photos\n > Ardeno Tolvenna App [On]";
}

EditorStartServices makeEditorStartServices() {
    EditorStartServices services;
    services.library = std::make_shared<PhotoLibrary>();
    const char* fixed = std::getenv("ARDENO_FIXED_LOCATION");
    // Only presence counts here: unset or empty gives false, while any other text, even "0", gives
    // true.
    services.fixedLocation = fixed && *fixed;
    services.location = makeLocationService();
    return services;
}

void startEditorServices(ViewController& editor, const EditorStartServices& services,
                         std::function<void()> changed, std::function<void(const std::string&)> unavailable,
                         std::function<void()> openLibraryFolder) {
    if (services.library) {
        editor.setPhotoLibrary(services.library);
        // The callback keeps a bare pointer, so the editor must still exist when the answer
        // arrives.
        ViewController* screen = &editor;
        services.library->requestAuthorization(
            [screen, changed, openLibraryFolder](PhotoLibraryAuthorizationStatus s) {
                if (s != PhotoLibraryAuthorizationStatus::Denied) return;
                Alert alert;
                alert.tag = 27;
                alert.message = kPhotosAlert;
                alert.actions.push_back({"OK", openLibraryFolder});
                // Set before changed() runs, because the window's showScreen() takes the alert
                // from here and clears it.
                screen->presentedAlert = alert;
                if (changed) changed();
            });
    }
    if (services.location) {
        editor.setLocationService(services.location);
        // Held weakly so that a waiting callback doesn't keep the service alive; an answer after
        // its release does nothing.
        std::weak_ptr<LocationService> weak = services.location;
        const bool fixed = services.fixedLocation;
        services.location->requestWhenInUseAuthorization(
            [weak, fixed, unavailable](LocationAuthorizationStatus s) {
                auto location = weak.lock();
                if (!location) return;
                if (s == LocationAuthorizationStatus::AuthorizedWhenInUse ||
                    s == LocationAuthorizationStatus::AuthorizedAlways) {
                    location->startUpdatingLocation();
                } else if (!fixed && unavailable) {
                    // Neither GeoClue nor a fixed location (ARDENO_FIXED_LOCATION) answered.
                    unavailable(_("No location service: photos are saved without GPS"));
                }
            });
    }
}

void layOutRenderPanel(ViewController& editor) {
    editor.renderAndShare().deviceChanged(false);
    editor.renderAndShare().movieBackground.hidden = true;
}

}  // namespace ardeno::gtk

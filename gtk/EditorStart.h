// Start steps of the editor screen in the desktop program: the photo library's access check at
// load (its refusal shown before the first save), the location service asked for when-in-use
// access so a saved photo keeps its GPS, and the render panel laid out hidden.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Location.h"
#include "platform/PhotoLibrary.h"

namespace ardeno {
class ViewController;
}

namespace ardeno::gtk {

struct EditorStartServices {
    std::shared_ptr<PhotoLibrary> library;
    std::shared_ptr<LocationService> location;
    // True when the location comes from the fixed-location setting rather than the system.
    bool fixedLocation = false;
};

// The services for this machine: the library folder of the environment or the default one; the
// fixed location of ARDENO_FIXED_LOCATION, else GeoClue.
EditorStartServices makeEditorStartServices();

// Hands the services to the editor and starts the checks. Answers arrive on the main queue:
// changed() runs after each (the view re-reads the models); unavailable(text) once when neither
// GeoClue nor a fixed location answers.
void startEditorServices(ViewController& editor, const EditorStartServices& services,
                         std::function<void()> changed, std::function<void(const std::string&)> unavailable,
                         std::function<void()> openLibraryFolder);

// The render panel as the editor loads: below the bottom edge, hidden.
void layOutRenderPanel(ViewController& editor);

}  // namespace ardeno::gtk

// What a panel of the editor window needs from the window: the editor screen it shows, and whether
// a task is running. Panels call the editor's operations; what those change reaches the views
// through the screen's signals (see ViewController) and its film picker's (see FilmPicker), which
// each view subscribes to for itself.
#pragma once

#include "gtk/Subscription.h"

namespace ardeno {
class ViewController;
}

namespace ardeno::gtk {

class EditorHost {
public:
    virtual ~EditorHost() = default;
    virtual ViewController& editor() = 0;
    // True while the progress overlay runs a task: nothing may start.
    virtual bool busy() const = 0;
};

}  // namespace ardeno::gtk

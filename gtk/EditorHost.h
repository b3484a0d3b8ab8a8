// What a panel of the editor window needs from the window: the editor screen it shows, and the
// one refresh that re-reads every model after an operation. Panels change nothing themselves:
// they call the editor's operations and then ask for the refresh.
#pragma once

namespace ardeno {
class ViewController;
}

namespace ardeno::gtk {

class EditorHost {
public:
    virtual ~EditorHost() = default;
    virtual ViewController& editor() = 0;
    // Re-reads the models into every panel (after each operation, and when a task ends).
    virtual void refresh() = 0;
    // True while the progress overlay runs a task: nothing may start.
    virtual bool busy() const = 0;
};

}  // namespace ardeno::gtk

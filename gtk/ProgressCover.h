// The progress overlay's view: a spinner over a dimmed cover that takes every click while the
// editor's overlay runs a task on its worker. The window keeps drawing and can be moved meanwhile.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/spinner.h>

namespace ardeno::gtk {

class ProgressCover : public Gtk::Box {
public:
    ProgressCover();
    void setShown(bool shown);

private:
    Gtk::Spinner spinner_;
};

}  // namespace ardeno::gtk

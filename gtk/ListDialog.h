// The filter list and favourites screens as one modal window: a list page per screen, the
// favourites page pushed from the filter list's second row and left with Back. Rows, edit
// controls, toolbar and sheets all come from the screens' models; every operation goes through
// the screen's controller and the page is rebuilt from it afterwards.
#pragma once

#include <gtkmm/actionbar.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/stack.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/ListViewController.h"

namespace ardeno::gtk {

// One list screen: a list box of its rows and an action bar of its toolbar.
class ListPage : public Gtk::Box {
public:
    ListPage(ListScreen& screen, Gtk::Window& sheetParent, std::function<void()> changed);
    ~ListPage() override;
    // Runs work once the current event is over (cancelled when the page goes).
    void later(const std::function<void()>& work, unsigned = 0);

    // Rows, toolbar and edit state from the screen's models.
    void rebuild();
    ListScreen& screen() { return screen_; }
    Gtk::ListBox& list() { return list_; }
    Gtk::ListBoxRow* row(int index) { return list_.get_row_at_index(index); }
    // Runs an operation on the screen and rebuilds: what every event handler does.
    void run(const std::function<void()>& operation);
    // Moves a row by drag or keyboard; keeps the moved row focused.
    void moveRow(int from, int proposed);
    // Shows the screen's sheet, when it has one, as a message dialog.
    void showSheet();

    std::function<void(int row)> onRowActivated;

private:
    Gtk::Widget* makeRow(int index);

    ListScreen& screen_;
    Gtk::Window& sheetParent_;
    std::function<void()> changed_;
    Gtk::ListBox list_;
    Gtk::ActionBar toolbar_;
    std::vector<Gtk::Widget*> toolbarWidgets_;
    std::vector<sigc::connection> pending_;
};

class ListDialog : public Gtk::Window {
public:
    // changed runs after every operation (the editor refreshes its strips); closing the window
    // presses the screen's Close button.
    ListDialog(Gtk::Window& parent, std::shared_ptr<ListViewController> controller,
               std::function<void()> changed);
    ~ListDialog() override;

    ListPage& filterListPage() { return *filterPage_; }
    ListPage* favouritesPage() { return favPage_.get(); }
    bool showingFavourites() const { return stack_.get_visible_child_name() == "favourites"; }
    void showFavourites();
    void goBack();
    Gtk::Button& editButton() { return editButton_; }
    Gtk::Button& leadingButton() { return leadingButton_; }

private:
    ListPage& currentPage();
    void refreshHeader();
    void pressClose();

    std::shared_ptr<ListViewController> controller_;
    std::function<void()> changed_;
    Gtk::HeaderBar header_;
    Gtk::Label title_;
    Gtk::Button leadingButton_, editButton_;
    Gtk::Stack stack_;
    std::unique_ptr<ListPage> filterPage_, favPage_;
    bool closing_ = false;
};

}  // namespace ardeno::gtk

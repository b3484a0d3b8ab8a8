// The edit tools: the grid of tool buttons, and the tool's panel that slides over it with the
// tool's name, value label and slider, cancel and confirm, the Rotate & Flip buttons, the overlay
// list with its turn buttons, and the light-leak choice as a popover. Every control calls the
// tool panel's operation (ViewController::editTools); the panel follows the tool panel's changed
// signal and a task's end.
// The window puts it under the preview (narrow window, Edit tab) or beside it (wide window).
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/picture.h>
#include <gtkmm/popover.h>
#include <gtkmm/scale.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "app/Widgets.h"
#include "gtk/EditorHost.h"

namespace ardeno {
class EditToolPanel;
}

namespace ardeno::gtk {

class EditPanel : public Gtk::Box {
public:
    explicit EditPanel(EditorHost& host);
    ~EditPanel() override;

    // Model → widgets (run by the signals the panel subscribes to).
    void refresh();
    // The grid's columns: a narrow window's tab or a wide window's side column.
    void setWide(bool wide);
    // Shows the light-leak choice as a popover by the tool's button; false for another alert.
    bool presentAlert(const Alert& alert);

    // The tool's panel is open (a tool is being used).
    bool toolOpen() const;
    // The button of a tool button model (null when none).
    Gtk::Button* toolButton(const Button& model);
    Gtk::Scale& slider() { return slider_; }
    Gtk::Label& nameLabel() { return name_; }
    Gtk::Label& valueLabel() { return value_; }
    Gtk::Button& confirmButton() { return confirm_; }
    Gtk::Button& cancelButton() { return cancel_; }
    Gtk::Button& rotateButton() { return rotate90_; }
    Gtk::Button& flipHorizontalButton() { return flipH_; }
    Gtk::Button& flipVerticalButton() { return flipV_; }
    Gtk::Box& overlayTurnRow() { return leakTurnRow_; }
    Gtk::Popover& leakChoice() { return leakChoice_; }
    // The leak choice's buttons: "Light Leaks 1", "Light Leaks 2".
    Gtk::Button& leakChoiceButton(int index) { return leakChoiceButtons_[index]; }
    // The overlay list's cell of a row, once the list has it.
    Gtk::ToggleButton* overlayCell(int row);

private:
    struct Tool {
        Button EditToolPanel::*model;
        int code = 0;
        Gtk::Button button;
    };
    void relabelTools();
    struct OverlayCell {
        Gtk::ToggleButton button;
        Gtk::Picture picture;
    };
    void layOutTools();
    void bindOverlayList();
    void onSliderValue();
    // Runs a tool panel operation from a control, then refreshes, unless a task is running.
    void act(const std::function<void(EditToolPanel&)>& operation);
    // A centred row of icon buttons, each running a tool panel action, appended to the tool box.
    struct TurnButton {
        Gtk::Button& button;
        const char* icon;
        Glib::ustring label;
        void (EditToolPanel::*action)();
    };
    void appendTurnRow(Gtk::Box& row, std::initializer_list<TurnButton> buttons, bool flat);

    EditorHost& host_;
    bool wide_ = false;
    Gtk::Stack stack_;
    Gtk::ScrolledWindow toolsScroll_;
    Gtk::Grid toolsGrid_;
    std::vector<std::unique_ptr<Tool>> tools_;
    std::vector<bool> laidOut_;  // which tools the grid shows (hidden ones leave no gap)
    Gtk::Box toolBox_{Gtk::Orientation::VERTICAL, 6};
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Label name_, value_;
    Gtk::Button cancel_, confirm_;
    Gtk::Scale slider_;
    Gtk::Box rotateRow_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Button rotate90_, flipH_, flipV_;
    Gtk::Box leakTurnRow_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Button leakRotate90_, leakFlipH_, leakFlipV_;
    Gtk::ScrolledWindow leakScroll_;
    Gtk::Box leakBox_{Gtk::Orientation::HORIZONTAL, 4};
    std::vector<std::unique_ptr<OverlayCell>> leakCells_;
    int leakListTag_ = -1, leakListReloads_ = -1;
    Gtk::Popover leakChoice_;
    Gtk::Box leakChoiceBox_{Gtk::Orientation::VERTICAL, 6};
    Gtk::Button leakChoiceButtons_[2], leakChoiceCancel_;
    std::optional<Alert> leakSheet_;
    sigc::connection sliderChanged_;  // blocked while the model's value is shown
    std::optional<bool> labelledForTablet_;
    Subscription toolChanges_, busyChanges_;
    bool pressed_ = false;
    int slides_ = 0;
};

}  // namespace ardeno::gtk

// The film controls: the strength slider with its percentage, Apply, the favourite toggle and the
// random pick, the category strip and the film strip of live thumbnails. The panel follows the
// editor's film picker by its signals, each moving only the widgets that show what it tells of;
// what the screen writes of the film models itself (the guide, the tabs, a render, a task's end)
// comes with the screen's changes, which the window answers with refresh().
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/togglebutton.h>

#include <memory>

#include "gtk/EditorHost.h"
#include "gtk/FilmStrip.h"

namespace ardeno::gtk {

class FilmPanel : public Gtk::Box {
public:
    explicit FilmPanel(EditorHost& host);
    ~FilmPanel() override;

    // Model → widgets, all of them.
    void refresh();
    // The host's editor screen was replaced: the strips bind to the new one.
    void rebindEditor();

    // The slider as a person moves it: press, values, release.
    void moveStrength(int tenths);

    Gtk::Scale& slider() { return slider_; }
    // The percentage, shown by the window over the preview.
    Gtk::Label& percentLabel() { return percent_; }
    Gtk::Button& applyButton() { return apply_; }
    Gtk::ToggleButton& favoriteButton() { return favorite_; }
    Gtk::Button& randomButton() { return random_; }
    // Shown while the chosen film is an imported look: asks, then removes it.
    Gtk::Button& removeLookButton() { return removeLook_; }
    Gtk::Box& strengthRow() { return strengthRow_; }
    Gtk::ScrolledWindow& categoryStrip() { return strips_->categoryStrip(); }
    Gtk::ScrolledWindow& filmStrip() { return strips_->filmStrip(); }
    // The film cell of a row, once the strip has it.
    Gtk::ToggleButton* filmCell(int row) { return strips_->filmCell(row); }
    Gtk::ToggleButton* categoryCell(int row) { return strips_->categoryCell(row); }
    // Thumbnail frames shown so far (all cells).
    std::uint64_t thumbnailFrames() const { return strips_->thumbnailFrames(); }

    // The question before removing the chosen imported look, while it is shown.
    GtkWidget* removeDialog() const { return removeDialog_; }

private:
    void onSliderValue();
    // The picker's signals, bound to the editor screen of the host.
    void watchPicker();
    // The slider's value and the percentage (a strength changed).
    void showStrength();
    // Which film controls show, and how (the controls shown, put away or selected).
    void showControls();
    void showFavorite();
    // The highlight of the chosen film in the strips (another film chosen).
    void showSelection();
    // The editor screen's strips, as this panel shows them.
    FilmStrip::Screen editorStrips();
    void askToRemoveLook();

    EditorHost& host_;
    Gtk::Box strengthRow_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Scale slider_;
    Gtk::Label percent_;
    Gtk::Button apply_, random_, removeLook_;
    Gtk::ToggleButton favorite_;
    std::unique_ptr<FilmStrip> strips_;
    std::unique_ptr<PressWatch> press_;
    GtkWidget* removeDialog_ = nullptr;
    // Blocked while the model's value is shown in the widget.
    sigc::connection sliderChanged_, favoriteToggled_;
    Subscription filmChanged_, strengthChanged_, categoriesChanged_, filmsChanged_, controlsChanged_;
};

}  // namespace ardeno::gtk

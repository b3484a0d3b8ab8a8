// The film controls: the strength slider with its percentage, Apply, the favourite toggle and the
// random pick, the category strip and the film strip of live thumbnails.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/picture.h>
#include <gtkmm/scale.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/togglebutton.h>

#include <memory>
#include <optional>
#include <vector>

#include "Linux/PrismelView.h"
#include "gtk/EditorHost.h"
#include "gtk/FrameSlot.h"

namespace ardeno::gtk {

class FilmPanel : public Gtk::Box {
public:
    explicit FilmPanel(EditorHost& host);
    ~FilmPanel() override;

    // Model → widgets.
    void refresh();

    // The slider as a person moves it: press, values, release.
    void moveStrength(int tenths);

    Gtk::Scale& slider() { return slider_; }
    // The percentage, shown by the window over the preview.
    Gtk::Label& percentLabel() { return percent_; }
    Gtk::Button& applyButton() { return apply_; }
    Gtk::ToggleButton& favoriteButton() { return favorite_; }
    Gtk::Button& randomButton() { return random_; }
    Gtk::Box& strengthRow() { return strengthRow_; }
    Gtk::ScrolledWindow& categoryStrip() { return categoryScroll_; }
    Gtk::ScrolledWindow& filmStrip() { return filmScroll_; }
    // The film cell of a row, once the strip has it.
    Gtk::ToggleButton* filmCell(int row);
    Gtk::ToggleButton* categoryCell(int row);
    // Thumbnail frames shown so far (all cells).
    std::uint64_t thumbnailFrames() const { return thumbnailFrames_; }

private:
    struct Cell {
        Gtk::ToggleButton button;
        Gtk::Box box{Gtk::Orientation::VERTICAL, 2};
        Gtk::Picture picture;
        Gtk::Label number;
        std::unique_ptr<FrameSlot> slot;
        std::weak_ptr<prismel::PrismelView> presenterView;  // the engine view the presenter is attached to
    };
    void rebuildCategories();
    void bindFilmCells();
    void onSliderValue();
    void scrollToChosenFilm();

    EditorHost& host_;
    Gtk::Box strengthRow_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Scale slider_;
    Gtk::Label percent_;
    Gtk::Button apply_, random_;
    Gtk::ToggleButton favorite_;
    Gtk::ScrolledWindow categoryScroll_, filmScroll_;
    Gtk::Box categoryBox_{Gtk::Orientation::HORIZONTAL, 6}, filmBox_{Gtk::Orientation::HORIZONTAL, 0};
    std::vector<std::unique_ptr<Gtk::ToggleButton>> categories_;
    std::vector<std::unique_ptr<Cell>> cells_;
    bool binding_ = false;  // set while models are written into widgets, so their signals are ignored
    bool pressed_ = false;
    std::optional<int> scrolledFor_;
    std::uint64_t thumbnailFrames_ = 0;
};

}  // namespace ardeno::gtk

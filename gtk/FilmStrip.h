// The two film strips of a screen, one above the other: the category strip and the film strip of
// live thumbnails, bound to the screen's two strip models. The editor and the camera both show
// them; what differs between their screens is said by a FilmStrip::Screen.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/picture.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>
#include <gtkmm/togglebutton.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Linux/PrismelView.h"
#include "app/Widgets.h"
#include "gtk/FrameSlot.h"

namespace ardeno {
struct FilterCell;
}

namespace ardeno::gtk {

class FilmStrip : public Gtk::Box {
public:
    // A screen's strips and their operations.
    struct Screen {
        Strip* categories = nullptr;
        Strip* films = nullptr;
        std::function<int()> categoryRows;
        std::function<std::string(int row)> categoryText;
        // The key of the category whose films the film strip shows.
        std::function<std::string()> filmCategory;
        // The film cell of a row, its thumbnail drawn into the cell's view.
        std::function<FilterCell&(int row)> filmCell;
        // The text under a film cell: its number, or an imported look's name.
        std::function<std::string(int row)> filmLabel;
        // A row chosen by the user; what it changes comes back through the owner's signals.
        std::function<void(Strip& strip, int row)> choose;
        // True while a task owns the models: nothing is chosen or drawn then.
        std::function<bool()> busy = [] { return false; };
        // The side of a film cell's thumbnail, in points.
        int cellSide = 0;
        // Whether the screen draws its cells itself when it reloads the film strip; otherwise the
        // strip draws them once after each reload.
        bool drawsOnReload = false;
        // Whether the category strip shows whatever its model's opacity: the editor's first-use
        // guide fades it out, which would leave a blank band where the categories are.
        bool categoriesAlwaysShown = false;
    };

    // Any screen with the two strips and the strip operations.
    template <class Controller>
    static Screen screenOf(
        Controller& c, bool drawsOnReload, std::function<bool()> busy = [] { return false; }) {
        Screen s;
        s.categories = &c.filterTableCategory;
        s.films = &c.filterTableFilter;
        s.categoryRows = [&c] { return c.numberOfRowsInSection(c.filterTableCategory); };
        s.categoryText = [&c](int row) { return c.categoryCellForRow(row).textLabel.text; };
        s.filmCategory = [&c] { return c.filterCategoryName(); };
        s.filmCell = [&c](int row) -> FilterCell& { return c.filterCellForRow(row); };
        s.filmLabel = [&c](int row) { return c.filmLabelForRow(row); };
        s.choose = [&c](Strip& strip, int row) { c.didSelectRowAtIndexPath(strip, row); };
        s.busy = std::move(busy);
        s.cellSide = static_cast<int>(c.device().filmCellWidth());
        s.drawsOnReload = drawsOnReload;
        return s;
    }

    explicit FilmStrip(Screen screen);
    ~FilmStrip() override;

    // Model → widgets: rows, labels, selection, visibility and opacity of both strips.
    void refresh();
    // What each change of the screen's film picker moves. The category strip's rows, texts and
    // highlight (categories changed):
    void showCategories();
    // the film strip's rows and cells, and the category highlighted (another category shown, or
    // its cells to be drawn again):
    void showFilms();
    // the cells highlighted in both strips, the chosen one scrolled into view (another film):
    void showSelection();
    // whether each strip shows, and how opaque (the controls put away or brought back).
    void showShown();
    // Binds the strips to another screen (an editor screen replaced for a new layout): its models,
    // its cells drawn into the same widgets at its cell size. The old screen must not be used any
    // more; refresh() follows.
    void rebind(Screen screen);
    // Whether both strips take input.
    void setEnabled(bool enabled);

    Gtk::ScrolledWindow& categoryStrip() { return categoryScroll_; }
    Gtk::ScrolledWindow& filmStrip() { return filmScroll_; }
    // What the strip says in place of films when the category has none (empty Favourites).
    Gtk::Label& emptyStatus() { return emptyStatus_; }
    // The cell of a row, once the strip has it.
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
        std::weak_ptr<prismel::PrismelView> presenterView;  // the engine view presenting into the slot
    };
    void bindCategories();
    void bindFilmCells();
    void showCategorySelection();
    void scrollToChosenFilm();
    // The name of the category the film strip shows, as its cell in the category strip says it.
    std::string filmCategoryName() const;

    Screen screen_;
    Gtk::ScrolledWindow categoryScroll_, filmScroll_;
    // The film strip, or in its place and at its height the status of a category without films.
    Gtk::Stack filmStack_;
    Gtk::Label emptyStatus_;
    Gtk::Box categoryBox_{Gtk::Orientation::HORIZONTAL, 6}, filmBox_{Gtk::Orientation::HORIZONTAL, 0};
    std::vector<std::unique_ptr<Gtk::ToggleButton>> categories_;
    std::vector<std::unique_ptr<Cell>> cells_;
    std::optional<int> drawnForReloads_;
    std::optional<int> scrolledFor_;
    std::uint64_t thumbnailFrames_ = 0;
};

// Watches a widget's presses and releases (mouse or touch) in the capture phase, leaving the
// widget's own gestures to work: a slider's touch-down and touch-up. `pressed` answers whether the
// press counts (a busy screen takes none); only a counted press is followed by `released`.
class PressWatch {
public:
    PressWatch(Gtk::Widget& widget, std::function<bool()> pressed, std::function<void()> released);
    // Whether a counted press is held now.
    bool held() const { return *held_; }

private:
    std::shared_ptr<bool> held_ = std::make_shared<bool>(false);
};

}  // namespace ardeno::gtk

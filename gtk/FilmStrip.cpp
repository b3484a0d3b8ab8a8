/*
 * Shows a screen's category and film models as two rows of toggle buttons and passes clicks back
 * to the screen. The show functions read the models and the Screen callbacks and set the widgets;
 * a click calls choose and then reads the model again, so the highlight comes from the model and
 * not from the button. Thumbnails take another path: a view's presenter puts frames into the
 * cell's FrameSlot, whose main-queue callback sets the picture. After rebind() the cells stay
 * detached until the film cells are bound again. PressWatch stands apart and follows presses on
 * one widget.
 */
#include "gtk/FilmStrip.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/eventcontrollerlegacy.h>

#include "app/FilmCatalogue.h"
#include "app/ViewController.h"
#include "gtk/Text.h"

namespace ardeno::gtk {

// Builds the containers only; the buttons are made when refresh() or a show function first reads
// the row counts.
FilmStrip::FilmStrip(Screen screen) : Gtk::Box(Gtk::Orientation::VERTICAL, 6), screen_(std::move(screen)) {
    // The strips scroll sideways, by touch or wheel.
    categoryScroll_.set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::NEVER);
    categoryScroll_.set_child(categoryBox_);
    categoryScroll_.add_css_class("category-strip");
    categoryBox_.set_halign(Gtk::Align::START);
    append(categoryScroll_);

    filmScroll_.set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::NEVER);
    filmScroll_.set_child(filmBox_);
    filmScroll_.add_css_class("film-strip");
    filmScroll_.set_kinetic_scrolling(true);
    emptyStatus_.set_wrap(true);
    emptyStatus_.set_justify(Gtk::Justification::CENTER);
    emptyStatus_.set_margin_start(12);
    emptyStatus_.set_margin_end(12);
    emptyStatus_.add_css_class("dim-label");
    emptyStatus_.add_css_class("empty-strip");
    filmStack_.add(filmScroll_, "films");
    filmStack_.add(emptyStatus_, "empty");
    filmStack_.set_vhomogeneous(true);
    append(filmStack_);
}

FilmStrip::~FilmStrip() {
    // The screen's cells outlive these slots: their views must stop presenting into them.
    for (auto& cell : cells_)
        if (auto view = cell->presenterView.lock()) view->setPresenter(nullptr);
}

// Null for a row outside the strip: with 3 cells, rows 0 to 2 give a button and row 3 gives null.
// The pointer lasts until the strip shrinks below that row, since growing the vector does not move
// the heap-held cells.
Gtk::ToggleButton* FilmStrip::filmCell(int row) {
    return row >= 0 && row < static_cast<int>(cells_.size()) ? &cells_[row]->button : nullptr;
}

Gtk::ToggleButton* FilmStrip::categoryCell(int row) {
    return row >= 0 && row < static_cast<int>(categories_.size()) ? categories_[row].get() : nullptr;
}

void FilmStrip::setEnabled(bool enabled) {
    categoryScroll_.set_sensitive(enabled);
    filmScroll_.set_sensitive(enabled);
}

void FilmStrip::refresh() {
    showShown();
    showCategories();
    showFilms();
}

void FilmStrip::showShown() {
    categoryScroll_.set_visible(!screen_.categories->hidden);
    if (screen_.categoriesAlwaysShown) {
        categoryScroll_.set_opacity(1);
        categoryScroll_.set_can_target(true);
    } else {
        // Only the opacity depends on categoriesAlwaysShown; the model's hidden flag above applies
        // either way.
        bindAlpha(categoryScroll_, *screen_.categories);
    }
    filmStack_.set_visible(!screen_.films->hidden);
    bindAlpha(filmStack_, *screen_.films);
    bindAlpha(filmScroll_, *screen_.films);
}

void FilmStrip::showCategories() { bindCategories(); }

void FilmStrip::showFilms() {
    bindFilmCells();
    // Favourites without a film say how one is added, rather than leaving the strip empty.
    const bool noFavourites =
        screen_.filmCategory && screen_.filmCategory() == kFavoriteCategory && screen_.films->rows == 0;
    if (noFavourites)
        emptyStatus_.set_text(_("No favourites yet. Choose a film, then press its star to add it here."));
    filmStack_.set_visible_child(noFavourites ? "empty" : "films");
    // The films shown are of the category now highlighted.
    showCategorySelection();
    scrollToChosenFilm();
}

// An empty selectedRow equals no row, so all toggles go off when nothing is chosen.
void FilmStrip::showSelection() {
    showCategorySelection();
    const auto& selected = screen_.films->selectedRow;
    for (int row = 0; row < static_cast<int>(cells_.size()); ++row)
        cells_[row]->button.set_active(selected == row);
    scrollToChosenFilm();
}

void FilmStrip::showCategorySelection() {
    const auto& selected = screen_.categories->selectedRow;
    for (int row = 0; row < static_cast<int>(categories_.size()); ++row)
        categories_[row]->set_active(selected == row);
}

void FilmStrip::bindCategories() {
    const int rows = screen_.categoryRows();
    // Rows are added and removed at the end only, so the row number captured by a button's click
    // handler stays its index. Going from 5 rows to 3 drops rows 4 and 3 and leaves the handlers
    // of 0 to 2 right.
    while (static_cast<int>(categories_.size()) > rows) {
        categoryBox_.remove(*categories_.back());
        categories_.pop_back();
    }
    while (static_cast<int>(categories_.size()) < rows) {
        const int row = static_cast<int>(categories_.size());
        auto button = std::make_unique<Gtk::ToggleButton>();
        button->add_css_class("flat");
        // (set_active, as the model is shown, emits toggled, never clicked.)
        button->signal_clicked().connect([this, row] {
            if (!screen_.busy()) screen_.choose(*screen_.categories, row);
            // The toggle the click moved shows the model's highlight again (a busy screen took none).
            showCategorySelection();
        });
        categoryBox_.append(*button);
        categories_.push_back(std::move(button));
    }
    for (int row = 0; row < rows; ++row) {
        const std::string text = screen_.categoryText(row);
        categories_[row]->set_label(text);
        // The dash is the category of no film: it is called by its meaning.
        const std::string name = text == kNoFilmCategory ? std::string(_("No film")) : text;
        categories_[row]->set_tooltip_text(name);
        setAccessibleLabel(*categories_[row], name);
        categories_[row]->set_active(screen_.categories->selectedRow == row);
    }
}

void FilmStrip::rebind(Screen screen) {
    screen_ = std::move(screen);
    drawnForReloads_.reset();
    // The same row number on the new screen must count as a new choice: with row 4 chosen on both,
    // a kept value would skip the scroll.
    scrolledFor_.reset();
    for (auto& cell : cells_) {
        // The new screen's cell views get their presenters when the cells are bound again.
        if (auto view = cell->presenterView.lock()) view->setPresenter(nullptr);
        // An emptied weak pointer reads as expired even if the old view still lives, which is what
        // makes bindFilmCells() attach to the new screen's view.
        cell->presenterView.reset();
        // Existing cells are resized here because bindFilmCells() sets the size only on cells it
        // creates.
        cell->picture.set_size_request(screen_.cellSide, screen_.cellSide);
    }
}

void FilmStrip::bindFilmCells() {
    const Strip& films = *screen_.films;
    const int rows = films.rows;
    while (static_cast<int>(cells_.size()) > rows) {
        // The presenter holds a bare pointer to this cell's slot, so it is cleared before
        // pop_back() destroys the slot.
        if (auto view = cells_.back()->presenterView.lock()) view->setPresenter(nullptr);
        filmBox_.remove(cells_.back()->button);
        cells_.pop_back();
    }
    while (static_cast<int>(cells_.size()) < rows) {
        const int row = static_cast<int>(cells_.size());
        auto cell = std::make_unique<Cell>();
        cell->button.add_css_class("flat");
        cell->button.add_css_class("film-cell");
        cell->picture.set_size_request(screen_.cellSide, screen_.cellSide);
        cell->picture.set_can_shrink(true);
        cell->picture.set_keep_aspect_ratio(false);
        cell->box.append(cell->picture);
        cell->box.append(cell->number);
        cell->button.set_child(cell->box);
        cell->button.signal_clicked().connect([this, row] {
            if (!screen_.busy()) screen_.choose(*screen_.films, row);
            showSelection();
        });
        // The bare pointer is good for as long as the callback can run: the cell owns the slot,
        // and a destroyed slot delivers no more frames.
        Cell* raw = cell.get();
        cell->slot = std::make_unique<FrameSlot>([this, raw](const Bitmap& frame) {
            raw->picture.set_paintable(textureForFrame(frame));
            ++thumbnailFrames_;
        });
        filmBox_.append(cell->button);
        cells_.push_back(std::move(cell));
    }
    // Nothing is drawn while a task owns the screen. A screen that does not draw its cells on a
    // reload has them drawn here, once per reload.
    const bool draw = !screen_.busy();
    // With drawnForReloads_ at 4 and the model at 5, the cells are drawn once; the next call finds
    // 5 on both sides and leaves them. An empty value differs from any count.
    const bool reloaded = draw && !screen_.drawsOnReload && drawnForReloads_ != films.reloads;
    // A busy pass does not record the count, so the reload is still due at the first call after
    // the task ends.
    if (draw) drawnForReloads_ = films.reloads;
    const std::string category = filmCategoryName();
    for (int row = 0; row < rows; ++row) {
        Cell& cell = *cells_[row];
        if (draw && cell.presenterView.expired()) {
            // The screen drew this cell before it had a presenter: attach one and draw it again.
            FilterCell& model = screen_.filmCell(row);
            FrameSlot* slot = cell.slot.get();
            // The presenter may be called on the processing queue, so it touches only the slot and
            // no widget.
            model.thumbnailView->setPresenter([slot](const Bitmap& frame) { slot->put(frame); });
            // Held weakly: the strip can clear the presenter later without keeping the view alive,
            // and a view the screen has dropped shows up as expired and is bound afresh.
            cell.presenterView = model.thumbnailView;
            screen_.filmCell(row);
        } else if (reloaded) {
            screen_.filmCell(row);
        }
        const std::string label = screen_.filmLabel ? screen_.filmLabel(row) : rowNumberText(row);
        cell.number.set_text(label);
        cell.number.set_ellipsize(Pango::EllipsizeMode::END);
        // Together with the ellipsis this keeps a long look name from widening its cell.
        cell.number.set_max_width_chars(1);
        cell.button.set_active(films.selectedRow == row);
        // TRANSLATORS: a film cell's name: the film's label (its number, or an imported look's name),
        // then the name of its category.
        setAccessibleLabel(cell.button, Glib::ustring::compose(_("Film %1 of %2"), label, category));
    }
}

// Matches by key but returns the text as displayed; if no row matches, the key itself is returned.
std::string FilmStrip::filmCategoryName() const {
    const std::string key = screen_.filmCategory ? screen_.filmCategory() : std::string();
    const int rows = screen_.categoryRows();
    for (int row = 0; row < rows; ++row)
        if (const std::string text = screen_.categoryText(row); categoryKey(text) == key) return text;
    return key;
}

void FilmStrip::scrollToChosenFilm() {
    // A film chosen by the random pick or the keyboard may sit outside the visible part.
    const auto row = screen_.films->selectedRow;
    // Scrolls once per choice, so a later refresh does not pull back a strip the user has scrolled
    // away. Recording an empty choice lets the same row scroll again when it is next chosen.
    if (!row || row == scrolledFor_ || *row >= static_cast<int>(cells_.size())) {
        scrolledFor_ = row;
        return;
    }
    scrolledFor_ = row;
    Gtk::Widget& cell = cells_[*row]->button;
    auto adjustment = filmScroll_.get_hadjustment();
    graphene_rect_t bounds;
    // Bounds are taken relative to the scrolled box, so they compare directly with the
    // adjustment's value.
    if (!gtk_widget_compute_bounds(cell.gobj(), GTK_WIDGET(filmBox_.gobj()), &bounds)) return;
    const double left = bounds.origin.x, right = left + bounds.size.width;
    // Moves by the least that shows the whole cell. With start 100 and page 300, a cell from 380
    // to 460 ends past 400, so the value becomes 160; one starting at 40 sets it to 40; one
    // already inside moves nothing.
    const double start = adjustment->get_value(), page = adjustment->get_page_size();
    if (left < start)
        adjustment->set_value(left);
    else if (right > start + page)
        adjustment->set_value(right - page);
}

PressWatch::PressWatch(Gtk::Widget& widget, std::function<bool()> pressed, std::function<void()> released) {
    auto legacy = Gtk::EventControllerLegacy::create();
    legacy->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // The handler shares the held flag by shared pointer, since the widget keeps the controller
    // and may outlive the PressWatch.
    legacy->signal_event().connect(
        [held = held_, pressed = std::move(pressed),
         released = std::move(released)](const Glib::RefPtr<const Gdk::Event>& event) {
            const auto type = event->get_event_type();
            if (type == Gdk::Event::Type::BUTTON_PRESS || type == Gdk::Event::Type::TOUCH_BEGIN) {
                // A second button or finger during a counted press is ignored, and the first
                // release ends the press. The flag is already true while pressed() runs, then
                // takes its answer.
                if (!*held) {
                    *held = true;
                    *held = pressed();
                }
            } else if (type == Gdk::Event::Type::BUTTON_RELEASE || type == Gdk::Event::Type::TOUCH_END ||
                       type == Gdk::Event::Type::TOUCH_CANCEL) {
                if (*held) {
                    *held = false;
                    // The flag is cleared first, so held() is false inside released().
                    released();
                }
            }
            // Returning false lets the event go on to the widget's own controllers.
            return false;
        },
        false);
    widget.add_controller(legacy);
}

}  // namespace ardeno::gtk

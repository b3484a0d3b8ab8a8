#include "gtk/FilmPanel.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/eventcontrollerlegacy.h>

#include <algorithm>

#include "app/FilmCatalogue.h"
#include "app/ViewController.h"
#include "gtk/Text.h"

namespace ardeno::gtk {

namespace {

// The view's opacity and whether it takes input: a fully transparent control (the first-use
// guide fades some out) must not catch clicks.
void bindAlpha(Gtk::Widget& widget, const ViewModel& model) {
    widget.set_opacity(model.alpha);
    widget.set_can_target(model.alpha > 0.01);
}

}  // namespace

FilmPanel::FilmPanel(EditorHost& host) : Gtk::Box(Gtk::Orientation::VERTICAL, 6), host_(host) {
    add_css_class("film-panel");
    set_margin_start(8);
    set_margin_end(8);
    set_margin_top(6);
    set_margin_bottom(6);

    // Strength row: slider, percentage, Apply, favourite, random.
    strengthRow_.set_size_request(-1, 40);
    slider_.set_adjustment(Gtk::Adjustment::create(10, 0, 10, 1, 1, 0));
    slider_.set_draw_value(false);
    slider_.set_hexpand(true);
    slider_.set_valign(Gtk::Align::CENTER);
    slider_.set_tooltip_text(_("Film strength"));
    setAccessibleLabel(slider_, _("Film strength"));
    percent_.add_css_class("percent");
    percent_.add_css_class("numeric");
    percent_.set_halign(Gtk::Align::CENTER);
    percent_.set_valign(Gtk::Align::END);
    percent_.set_margin_bottom(24);
    percent_.set_can_target(false);
    apply_.set_label(_("Apply"));
    apply_.set_tooltip_text(_("Bake the film into the photo"));
    apply_.set_valign(Gtk::Align::CENTER);
    favorite_.set_icon_name("non-starred-symbolic");
    favorite_.set_tooltip_text(_("Favourite"));
    favorite_.set_valign(Gtk::Align::CENTER);
    random_.set_icon_name("media-playlist-shuffle-symbolic");
    random_.set_tooltip_text(_("Random film"));
    random_.set_valign(Gtk::Align::CENTER);
    for (auto* b : {static_cast<Gtk::Widget*>(&favorite_), static_cast<Gtk::Widget*>(&random_)})
        b->add_css_class("flat");
    strengthRow_.append(slider_);
    strengthRow_.append(apply_);
    strengthRow_.append(favorite_);
    strengthRow_.append(random_);
    append(strengthRow_);

    // Press and release reach the editor as the slider's touch-down and touch-up; the scale's own
    // gestures still move it, so the events are only watched here, in the capture phase.
    auto legacy = Gtk::EventControllerLegacy::create();
    legacy->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    legacy->signal_event().connect(
        [this](const Glib::RefPtr<const Gdk::Event>& event) {
            const auto type = event->get_event_type();
            if (type == Gdk::Event::Type::BUTTON_PRESS || type == Gdk::Event::Type::TOUCH_BEGIN) {
                if (!host_.busy() && !pressed_) {
                    pressed_ = true;
                    host_.editor().sliderTouchDown();
                    host_.refresh();
                }
            } else if (type == Gdk::Event::Type::BUTTON_RELEASE || type == Gdk::Event::Type::TOUCH_END ||
                       type == Gdk::Event::Type::TOUCH_CANCEL) {
                if (pressed_) {
                    pressed_ = false;
                    host_.editor().sliderTouchUp();
                    host_.refresh();
                }
            }
            return false;
        },
        false);
    slider_.add_controller(legacy);
    slider_.signal_value_changed().connect([this] { onSliderValue(); });

    apply_.signal_clicked().connect([this] {
        if (host_.busy()) return;
        host_.editor().applyFilter();
        host_.refresh();
    });
    favorite_.signal_toggled().connect([this] {
        if (binding_ || host_.busy()) return;
        host_.editor().markFavorite();
        host_.refresh();
    });
    random_.signal_clicked().connect([this] {
        if (host_.busy()) return;
        host_.editor().randomFilter();
        host_.refresh();
    });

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
    append(filmScroll_);
}

FilmPanel::~FilmPanel() {
    // The editor's cells outlive this panel's slots: their views must stop presenting into them.
    for (auto& cell : cells_)
        if (auto view = cell->presenterView.lock()) view->setPresenter(nullptr);
}

void FilmPanel::onSliderValue() {
    if (binding_ || host_.busy()) return;
    ViewController& editor = host_.editor();
    if (pressed_) {
        editor.sliderValueChanged(slider_.get_value());
    } else {
        // Keyboard or wheel: one whole touch.
        editor.sliderTouchDown();
        editor.sliderValueChanged(slider_.get_value());
        editor.sliderTouchUp();
    }
    host_.refresh();
}

void FilmPanel::moveStrength(int tenths) {
    ViewController& editor = host_.editor();
    if (host_.busy() || editor.filterSlider.hidden) return;
    editor.sliderTouchDown();
    editor.sliderValueChanged(std::clamp(tenths, 0, 10));
    editor.sliderTouchUp();
    host_.refresh();
}

Gtk::ToggleButton* FilmPanel::filmCell(int row) {
    return row >= 0 && row < static_cast<int>(cells_.size()) ? &cells_[row]->button : nullptr;
}

Gtk::ToggleButton* FilmPanel::categoryCell(int row) {
    return row >= 0 && row < static_cast<int>(categories_.size()) ? categories_[row].get() : nullptr;
}

void FilmPanel::rebuildCategories() {
    ViewController& editor = host_.editor();
    const int rows = editor.numberOfRowsInSection(editor.filterTableCategory);
    while (static_cast<int>(categories_.size()) > rows) {
        categoryBox_.remove(*categories_.back());
        categories_.pop_back();
    }
    while (static_cast<int>(categories_.size()) < rows) {
        const int row = static_cast<int>(categories_.size());
        auto button = std::make_unique<Gtk::ToggleButton>();
        button->add_css_class("flat");
        button->signal_clicked().connect([this, row] {
            if (binding_ || host_.busy()) return;
            host_.editor().didSelectRowAtIndexPath(host_.editor().filterTableCategory, row);
            host_.refresh();
        });
        categoryBox_.append(*button);
        categories_.push_back(std::move(button));
    }
    for (int row = 0; row < rows; ++row) {
        const std::string text = editor.categoryCellForRow(row).textLabel.text;
        categories_[row]->set_label(text);
        // The dash is the category of no film.
        categories_[row]->set_tooltip_text(text == kNoFilmCategory ? _("No film") : Glib::ustring(text));
        categories_[row]->set_active(editor.filterTableCategory.selectedRow == row);
    }
}

void FilmPanel::bindFilmCells() {
    ViewController& editor = host_.editor();
    const int rows = editor.filterTableFilter.rows;
    while (static_cast<int>(cells_.size()) > rows) {
        if (auto view = cells_.back()->presenterView.lock()) view->setPresenter(nullptr);
        filmBox_.remove(cells_.back()->button);
        cells_.pop_back();
    }
    const int side = static_cast<int>(editor.device().filmCellWidth());
    while (static_cast<int>(cells_.size()) < rows) {
        const int row = static_cast<int>(cells_.size());
        auto cell = std::make_unique<Cell>();
        cell->button.add_css_class("flat");
        cell->button.add_css_class("film-cell");
        cell->picture.set_size_request(side, side);
        cell->picture.set_can_shrink(true);
        cell->picture.set_keep_aspect_ratio(false);
        cell->box.append(cell->picture);
        cell->box.append(cell->number);
        cell->button.set_child(cell->box);
        cell->button.signal_clicked().connect([this, row] {
            if (binding_ || host_.busy()) return;
            host_.editor().didSelectRowAtIndexPath(host_.editor().filterTableFilter, row);
            host_.refresh();
        });
        Cell* raw = cell.get();
        cell->slot = std::make_unique<FrameSlot>([this, raw](const Bitmap& frame) {
            raw->picture.set_paintable(textureForFrame(frame));
            ++thumbnailFrames_;
        });
        filmBox_.append(cell->button);
        cells_.push_back(std::move(cell));
    }
    for (int row = 0; row < rows; ++row) {
        Cell& cell = *cells_[row];
        if (cell.presenterView.expired() && !host_.busy()) {
            // The strip drew this cell before it had a presenter: attach one and draw it again.
            FilterCell& model = editor.filterCellForRow(row);
            FrameSlot* slot = cell.slot.get();
            model.thumbnailView->setPresenter([slot](const Bitmap& frame) { slot->put(frame); });
            cell.presenterView = model.thumbnailView;
            editor.filterCellForRow(row);
        }
        cell.number.set_text(rowNumberText(row));
        cell.button.set_active(editor.filterTableFilter.selectedRow == row);
        setAccessibleLabel(cell.button, std::string(_("Film")) + " " + rowNumberText(row));
    }
}

void FilmPanel::scrollToChosenFilm() {
    // A film chosen by the random pick or the keyboard may sit outside the visible part.
    const auto row = host_.editor().filterTableFilter.selectedRow;
    if (!row || row == scrolledFor_ || *row >= static_cast<int>(cells_.size())) {
        scrolledFor_ = row;
        return;
    }
    scrolledFor_ = row;
    Gtk::Widget& cell = cells_[*row]->button;
    auto adjustment = filmScroll_.get_hadjustment();
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(cell.gobj(), GTK_WIDGET(filmBox_.gobj()), &bounds)) return;
    const double left = bounds.origin.x, right = left + bounds.size.width;
    const double start = adjustment->get_value(), page = adjustment->get_page_size();
    if (left < start)
        adjustment->set_value(left);
    else if (right > start + page)
        adjustment->set_value(right - page);
}

void FilmPanel::refresh() {
    ViewController& editor = host_.editor();
    binding_ = true;
    slider_.set_visible(!editor.filterSlider.hidden);
    slider_.set_range(editor.filterSlider.minimumValue, editor.filterSlider.maximumValue);
    if (!pressed_ || slider_.get_value() != editor.filterSlider.value)
        slider_.set_value(editor.filterSlider.value);
    bindAlpha(slider_, editor.filterSlider);
    percent_.set_visible(!editor.filterSlider.hidden && !editor.filterPercent.hidden);
    percent_.set_text(editor.filterPercent.text);
    apply_.set_visible(!editor.filterApplyButton.hidden);
    bindAlpha(apply_, editor.filterApplyButton);
    favorite_.set_visible(!editor.buttonFavorite.hidden);
    favorite_.set_active(editor.buttonFavorite.selected);
    favorite_.set_icon_name(editor.buttonFavorite.selected ? "starred-symbolic" : "non-starred-symbolic");
    random_.set_visible(!editor.buttonRandom.hidden);

    categoryScroll_.set_visible(!editor.filterTableCategory.hidden);
    bindAlpha(categoryScroll_, editor.filterTableCategory);
    rebuildCategories();
    filmScroll_.set_visible(!editor.filterTableFilter.hidden);
    bindFilmCells();
    scrollToChosenFilm();
    binding_ = false;
}

}  // namespace ardeno::gtk

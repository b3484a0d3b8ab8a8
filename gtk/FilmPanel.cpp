/*
 * Shows the strength slider, the film buttons and the film strip, and passes what the user does
 * with them to the editor. Control runs in a loop: a widget's handler calls the editor, and the
 * panel then repaints from the editor's state, either through the picker's signals or by a direct
 * show call. The editor's values are the truth and the widgets mirror them, so handlers do not
 * keep a widget's new value themselves. Writes back to the slider and the star are made with their
 * own signal connections blocked, which stops the loop from feeding itself. Handlers that would
 * change the photo or film first check that the host is not busy.
 */
#include "gtk/FilmPanel.h"

#include <adwaita.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>

#include "app/FilmCatalogue.h"
#include "app/ViewController.h"
#include "gtk/EditorStart.h"
#include "gtk/Text.h"
#include "platform/LookFolder.h"

namespace ardeno::gtk {

FilmPanel::FilmPanel(EditorHost& host) : Gtk::Box(Gtk::Orientation::VERTICAL, 6), host_(host) {
    add_css_class("film-panel");
    set_margin_start(8);
    set_margin_end(8);
    set_margin_top(6);
    set_margin_bottom(6);

    // Strength row: slider, percentage, Apply, favourite, random.
    strengthRow_.set_size_request(-1, 40);
    // The value starts at 10 in a range of 0 to 10, and both step and page are 1, so a key press
    // moves by one whole tenth.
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
    // Pointer events pass through the label to whatever lies beneath it.
    percent_.set_can_target(false);
    apply_.set_label(_("Apply"));
    apply_.set_tooltip_text(_("Bake the film into the photo"));
    apply_.set_valign(Gtk::Align::CENTER);
    favorite_.set_icon_name("non-starred-symbolic");
    favorite_.set_tooltip_text(_("Favourite"));
    setAccessibleLabel(favorite_, _("Favourite"));
    favorite_.set_valign(Gtk::Align::CENTER);
    random_.set_icon_name("media-playlist-shuffle-symbolic");
    random_.set_tooltip_text(_("Random film"));
    setAccessibleLabel(random_, _("Random film"));
    random_.set_valign(Gtk::Align::CENTER);
    removeLook_.set_icon_name("user-trash-symbolic");
    removeLook_.set_tooltip_text(_("Remove this imported look"));
    removeLook_.set_valign(Gtk::Align::CENTER);
    for (auto* b : {static_cast<Gtk::Widget*>(&favorite_), static_cast<Gtk::Widget*>(&random_),
                    static_cast<Gtk::Widget*>(&removeLook_)})
        b->add_css_class("flat");
    strengthRow_.append(slider_);
    strengthRow_.append(apply_);
    strengthRow_.append(favorite_);
    strengthRow_.append(removeLook_);
    strengthRow_.append(random_);
    append(strengthRow_);

    // Press and release reach the editor as the slider's touch-down and touch-up.
    press_ = std::make_unique<PressWatch>(
        slider_,
        [this] {
            if (host_.busy()) return false;
            host_.editor().sliderTouchDown();
            return true;
        },
        [this] { host_.editor().sliderTouchUp(); });
    // The connection is kept so that showStrength() and showControls() can block it while they
    // write to the slider; otherwise their writes would arrive in onSliderValue() as if the user
    // had moved it.
    sliderChanged_ = slider_.signal_value_changed().connect([this] { onSliderValue(); });

    apply_.signal_clicked().connect([this] {
        if (!host_.busy()) host_.editor().applyFilter();
    });
    // GTK has already flipped the button when this runs. showFavorite() is therefore called even
    // when busy, where it puts the star back to the editor's state.
    favoriteToggled_ = favorite_.signal_toggled().connect([this] {
        if (!host_.busy()) host_.editor().markFavorite();
        // A favourite that could not be stored leaves the star as it was.
        showFavorite();
    });
    random_.signal_clicked().connect([this] {
        if (!host_.busy()) host_.editor().randomFilter();
    });
    removeLook_.signal_clicked().connect([this] { askToRemoveLook(); });

    // The editor draws its film cells itself whenever it reloads the strip.
    strips_ = std::make_unique<FilmStrip>(editorStrips());
    append(*strips_);
    // Comes after the strip is made, because the picker's handlers use strips_ without a null
    // check.
    watchPicker();
}

// Ties each picker signal to the smallest repaint that covers it, so a strength change does not
// touch the strip.
void FilmPanel::watchPicker() {
    FilmPicker& picker = host_.editor().filmPicker();
    // While a task runs the worker owns the models; its end shows them all (refresh()).
    strengthChanged_ = Subscription(picker.onStrengthChanged, [this] {
        if (!host_.busy()) showStrength();
    });
    filmChanged_ = Subscription(picker.onFilmChanged, [this] {
        if (host_.busy()) return;
        showStrength();
        showControls();
        showSelection();
    });
    categoriesChanged_ = Subscription(picker.onCategoriesChanged, [this] {
        if (!host_.busy()) strips_->showCategories();
    });
    filmsChanged_ = Subscription(picker.onFilmsChanged, [this] {
        if (host_.busy()) return;
        strips_->showFilms();
    });
    controlsChanged_ = Subscription(picker.onControlsChanged, [this] {
        if (host_.busy()) return;
        showControls();
        strips_->showShown();
    });
}

// Gives the existing strip a newly built screen description; the picker subscriptions are not
// renewed here.
void FilmPanel::rebindEditor() { strips_->rebind(editorStrips()); }

FilmPanel::~FilmPanel() {
    if (removeDialog_) {
        // The dialog's handler holds a bare pointer to this panel, so an open dialog must not
        // outlive it. The weak pointer is removed first: if something else still kept the dialog
        // alive, its later end would write null into a member that no longer exists.
        g_object_remove_weak_pointer(G_OBJECT(removeDialog_), reinterpret_cast<gpointer*>(&removeDialog_));
        gtk_window_destroy(GTK_WINDOW(removeDialog_));
    }
}

void FilmPanel::askToRemoveLook() {
    if (host_.busy() || !host_.editor().chosenFilmIsImportedLook()) return;
    const std::string name = importedLookDisplayName(host_.editor().filterPreviewName());
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    GtkWidget* ask = adw_message_dialog_new(
        window ? window->gobj() : nullptr, _("Remove This Look?"),
        Glib::ustring::compose(
            _("“%1” is removed from your imported looks. The file it was imported from is kept."), name)
            .c_str());
    // Takes pairs of response id and label, ended by nullptr. The ids are the strings the response
    // handler compares.
    adw_message_dialog_add_responses(ADW_MESSAGE_DIALOG(ask), "cancel", _("_Cancel"), "remove", _("_Remove"),
                                     nullptr);
    adw_message_dialog_set_response_appearance(ADW_MESSAGE_DIALOG(ask), "remove", ADW_RESPONSE_DESTRUCTIVE);
    adw_message_dialog_set_default_response(ADW_MESSAGE_DIALOG(ask), "cancel");
    // Escape or closing the dialog answers "cancel", as does Enter by default, so removal takes a
    // deliberate choice.
    adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(ask), "cancel");
    // The panel lives as long as its window, which the dialog is modal over.
    g_signal_connect(ask, "response", G_CALLBACK(+[](AdwMessageDialog*, const char* response, gpointer data) {
                         auto* panel = static_cast<FilmPanel*>(data);
                         // Busy is checked again because a task may have started since the
                         // question was asked.
                         if (std::string_view(response) != "remove" || panel->host_.busy()) return;
                         panel->host_.editor().removeChosenLook();
                     }),
                     this);
    removeDialog_ = ask;
    g_object_add_weak_pointer(G_OBJECT(ask), reinterpret_cast<gpointer*>(&removeDialog_));
    gtk_window_present(GTK_WINDOW(ask));
}

FilmStrip::Screen FilmPanel::editorStrips() {
    auto screen = FilmStrip::screenOf(host_.editor(), true, [this] { return host_.busy(); });
    // The categories stay readable while the first-use guide points at the films.
    screen.categoriesAlwaysShown = true;
    return screen;
}

// Handles moves made by the user; the panel's own writes are blocked from reaching it.
void FilmPanel::onSliderValue() {
    if (host_.busy()) return;
    ViewController& editor = host_.editor();
    // While the slider is held, the raw value goes through, for example 6.4. Otherwise it is
    // rounded to a whole tenth: 6.4 gives 6 and 6.5 gives 7.
    if (press_->held()) {
        editor.sliderValueChanged(slider_.get_value());
    } else {
        // Keyboard or wheel: one whole step, drawn once.
        editor.stepStrength(static_cast<int>(std::lround(slider_.get_value())));
    }
    // A move within the same tenth tells nobody; the slider still rests on the tenth.
    showStrength();
}

// The argument is the wanted position, not a distance: 12 becomes 10 and -1 becomes 0. Nothing
// happens while the editor hides the slider.
void FilmPanel::moveStrength(int tenths) {
    ViewController& editor = host_.editor();
    if (host_.busy() || editor.filterSlider.hidden) return;
    editor.stepStrength(std::clamp(tenths, 0, 10));
}

void FilmPanel::showStrength() {
    const ViewController& editor = host_.editor();
    const ScopedBlock quiet(sliderChanged_);
    if (slider_.get_value() != editor.filterSlider.value) slider_.set_value(editor.filterSlider.value);
    // raw() compares plain bytes, where comparing the ustring itself would use the locale's
    // collation.
    if (percent_.get_text().raw() != editor.filterPercent.text) percent_.set_text(editor.filterPercent.text);
}

void FilmPanel::showControls() {
    const ViewController& editor = host_.editor();
    {
        // The block must cover set_range() too: GTK clamps the value into the new range and
        // signals the change, so a slider at 10 given an upper end of 5 would report 5 as a user's
        // move.
        const ScopedBlock quiet(sliderChanged_);
        slider_.set_visible(!editor.filterSlider.hidden);
        slider_.set_range(editor.filterSlider.minimumValue, editor.filterSlider.maximumValue);
        bindAlpha(slider_, editor.filterSlider);
    }
    // The bubble shows only with a value in it: never an empty pill over the photo.
    percent_.set_visible(!editor.filterSlider.hidden && !editor.filterPercent.hidden &&
                         !editor.filterPercent.text.empty());
    if (percent_.get_text().raw() != editor.filterPercent.text) percent_.set_text(editor.filterPercent.text);
    apply_.set_visible(!editor.filterApplyButton.hidden);
    bindAlpha(apply_, editor.filterApplyButton);
    favorite_.set_visible(!editor.buttonFavorite.hidden);
    showFavorite();
    random_.set_visible(!editor.buttonRandom.hidden);
    removeLook_.set_visible(!editor.filterSlider.hidden && editor.chosenFilmIsImportedLook());
}

// Paints the star from the editor's flag. Without the block, set_active() would emit toggled and
// mark the favourite a second time.
void FilmPanel::showFavorite() {
    const bool selected = host_.editor().buttonFavorite.selected;
    const ScopedBlock quiet(favoriteToggled_);
    favorite_.set_active(selected);
    favorite_.set_icon_name(selected ? "starred-symbolic" : "non-starred-symbolic");
}

void FilmPanel::showSelection() { strips_->showSelection(); }

// Controls come first because they set the slider's range. A strength written before that would be
// clamped to the old range: 8 against an upper end of 5 would land on 5.
void FilmPanel::refresh() {
    showControls();
    showStrength();
    strips_->refresh();
}

}  // namespace ardeno::gtk

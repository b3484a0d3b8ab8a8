/*
 * Builds the widgets of a camera window and keeps them in step with one PhotoViewController, whose
 * models hold the state. User input goes to that controller, mostly through act(), and the show…
 * methods then copy the models back into the widgets. Film changes return by the film picker's
 * signals instead. Frames arrive on the processing queue: the presenter stores the picture's
 * corners under a mutex and hands the bitmap to a FrameSlot, which updates the preview on the main
 * thread. Closing is a request from the screen; handling it sets closing_, after which the
 * handlers leave the controller alone. The destructor has to unhook every callback before the
 * screen goes.
 */
#include "gtk/CameraWindow.h"

#include <gdk/gdkkeysyms.h>
#include <gio/gio.h>
#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/image.h>

#include <algorithm>
#include <cmath>

#include "app/FilmCatalogue.h"
#include "gtk/Text.h"

namespace ardeno::gtk {

namespace {

// The label is appended after the image because setControlText finds it as the box's last child.
void setControl(Gtk::Button& button, const char* icon, const std::string& tooltip) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(icon);
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->add_css_class("numeric");
    box->append(*image);
    box->append(*label);
    button.set_child(*box);
    button.set_tooltip_text(tooltip);
    setAccessibleLabel(button, tooltip);
    button.add_css_class("flat");
    button.add_css_class("camera-control");
}

// A button whose child is not the box made by setControl is left as it is. Empty text hides the
// label, so the button shrinks to its icon without the box's spacing.
void setControlText(Gtk::Button& button, const std::string& text) {
    auto* box = dynamic_cast<Gtk::Box*>(button.get_child());
    if (!box) return;
    if (auto* label = dynamic_cast<Gtk::Label*>(box->get_last_child())) {
        label->set_text(text);
        label->set_visible(!text.empty());
    }
}

}  // namespace

// The order matters throughout: the screen gets its services, film and request handler before
// viewDidLoad, the widgets exist before anything is shown in them, and the picker's signals are
// connected only after the first refresh.
CameraWindow::CameraWindow(AppDelegate& delegate, CameraWindowOptions options, std::function<void()> closed)
    : delegate_(delegate), closed_(std::move(closed)) {
    set_title(_("Camera"));
    set_icon_name("film.ardeno.ArdenoFilm");
    set_default_size(options.width, options.height);
    set_size_request(360, 560);
    add_css_class("camera-window");

    // The phone screen in a narrow window, the tablet's in a wide one.
    layout_ = layoutForSize(options.width, options.height);
    // The starting size also decides the controller's class below. A later resize across the
    // layout threshold rearranges the widgets through applyLayout but keeps this controller.
    const DeviceProfile device = profileForWindow(options.width, options.height, get_scale_factor());
    if (layout_ == LayoutKind::Wide)
        screen_ = std::make_unique<iPadPhotoViewController>(delegate_, device);
    else
        screen_ = std::make_unique<PhotoViewController>(delegate_, device);
    // Only services that were given are passed on; a null one must not replace what the screen
    // would use by itself.
    if (options.library) screen_->setPhotoLibrary(options.library);
    if (options.location) screen_->setLocationService(options.location);
    if (options.scheduler) screen_->setScheduler(options.scheduler);
    if (!options.sessionPreset.empty()) screen_->setSessionPreset(options.sessionPreset);
    screen_->setStartingFilmChoice(options.film);
    screen_->setRequestHandler([this](CameraRequest request) { handleRequest(request); });

    buildWidgets();
    libraryFolder_ = options.library ? options.library->folder() : PhotoLibrary::defaultFolder();
    // Needs buildWidgets to have run, since that creates toastOverlay_, and must come before
    // refresh, which ends in showControls and may post toasts or an alert through notices_.
    notices_ = std::make_unique<Notices>(*this, toastOverlay_, libraryFolder_);

    // Live frames: presented on the processing queue, shown on the main thread, newest first.
    previewSlot_ = std::make_unique<FrameSlot>([this](const Bitmap& frame) {
        preview_.setTexture(textureForFrame(frame));
        marks_.queue_draw();
    });
    // The presenter is held by the view itself, so capturing a shared pointer there would make the
    // view keep itself alive.
    std::weak_ptr<prismel::PrismelView> weakView = screen_->previewView();
    // Runs on the processing queue, so it touches no widget. The corners are stored before the
    // frame is put in the slot, so by the time the main thread shows the frame and redraws the
    // marks, pictureRect reads corners at least as new as that picture.
    screen_->previewView()->setPresenter([this, weakView, slot = previewSlot_.get()](const Bitmap& frame) {
        if (auto view = weakView.lock()) {
            const auto v = view->imageVertices();
            std::lock_guard lock(verticesMutex_);
            std::copy(v.begin(), v.end(), vertices_.begin());
        }
        slot->put(frame);
    });

    screen_->viewDidLoad();
    applyLayout(layout_);
    refresh();
    watchPicker();
    // The countdown, a finished capture, the camera's end and cameras coming and going change the
    // models besides the window's own operations; the screen says so.
    changesObserver_ = screen_->changes.addObserver([this] { showControls(); });
    noticesObserver_ = screen_->notices.addObserver([this] { showNotices(); });
}

// Everything that captured this window is detached while the screen still exists, because the
// subscriptions and observers refer to objects reached through it. The request handler goes before
// viewDidDisappear, so the screen cannot call back into a window being destroyed, and the
// presenter is cleared because it holds a bare pointer to the frame slot.
CameraWindow::~CameraWindow() {
    resizeTimer_.disconnect();
    if (screen_) {
        for (Subscription* s :
             {&filmChanged_, &strengthChanged_, &categoriesChanged_, &filmsChanged_, &controlsChanged_})
            s->reset();
        screen_->changes.removeObserver(changesObserver_);
        screen_->notices.removeObserver(noticesObserver_);
        screen_->setRequestHandler(nullptr);
        screen_->viewDidDisappear();
        screen_->previewView()->setPresenter(nullptr);
        filmStrips_.reset();  // its cells' views belong to the screen
        screen_.reset();
    }
}

void CameraWindow::buildWidgets() {
    // The picture, with the grid and the reticles drawn over it and the big label in its middle.
    setAccessibleLabel(preview_, _("Camera preview"));
    preview_.set_hexpand(true);
    preview_.set_vexpand(true);
    preview_.setResizeHandler([this](int w, int h) { previewResized(w, h); });
    previewOverlay_.set_child(preview_);
    // The drawing area lies over the whole picture and would otherwise take the taps meant for the
    // preview's gesture; the big label is made transparent to input for the same reason.
    marks_.set_can_target(false);
    marks_.set_draw_func(
        [this](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h) { drawMarks(cr, w, h); });
    previewOverlay_.add_overlay(marks_);
    percent_.add_css_class("camera-big-label");
    percent_.add_css_class("numeric");
    percent_.set_halign(Gtk::Align::CENTER);
    percent_.set_valign(Gtk::Align::CENTER);
    percent_.set_can_target(false);
    previewOverlay_.add_overlay(percent_);
    // Without a camera the picture would be a black area: the page says what to check instead.
    GtkWidget* page = adw_status_page_new();
    adw_status_page_set_icon_name(ADW_STATUS_PAGE(page), "camera-disabled-symbolic");
    adw_status_page_set_title(ADW_STATUS_PAGE(page), _("No Camera Found"));
    adw_status_page_set_description(
        ADW_STATUS_PAGE(page),
        _("Check that the camera is connected and switched on, that no other program is using it, and "
          "that you may use video devices."));
    gtk_widget_add_css_class(page, "no-camera");
    // A plain pointer for showing and hiding the page later; the overlay takes ownership when the
    // page is added to it below.
    noCamera_ = page;
    gtk_widget_set_visible(page, FALSE);
    gtk_overlay_add_overlay(previewOverlay_.gobj(), page);
    previewOverlay_.set_hexpand(true);
    previewOverlay_.set_vexpand(true);

    // A tap sets the focus (and exposure) point; a second finger or a drag moves the reticles.
    drag_ = Gtk::GestureDrag::create();
    auto& drag = drag_;
    // The press itself counts as the tap, so the point is set at once and not on release.
    drag->signal_drag_begin().connect([this](double x, double y) {
        if (!takesPoints()) return;
        act([t = touchAt(x, y)](PhotoViewController& s) { s.touchesBegan({t}); });
    });
    // GTK reports offsets from the start of the drag, not positions. A drag begun at (100, 50)
    // with an offset of (10, -5) is a touch at (110, 45).
    drag->signal_drag_update().connect([this](double dx, double dy) {
        double x = 0, y = 0;
        if (!takesPoints() || !drag_->get_start_point(x, y)) return;
        act([t = touchAt(x + dx, y + dy)](PhotoViewController& s) { s.touchesMoved({t}); });
    });
    preview_.add_controller(drag);

    // Controls.
    setControl(close_, "window-close-symbolic", _("Close the camera"));
    setControl(flash_, "camera-flash-symbolic", _("Flash"));
    setControl(timer_, "alarm-symbolic", _("Self-timer"));
    setControl(grid_, "view-grid-symbolic", _("Grid"));
    setControl(ratio_, "zoom-fit-best-symbolic", _("Aspect ratio"));
    setControl(switch_, "camera-switch-symbolic", _("Switch camera"));
    close_.signal_clicked().connect([this] { dismiss(); });
    flash_.signal_clicked().connect([this] { act([](PhotoViewController& s) { s.changeFlash(); }); });
    timer_.signal_clicked().connect([this] { act([](PhotoViewController& s) { s.changeTimer(); }); });
    grid_.signal_clicked().connect([this] { act([](PhotoViewController& s) { s.changeGrid(); }); });
    ratio_.signal_clicked().connect([this] { act([](PhotoViewController& s) { s.changeRatio(); }); });
    switch_.signal_clicked().connect([this] { act([](PhotoViewController& s) { s.changeCamera(); }); });
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    controls_.add_css_class("camera-controls");
    controls_.append(close_);
    controls_.append(*spacer);
    for (auto* b : {&flash_, &timer_, &grid_, &ratio_, &switch_}) controls_.append(*b);

    // Strength row: slider, favourite, random, and the strips' show/hide.
    slider_.set_adjustment(Gtk::Adjustment::create(10, 0, 10, 1, 1, 0));
    slider_.set_draw_value(false);
    slider_.set_hexpand(true);
    slider_.set_valign(Gtk::Align::CENTER);
    slider_.set_tooltip_text(_("Film strength"));
    setAccessibleLabel(slider_, _("Film strength"));
    // The slider, the favourite and the random pick change the film picker alone, which tells of it.
    press_ = std::make_unique<PressWatch>(
        slider_,
        [this] {
            if (closing_) return false;
            screen_->sliderTouchDown();
            return true;
        },
        [this] {
            if (!closing_) screen_->sliderTouchUp();
        });
    // While the slider is held its exact value goes to the screen; otherwise the value is rounded
    // to a whole step, so 6.6 becomes 7. The closing showStrength writes the model's value back
    // with this connection blocked, so the handler does not call itself.
    sliderChanged_ = slider_.signal_value_changed().connect([this] {
        if (closing_) return;
        const double value = slider_.get_value();
        if (press_->held())
            screen_->sliderValueChanged(value);
        else
            // Keyboard or wheel: one whole step, drawn once.
            screen_->stepStrength(static_cast<int>(std::lround(value)));
        // A move within the same tenth (or refused) tells nobody; the slider still rests on the tenth.
        showStrength();
    });
    favorite_.set_icon_name("non-starred-symbolic");
    favorite_.set_tooltip_text(_("Favourite"));
    setAccessibleLabel(favorite_, _("Favourite"));
    // GTK has already flipped the button when this runs. The model decides the outcome, and
    // showFavorite sets the button to match it.
    favoriteToggled_ = favorite_.signal_toggled().connect([this] {
        if (closing_) return;
        screen_->markFavorite();
        // A favourite that could not be stored leaves the star as it was.
        showFavorite();
    });
    random_.set_icon_name("media-playlist-shuffle-symbolic");
    random_.set_tooltip_text(_("Random film"));
    setAccessibleLabel(random_, _("Random film"));
    random_.signal_clicked().connect([this] {
        if (!closing_) screen_->randomFilter();
    });
    strips_.set_icon_name("view-list-symbolic");
    strips_.set_tooltip_text(_("Show or hide the films"));
    setAccessibleLabel(strips_, _("Show or hide the films"));
    // Goes through act because showing or hiding the strips is an operation of the screen, unlike
    // the two buttons above, which leave the updating to the picker's signals.
    strips_.signal_clicked().connect([this] { act([](PhotoViewController& s) { s.toggleFilterList(); }); });
    for (Gtk::Widget* b : {static_cast<Gtk::Widget*>(&favorite_), static_cast<Gtk::Widget*>(&random_),
                           static_cast<Gtk::Widget*>(&strips_)}) {
        b->add_css_class("flat");
        b->set_valign(Gtk::Align::CENTER);
    }
    strengthRow_.set_size_request(-1, 40);
    strengthRow_.append(slider_);
    strengthRow_.append(favorite_);
    strengthRow_.append(random_);
    strengthRow_.append(strips_);

    // The screen leaves its film cells to the strip to draw after each reload.
    filmStrips_ =
        std::make_unique<FilmStrip>(FilmStrip::screenOf(*screen_, false, [this] { return closing_; }));

    // The shutter.
    shutter_.add_css_class("shutter");
    shutter_.add_css_class("circular");
    shutter_.set_size_request(72, 72);
    shutter_.set_halign(Gtk::Align::CENTER);
    shutter_.set_hexpand(true);
    shutter_.set_tooltip_text(_("Take a photo (Space)"));
    setAccessibleLabel(shutter_, _("Take a photo"));
    shutter_.signal_clicked().connect([this] { shutter(); });
    shutterRow_.append(shutter_);
    shutterRow_.set_margin_bottom(8);

    side_.add_css_class("camera-panel");
    side_.set_margin(8);
    side_.append(controls_);
    side_.append(strengthRow_);
    side_.append(*filmStrips_);
    // An empty box that takes up the spare height, which keeps the shutter row at the bottom of
    // the column in the wide layout.
    auto* grow = Gtk::make_managed<Gtk::Box>();
    grow->set_vexpand(true);
    side_.append(*grow);
    side_.append(shutterRow_);

    main_.append(previewOverlay_);
    main_.append(side_);
    // Wraps the whole content so toasts appear over the picture and the controls alike. It is a C
    // widget, so it is set with the C call; the window owns it from then on.
    toastOverlay_ = ADW_TOAST_OVERLAY(adw_toast_overlay_new());
    adw_toast_overlay_set_child(toastOverlay_, GTK_WIDGET(main_.gobj()));
    gtk_window_set_child(GTK_WINDOW(gobj()), GTK_WIDGET(toastOverlay_));

    // The space bar and the volume keys take the photo, wherever the focus is.
    keys_ = Gtk::EventControllerKey::create();
    auto& keys = keys_;
    // In the capture phase the window sees a key before the focused widget does. Otherwise Space
    // would press whichever button has the focus instead of taking the photo.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            CameraKey key = CameraKey::Other;
            if (keyval == GDK_KEY_space)
                key = CameraKey::Space;
            else if (keyval == GDK_KEY_AudioRaiseVolume)
                key = CameraKey::VolumeUp;
            else if (keyval == GDK_KEY_AudioLowerVolume)
                key = CameraKey::VolumeDown;
            else if (keyval == GDK_KEY_Escape) {
                // Escape is consumed even when dismiss refuses, as during a countdown, so it never
                // reaches the focused widget.
                dismiss();
                return true;
            }
            // Returning false passes the key on, so while the shutter is disabled Space still
            // works as usual on the focused widget.
            if (key == CameraKey::Other || closing_ || !screen_->photoCaptureButton.enabled) return false;
            // Capturing this by reference works because act runs the operation before it returns.
            // It stays false if act declines to run it.
            bool taken = false;
            act([&](PhotoViewController& s) { taken = s.keyPressed(key); });
            return taken;
        },
        false);
    add_controller(keys);
}

// Moves only widgets and records the kind for previewResized to compare with; the controller is
// not told.
void CameraWindow::applyLayout(LayoutKind kind) {
    layout_ = kind;
    const bool narrow = kind == LayoutKind::Narrow;
    // Wide: the picture with a column of controls beside it; narrow: the controls under it.
    main_.set_orientation(narrow ? Gtk::Orientation::VERTICAL : Gtk::Orientation::HORIZONTAL);
    // A width of -1 removes the request of 340, so the panel can follow the narrow window's width.
    side_.set_size_request(narrow ? -1 : 340, -1);
    side_.set_vexpand(!narrow);
    side_.set_hexpand(narrow);
    if (narrow)
        add_css_class("narrow");
    else
        remove_css_class("narrow");
}

// The operation may itself end in a Dismiss request. closing_ is then set by the time it returns,
// and showControls does nothing.
void CameraWindow::act(const std::function<void(PhotoViewController&)>& operation) {
    if (closing_ || !screen_) return;
    operation(*screen_);
    showControls();
}

// Tests the model's flag itself, since callers other than the button are not held back by the
// button's sensitivity.
void CameraWindow::shutter() {
    if (closing_ || !screen_->photoCaptureButton.enabled) return;
    act([](PhotoViewController& s) { s.takePhoto(); });
}

// Support for either kind of point is enough. Without a camera, or without an input on it, taps
// are ignored.
bool CameraWindow::takesPoints() const {
    const auto& camera = screen_->stillCamera();
    if (!camera || !camera->inputCamera()) return false;
    const auto& controls = camera->inputCamera()->controls();
    return controls.isFocusPointOfInterestSupported() || controls.isExposurePointOfInterestSupported();
}

// The screen has separate grid models for the normal and the square picture; either one being
// visible means the grid is on.
bool CameraWindow::gridShown() const {
    return !screen_->gridButton.hidden || !screen_->gridButtonSquare.hidden;
}

void CameraWindow::refresh() {
    if (!screen_ || closing_) return;
    // Sets the slider's range before showStrength sets its value, because GTK clamps a value to
    // the current range: a 12 written while the maximum is still 10 would become 10.
    showFilmControls();
    showStrength();
    filmStrips_->refresh();
    showControls();
}

void CameraWindow::watchPicker() {
    FilmPicker& picker = screen_->filmPicker();
    // Nothing is shown once the screen has closed itself.
    const auto unlessClosing = [this](std::function<void()> show) {
        // The test is made each time the signal fires, not when it is connected, so a signal that
        // arrives after closing is dropped.
        return [this, show = std::move(show)] {
            if (screen_ && !closing_) show();
        };
    };
    strengthChanged_ = Subscription(picker.onStrengthChanged, unlessClosing([this] { showStrength(); }));
    // A new film brings its own strength and its own set of controls, so both are shown again, but
    // in the strips only the selection moves and the cells are not rebuilt.
    filmChanged_ = Subscription(picker.onFilmChanged, unlessClosing([this] {
                                    showStrength();
                                    showFilmControls();
                                    filmStrips_->showSelection();
                                }));
    categoriesChanged_ =
        Subscription(picker.onCategoriesChanged, unlessClosing([this] { filmStrips_->showCategories(); }));
    filmsChanged_ = Subscription(picker.onFilmsChanged, unlessClosing([this] { filmStrips_->showFilms(); }));
    controlsChanged_ = Subscription(picker.onControlsChanged, unlessClosing([this] {
                                        showFilmControls();
                                        filmStrips_->showShown();
                                    }));
}

void CameraWindow::showStrength() {
    const PhotoViewController& s = *screen_;
    // Without the block, writing the model's value would come back through the slider's handler as
    // if the user had moved it.
    const ScopedBlock quiet(sliderChanged_);
    if (slider_.get_value() != s.filterSlider.value) slider_.set_value(s.filterSlider.value);
    showBigLabel();
}

void CameraWindow::showFilmControls() {
    const PhotoViewController& s = *screen_;
    {
        // Narrowing the range can make GTK clamp the value and emit value-changed, which must not
        // reach the model as a new strength.
        const ScopedBlock quiet(sliderChanged_);
        slider_.set_range(s.filterSlider.minimumValue, s.filterSlider.maximumValue);
        slider_.set_visible(!s.filterSlider.hidden);
        bindAlpha(slider_, s.filterSlider);
    }
    showBigLabel();
    favorite_.set_visible(!s.buttonFavorite.hidden);
    showFavorite();
    random_.set_visible(!s.buttonRandom.hidden);
}

void CameraWindow::showFavorite() {
    const bool selected = screen_->buttonFavorite.selected;
    // set_active emits toggled when the state changes, and the handler would then call
    // markFavorite and undo the favourite just shown.
    const ScopedBlock quiet(favoriteToggled_);
    favorite_.set_active(selected);
    favorite_.set_icon_name(selected ? "starred-symbolic" : "non-starred-symbolic");
}

void CameraWindow::showBigLabel() {
    const Label& label = screen_->filterPercent;
    percent_.set_visible(!label.hidden && !label.text.empty());
    // Compares the raw UTF-8 bytes and sets the text only when it differs, sparing the label a
    // needless update while frequent calls come in.
    if (percent_.get_text().raw() != label.text) percent_.set_text(label.text);
}

// Reads the models afresh on each call, so it can be repeated at any time. Notices and a pending
// alert are taken from the screen as they are shown, so a repeat does not show them again.
void CameraWindow::showControls() {
    if (!screen_ || closing_) return;
    ++controlShows_;
    PhotoViewController& s = *screen_;

    flash_.set_visible(!s.changeFlashButton.hidden);
    switch_.set_visible(!s.changeCameraButton.hidden);
    const std::pair<Gtk::Button*, const Button*> controls[] = {
        {&flash_, &s.changeFlashButton}, {&timer_, &s.changeTimerButton},   {&grid_, &s.changeGridButton},
        {&ratio_, &s.changeRatioButton}, {&switch_, &s.changeCameraButton}, {&close_, &s.dismissButton}};
    for (const auto& [widget, model] : controls) {
        // An empty title skips the translation, because gettext answers an empty string with the
        // catalogue's header text.
        setControlText(*widget, model->title.empty() ? std::string() : std::string(_(model->title.c_str())));
        widget->set_opacity(model->alpha);
        widget->set_sensitive(model->enabled);
    }
    shutter_.set_sensitive(s.photoCaptureButton.enabled);
    // Checked on every call, so the page appears when the camera goes away and disappears when one
    // is back.
    gtk_widget_set_visible(noCamera_, !s.stillCamera());
    strips_.set_sensitive(s.filterListButton.enabled);
    // A countdown or a capture takes the film controls' input meanwhile.
    slider_.set_sensitive(s.sliderEnabled);
    random_.set_sensitive(s.stripsEnabled);
    filmStrips_->setEnabled(s.stripsEnabled);
    // The countdown's seconds.
    showBigLabel();

    marks_.queue_draw();
    showNotices();
    if (s.presentedAlert) {
        // Copied and cleared before it is shown, so a showControls that runs while the alert is up
        // finds nothing to present.
        Alert alert = *s.presentedAlert;
        s.presentedAlert.reset();
        notices_->alert(alert);
    }
}

void CameraWindow::showNotices() {
    if (!screen_ || closing_) return;
    // Taken off the board before they are shown, so a toast never shows twice.
    const auto pending = std::move(screen_->notices.notices);
    // A container that has been moved from is valid but its content is unspecified, so it is
    // emptied explicitly.
    screen_->notices.notices.clear();
    for (const Notice& notice : pending) notices_->toast(notice.text);
}

// Maps the quad from -1…1, with y upwards, to widget coordinates with y downwards. In an 800 by
// 600 preview, corners at ±0.5 give x from 200 to 600 and y from 150 to 450, so the result is
// {200, 150, 400, 300}. Taking the minimum and maximum over all corners makes their order
// irrelevant. The initial corners cover the whole preview.
Gdk::Rectangle CameraWindow::pictureRect() const {
    const int w = preview_.get_width(), h = preview_.get_height();
    std::array<float, 8> v;
    {
        // Held only for the copy, so the processing queue is not kept waiting during the
        // arithmetic.
        std::lock_guard lock(verticesMutex_);
        v = vertices_;
    }
    const float left = std::min({v[0], v[2], v[4], v[6]}), right = std::max({v[0], v[2], v[4], v[6]});
    const float bottom = std::min({v[1], v[3], v[5], v[7]}), top = std::max({v[1], v[3], v[5], v[7]});
    const int x0 = static_cast<int>(std::lround((left + 1) / 2 * w));
    const int x1 = static_cast<int>(std::lround((right + 1) / 2 * w));
    const int y0 = static_cast<int>(std::lround((1 - top) / 2 * h));
    const int y1 = static_cast<int>(std::lround((1 - bottom) / 2 * h));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// Multiplies by the widget's scale factor: at a factor of 2, a tap at (100, 50) becomes (200,
// 100). drawMarks divides by the same factor, and the two must stay inverse or the reticles would
// appear away from the tap.
Touch CameraWindow::touchAt(double x, double y) const {
    // The engine's view is sized in pixels at one pixel per point.
    const double scale = preview_.get_scale_factor();
    return Touch{1, x * scale, y * scale};
}

void CameraWindow::drawMarks(const Cairo::RefPtr<Cairo::Context>& cr, int, int) {
    if (!screen_) return;
    const PhotoViewController& s = *screen_;
    if (gridShown() && preview_.texture()) {
        // Thirds over the picture (the square picture once it is cropped square).
        const Gdk::Rectangle r = pictureRect();
        cr->set_line_width(1);
        cr->set_source_rgba(1, 1, 1, 0.55);
        for (int i = 1; i < 3; ++i) {
            // Adding 0.5 before the floor rounds to the nearest whole coordinate. For a picture
            // 400 wide starting at 0, the lines fall at 133 and 267.
            const double x = r.get_x() + r.get_width() * i / 3.0 + 0.5;
            const double y = r.get_y() + r.get_height() * i / 3.0 + 0.5;
            cr->move_to(std::floor(x), r.get_y());
            cr->line_to(std::floor(x), r.get_y() + r.get_height());
            cr->move_to(r.get_x(), std::floor(y));
            cr->line_to(r.get_x() + r.get_width(), std::floor(y));
        }
        cr->stroke();
    }
    // The reticles, from the screen's points back to the widget's.
    const double scale = preview_.get_scale_factor();
    const std::pair<const ViewModel*, std::array<double, 3>> reticles[] = {
        {&s.focusButton, {1.0, 0.8, 0.2}}, {&s.exposureButton, {0.3, 0.8, 1.0}}};
    for (const auto& [reticle, colour] : reticles) {
        // A negative x is treated as a reticle with no place on the picture yet.
        if (reticle->hidden || reticle->frame.x < 0) continue;
        const Rect& f = reticle->frame;
        cr->set_source_rgba(colour[0], colour[1], colour[2], 0.9);
        cr->set_line_width(2);
        // The stroke is 2 wide and centred on its path, so insetting the path by 1 keeps it inside
        // the frame. A frame 160 pixels wide at scale 2 is 80 in the widget: the path is 78 wide
        // and the stroke fills the 80.
        cr->rectangle(f.x / scale + 1, f.y / scale + 1, f.width / scale - 2, f.height / scale - 2);
        cr->stroke();
    }
}

// Each new size cancels the waiting timer and starts another of 40 ms. Sizes arriving at 0, 20 and
// 40 ms lead to a single update at about 80 ms, with the last of them.
void CameraWindow::previewResized(int width, int height) {
    pendingWidth_ = width;
    pendingHeight_ = height;
    resizeTimer_.disconnect();
    // Interactive resizing sends many sizes; the camera draws at the last one.
    resizeTimer_ = Glib::signal_timeout().connect(
        [this] {
            if (!screen_) return false;
            // The layout goes by the window's size, while the engine's bounds below go by the
            // preview's.
            if (const LayoutKind kind = layoutForSize(get_width(), get_height()); kind != layout_)
                applyLayout(kind);
            const double scale = screen_->previewView()->contentScaleFactor();
            // Bounds are in points, so the size is divided by the view's content scale: 800 at a
            // scale of 2 gives 400.
            screen_->previewView()->setBounds({pendingWidth_ / scale, pendingHeight_ / scale});
            screen_->previewView()->layoutSubviews();
            // Makes the timer run once; the next resize starts a new one.
            return false;
        },
        40);
}

void CameraWindow::handleRequest(CameraRequest request) {
    switch (request) {
        case CameraRequest::Dismiss:
            if (closing_) return;
            // Set before the screen is told to stop, so anything that call sets off already finds
            // the window closing. A second Dismiss returns above, and closed_ therefore runs at
            // most once.
            closing_ = true;
            screen_->viewDidDisappear();
            set_visible(false);
            if (closed_) closed_();
            break;
        case CameraRequest::OpenSettingsPage: {
            // The place to fix a refused library is its folder (or the nearest one that exists).
            std::filesystem::path folder = libraryFolder_;
            std::error_code ec;
            // Climbs until a folder exists: for /a/b/c with only /a present it opens /a. The root
            // and an empty path end the loop, and with the error code passed in, a folder that
            // cannot be examined counts as absent instead of throwing.
            while (!folder.empty() && !std::filesystem::exists(folder, ec) && folder != folder.root_path())
                folder = folder.parent_path();
            // Going through GFile gives a properly escaped URI, so a space in the folder's name
            // becomes %20. The caller owns both the string and the file object, hence the two
            // releases below.
            GFile* file = g_file_new_for_path(folder.c_str());
            char* uri = g_file_get_uri(file);
            g_app_info_launch_default_for_uri_async(uri, nullptr, nullptr, nullptr, nullptr);
            g_free(uri);
            g_object_unref(file);
            break;
        }
    }
}

// Only asks the screen to close. The window is hidden and closing_ set in handleRequest, once the
// screen sends its Dismiss request.
void CameraWindow::dismiss() {
    // Not during a countdown or a capture: the photo under way would be lost.
    if (closing_ || !screen_->dismissButton.enabled) return;
    act([](PhotoViewController& s) { s.dismissSelf(); });
}

bool CameraWindow::on_close_request() {
    // The window manager's close is the screen's own close button.
    dismiss();
    // Stops GTK's own closing of the window in every case. If dismiss refused, the window stays
    // open; if not, it is already hidden and its owner deletes it.
    return true;
}

}  // namespace ardeno::gtk

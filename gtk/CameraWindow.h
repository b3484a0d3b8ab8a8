// The camera screen: the live picture through the chosen film, the film strips, the strength slider
// with its big label (which also counts the self-timer down), the shutter (button, space bar and
// volume keys), the controls that cycle flash, timer, grid, aspect ratio and camera, the grid and
// the focus and exposure reticles over the picture. Bound to one camera screen controller. The film
// widgets follow the screen's film picker by its signals, each moving only what it tells of; the
// camera's own controls are shown after each camera operation the window starts and whenever the
// screen tells of changes of its own (the countdown, a finished capture, the camera's end, cameras
// plugged in or out); its notices show as toasts as they are posted.
#pragma once

#include <adwaita.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/picture.h>
#include <gtkmm/scale.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/AppDelegate.h"
#include "app/PhotoViewController.h"
#include "gtk/FilmStrip.h"
#include "gtk/FrameSlot.h"
#include "gtk/Layout.h"
#include "gtk/Notices.h"
#include "gtk/PreviewArea.h"
#include "gtk/Subscription.h"

namespace ardeno::gtk {

struct CameraWindowOptions {
    int width = 1100;
    int height = 760;
    // Services made for this machine unless given (tests give their own).
    std::shared_ptr<PhotoLibrary> library;
    std::shared_ptr<LocationService> location;
    std::shared_ptr<Scheduler> scheduler;
    // The camera's frame size asked for; the camera's own default when empty.
    std::string sessionPreset;
    // The film the camera opens on (the editor's choice as the camera opens).
    FilmChoice film;
};

class CameraWindow : public Gtk::Window {
public:
    // closed runs once the screen has dismissed itself (the window is hidden by then; its owner
    // deletes it later, outside the signal that closed it).
    CameraWindow(AppDelegate& delegate, CameraWindowOptions options, std::function<void()> closed);
    ~CameraWindow() override;

    // Model → widgets, all of them.
    void refresh();
    // The shutter as the button, the space bar or a volume key presses it.
    void shutter();
    // The close button, Escape and the window manager's close: the screen dismisses itself.
    void dismiss();

    PhotoViewController& screen() { return *screen_; }
    LayoutKind layout() const { return layout_; }
    PreviewArea& preview() { return preview_; }
    const FrameSlot& previewSlot() const { return *previewSlot_; }
    Gtk::Button& shutterButton() { return shutter_; }
    Gtk::Button& closeButton() { return close_; }
    Gtk::Button& flashButton() { return flash_; }
    Gtk::Button& timerButton() { return timer_; }
    Gtk::Button& gridButton() { return grid_; }
    Gtk::Button& ratioButton() { return ratio_; }
    Gtk::Button& switchButton() { return switch_; }
    Gtk::Button& stripsButton() { return strips_; }
    Gtk::ToggleButton& favoriteButton() { return favorite_; }
    Gtk::Button& randomButton() { return random_; }
    Gtk::Scale& slider() { return slider_; }
    Gtk::Label& bigLabel() { return percent_; }
    // Shown over the picture when there is no camera to show.
    GtkWidget* noCameraPage() { return noCamera_; }
    Gtk::ScrolledWindow& categoryStrip() { return filmStrips_->categoryStrip(); }
    Gtk::ScrolledWindow& filmStrip() { return filmStrips_->filmStrip(); }
    Gtk::DrawingArea& marks() { return marks_; }
    Gtk::ToggleButton* filmCell(int row) { return filmStrips_->filmCell(row); }
    Gtk::ToggleButton* categoryCell(int row) { return filmStrips_->categoryCell(row); }
    Notices& notices() { return *notices_; }
    // The window's key handler (the shutter keys) and the preview's tap-and-drag gesture.
    Glib::RefPtr<Gtk::EventControllerKey> keyController() { return keys_; }
    Glib::RefPtr<Gtk::GestureDrag> previewGesture() { return drag_; }
    // Whether the camera takes focus or exposure points (a tap on the picture does nothing else).
    bool takesPoints() const;
    // Whether the grid is drawn over the picture now.
    bool gridShown() const;
    // The picture's rectangle inside the preview area, in widget coordinates.
    Gdk::Rectangle pictureRect() const;
    // How many times the window showed the camera's controls (tests: a film or strength change
    // shows only the film widgets).
    int controlShows() const { return controlShows_; }

protected:
    bool on_close_request() override;

private:
    void buildWidgets();
    void applyLayout(LayoutKind kind);
    void showNotices();
    void drawMarks(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);
    void previewResized(int width, int height);
    Touch touchAt(double x, double y) const;
    void handleRequest(CameraRequest request);
    // Runs a camera operation of the screen unless it is closing, then shows the camera's controls.
    void act(const std::function<void(PhotoViewController&)>& operation);
    // The camera's own controls, the big label, the marks, notices and an alert.
    void showControls();
    // The film picker's signals, each bound to the film widgets that show what it tells of.
    void watchPicker();
    // The slider's value and the big label (a strength changed).
    void showStrength();
    // Which film controls show, and how.
    void showFilmControls();
    void showFavorite();
    // The big label: the strength while the slider is held, the countdown's seconds.
    void showBigLabel();

    AppDelegate& delegate_;
    std::unique_ptr<PhotoViewController> screen_;
    std::function<void()> closed_;
    std::filesystem::path libraryFolder_;
    LayoutKind layout_ = LayoutKind::Wide;
    bool closing_ = false;

    AdwToastOverlay* toastOverlay_ = nullptr;
    Gtk::Box main_{Gtk::Orientation::HORIZONTAL, 0};
    Gtk::Box side_{Gtk::Orientation::VERTICAL, 6};
    Gtk::Box controls_{Gtk::Orientation::HORIZONTAL, 2};
    Gtk::Box strengthRow_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Box shutterRow_{Gtk::Orientation::HORIZONTAL, 0};
    Gtk::Overlay previewOverlay_;
    PreviewArea preview_;
    Gtk::DrawingArea marks_;
    Gtk::Label percent_;
    GtkWidget* noCamera_ = nullptr;
    Gtk::Button close_, flash_, timer_, grid_, ratio_, switch_, strips_, random_, shutter_;
    Gtk::ToggleButton favorite_;
    Gtk::Scale slider_;
    std::unique_ptr<FilmStrip> filmStrips_;
    std::unique_ptr<PressWatch> press_;
    // Blocked while the model's value is shown in the widget.
    sigc::connection sliderChanged_, favoriteToggled_;
    Subscription filmChanged_, strengthChanged_, categoriesChanged_, filmsChanged_, controlsChanged_;
    int controlShows_ = 0;
    std::unique_ptr<FrameSlot> previewSlot_;
    std::unique_ptr<Notices> notices_;
    Glib::RefPtr<Gtk::EventControllerKey> keys_;
    Glib::RefPtr<Gtk::GestureDrag> drag_;
    sigc::connection resizeTimer_;
    int changesObserver_ = 0, noticesObserver_ = 0;
    int pendingWidth_ = 0, pendingHeight_ = 0;
    // Where the engine drew the picture in its last frame (the quad's corners, -1…1), read on the
    // processing queue with the frame.
    mutable std::mutex verticesMutex_;
    std::array<float, 8> vertices_{-1, -1, 1, -1, -1, 1, 1, 1};
};

}  // namespace ardeno::gtk

// The editor window: the preview, the film panel, the render panel and the progress cover, bound
// to one editor screen for the window's whole life: a narrow window gives it the phone profile, a
// wide one the tablet profile, switched in place as the window crosses the breakpoint. The window
// and each panel follow the screen's signals (changes, historyChanged, the edit tools', the crop's
// and the render panel's changes, notices, HUD.busyChanged) and update only what depends on each.
#pragma once

#include <adwaita.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/droptarget.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/stack.h>
#include <gtkmm/togglebutton.h>

#include <filesystem>
#include <memory>

#include "app/AppDelegate.h"
#include "app/ViewController.h"
#include "gtk/CameraWindow.h"
#include "gtk/ConfirmationScreen.h"
#include "gtk/CropBox.h"
#include "gtk/EditPanel.h"
#include "gtk/EditorHost.h"
#include "gtk/EditorStart.h"
#include "gtk/FilmPanel.h"
#include "gtk/FrameSlot.h"
#include "gtk/Layout.h"
#include "gtk/ListDialog.h"
#include "gtk/NoticeFeed.h"
#include "gtk/Notices.h"
#include "gtk/PreviewArea.h"
#include "gtk/ProgressCover.h"
#include "gtk/RenderPanel.h"
#include "gtk/SettingsWindow.h"
#include "gtk/ShareBar.h"

namespace ardeno::gtk {

struct EditorWindowOptions {
    int width = 1100;
    int height = 760;
    // Services made for this machine unless given (tests give their own).
    std::optional<EditorStartServices> services;
};

class EditorWindow : public Gtk::ApplicationWindow, public EditorHost {
public:
    EditorWindow(AppDelegate& delegate, Application& shell, EditorWindowOptions options = {});
    ~EditorWindow() override;

    // EditorHost
    ViewController& editor() override { return *editor_; }
    bool busy() const override;
    // Shows the whole screen again (what the screen's changes tell of).
    void refresh();

    // What the application's actions do.
    void openPhoto();  // the library access check, then the file chooser
    void openFile(const std::filesystem::path& path);
    void save();
    // Undo and redo of the baked steps (Ctrl+Z, Shift+Ctrl+Z and the header bar's buttons).
    void undo();
    void redo();
    // Runs `proceed` once nothing unsaved would be lost by it: at once when the edit is saved,
    // otherwise after the "Save changes?" question is answered Save (and the save succeeded) or
    // Discard; never on Cancel.
    void confirmDiscard(std::function<void()> proceed);
    // The "Save changes?" question while it is shown.
    GtkWidget* saveChangesDialog() const { return question_; }
    Gtk::Button& undoButton() { return *undoButton_; }
    Gtk::Button& redoButton() { return *redoButton_; }
    void stepFilm(int delta);
    void stepStrength(int delta);
    void chooseFilm(int row);
    void chooseCategory(int row);
    void apply();
    // Opens the camera screen (where a camera is).
    void openCamera();
    // Look files: the chooser of files to import, their import (also of files dropped on the
    // window), and the chooser of the file the chosen film is exported to.
    void chooseLooksToImport();
    void importLooks(const std::vector<std::filesystem::path>& files);
    void chooseLookExport();
    // Whether a dropped file is a look file rather than a photo: a .cube, or a PNG whose name
    // says it is a Hald CLUT ("hald", "clut", or "lut" as a word); a photo can have a Hald's size.
    static bool isLookFileName(const std::filesystem::path& path);

    // Runs whenever the window has shown a change of the screen, and whenever the film or its
    // strength changed (the program publishes the chosen film from it).
    void setRefreshObserver(std::function<void()> observer) { refreshed_ = std::move(observer); }
    // How many times the window showed the whole screen (tests: a strength change shows only
    // what it changed).
    int screenShows() const { return screenShows_; }

    LayoutKind layout() const { return layout_; }
    PreviewArea& preview() { return preview_; }
    PreviewArea& originalArea() { return original_; }
    FilmPanel& filmPanel() { return *filmPanel_; }
    EditPanel& editPanel() { return *editPanel_; }
    CropBox& cropBox() { return *cropBox_; }
    RenderPanel& renderPanel() { return *renderPanel_; }
    ShareBar& shareBar() { return *shareBar_; }
    ProgressCover& progressCover() { return cover_; }
    Notices& notices() { return *notices_; }
    ConfirmationScreen& confirmation() { return *confirmation_; }
    ListDialog* listDialog() { return listDialog_.get(); }
    SettingsWindow* settingsWindow() { return settingsWindow_.get(); }
    Gtk::Button& originalButton() { return originalButton_; }
    Gtk::Widget& headerBar() { return *headerBar_; }
    Gtk::Button& cameraButton() { return *cameraButton_; }
    // The camera screen while it is open.
    CameraWindow* cameraWindow() { return camera_.get(); }
    // Options for the camera screen this window opens (tests give their own services).
    void setCameraOptions(CameraWindowOptions options) { cameraOptions_ = std::move(options); }
    Gtk::Box& menuTabs() { return tabs_; }
    // Takes photos dropped on the window.
    Glib::RefPtr<Gtk::DropTarget> dropTarget() { return drop_; }
    // The look file chooser while it is shown (screenshots and tests).
    Glib::RefPtr<Gtk::FileChooserNative> lookChooser() { return lookChooser_; }
    // How many times the editor screen switched its device profile for a new layout.
    int profileSwitches() const { return profileSwitches_; }
    // Preview frames handed to the screen, and frames the slot dropped for a newer one.
    const FrameSlot& previewSlot() const { return *previewSlot_; }

private:
    void presentIntoSlots();
    void buildWidgets();
    void applyLayout(LayoutKind kind);
    void handleRequest(ScreenRequest request);
    void previewResized(int width, int height);
    // The layout, the device profile and the views' sizes for the window's size now. While a task
    // runs this waits for its end (the worker owns the tiers).
    void followWindowSize();
    // The window's own parts that show the screen: what `changes` tells of (the film panel, the
    // title, original, guide, tabs, camera, an alert), a task's start and end, the history.
    void showScreen();
    void showBusy();
    void showHistory();
    void openLibraryFolder();
    // "Original" pressed (true) or let go (false), by pointer, touch or the backslash key.
    void holdOriginal(bool held);
    void openFileNow(const std::filesystem::path& path);
    // After a render the question asked for: go on when it saved, stay when it did not.
    void continueAfterSave();
    // The window subscribes to the editor screen's signals and shows its notices.
    void watchEditor();

    AppDelegate& delegate_;
    Application& shell_;
    std::shared_ptr<ViewController> editor_;
    EditorStartServices services_;
    LayoutKind layout_ = LayoutKind::Wide;
    LayoutKind editorLayout_ = LayoutKind::Wide;  // the layout of the editor screen's profile

    AdwToastOverlay* toastOverlay_ = nullptr;
    Gtk::Widget* headerBar_ = nullptr;
    Gtk::Button* openButton_ = nullptr;
    Gtk::Button* cameraButton_ = nullptr;
    Gtk::Button* undoButton_ = nullptr;
    Gtk::Button* redoButton_ = nullptr;
    // The question before discarding, and what runs after a save it asked for.
    GtkWidget* question_ = nullptr;
    std::function<void()> afterSave_;
    std::uint64_t rendersBeforeSave_ = 0;
    bool closeConfirmed_ = false;
    std::unique_ptr<CameraWindow> camera_;
    std::optional<CameraWindowOptions> cameraOptions_;
    sigc::connection cameraRelease_;
    int camerasObserver_ = 0;  // cameras plugged in or out move the camera button
    Gtk::Label narrowTitle_;
    Gtk::Overlay root_, previewOverlay_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 0};
    Gtk::Box bottom_{Gtk::Orientation::VERTICAL, 0};
    Gtk::Box tabs_{Gtk::Orientation::HORIZONTAL, 0};
    Gtk::ToggleButton filterTab_, editTab_;
    Gtk::Stack bottomStack_;
    // The preview and, in a wide window, the edit tools beside it.
    Gtk::Box middle_{Gtk::Orientation::HORIZONTAL, 0};
    Gtk::Box editSide_{Gtk::Orientation::VERTICAL, 0};
    PreviewArea preview_, original_;
    Gtk::Button originalButton_, guideButton_;
    bool originalKeyHeld_ = false;
    ProgressCover cover_;
    std::unique_ptr<FilmPanel> filmPanel_;
    std::unique_ptr<EditPanel> editPanel_;
    std::unique_ptr<CropBox> cropBox_;
    std::unique_ptr<RenderPanel> renderPanel_;
    std::unique_ptr<Notices> notices_;
    // The editor screen's notices and the program's (settings, folders) as toasts.
    std::unique_ptr<NoticeFeed> editorFeed_, programFeed_;
    Subscription screenChanges_, busyChanges_, historyChanges_, filmChanges_, strengthChanges_;
    std::unique_ptr<ShareBar> shareBar_;
    std::unique_ptr<ConfirmationScreen> confirmation_;
    // The filter list and settings screens while they are shown.
    std::unique_ptr<ListDialog> listDialog_;
    std::unique_ptr<SettingsWindow> settingsWindow_;
    std::unique_ptr<FrameSlot> previewSlot_, originalSlot_;
    Glib::RefPtr<Gtk::DropTarget> drop_;
    Glib::RefPtr<Gtk::FileChooserNative> lookChooser_;
    sigc::connection dismissTimer_;
    // The preview's new size is followed once the allocation that reported it is over.
    sigc::connection sizeFollow_;
    int pendingWidth_ = 0, pendingHeight_ = 0;
    bool sizePending_ = false;  // a size reported while a task ran, followed at its end
    bool locationNoticeShown_ = false;
    int profileSwitches_ = 0;
    int screenShows_ = 0;
    std::function<void()> refreshed_;
};

}  // namespace ardeno::gtk

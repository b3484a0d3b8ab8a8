#include "gtk/EditorWindow.h"

#include <gdk/gdkkeysyms.h>
#include <gio/gio.h>
#include <glibmm/main.h>
#include <gtkmm/builder.h>
#include <gtkmm/droptarget.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/shortcutcontroller.h>

#include <algorithm>
#include <cctype>

#include "app/FilmCatalogue.h"
#include "gtk/SaveChangesQuestion.h"
#include "gtk/Text.h"
#include "gtk/ToplevelGuard.h"
#include "platform/LookFolder.h"

namespace ardeno::gtk {

namespace {

// The photo files the decoders read, as the file chooser offers them.
struct PhotoFileType {
    const char* name;
    const char* mimeTypes[9];
    const char* suffixes[9];
};
constexpr PhotoFileType kPhotoFileTypes[] = {
    {N_("JPEG photos"), {"image/jpeg"}, {"jpg", "jpeg"}},
    {N_("PNG photos"), {"image/png"}, {"png"}},
    {N_("HEIC and AVIF photos"), {"image/heic", "image/heif", "image/avif"}, {"heic", "heif", "hif", "avif"}},
    {N_("TIFF photos"), {"image/tiff"}, {"tif", "tiff"}},
    {N_("WebP photos"), {"image/webp"}, {"webp"}},
    {N_("Camera raw photos"),
     {"image/x-adobe-dng", "image/x-canon-cr2", "image/x-canon-cr3", "image/x-nikon-nef", "image/x-sony-arw",
      "image/x-fuji-raf", "image/x-olympus-orf", "image/x-panasonic-rw2"},
     {"dng", "cr2", "cr3", "nef", "arw", "raf", "orf", "rw2"}},
};

}  // namespace

EditorWindow::EditorWindow(AppDelegate& delegate, Application& shell, EditorWindowOptions options)
    : delegate_(delegate), shell_(shell) {
    guardToplevelSurfaces();  // for this window and every one it opens
    set_title(_("Ardeno Film"));
    set_icon_name("film.ardeno.ArdenoFilm");
    set_default_size(options.width, options.height);
    set_size_request(360, 560);
    services_ = options.services ? *options.services : makeEditorStartServices();

    // One screen for the window's life, on the profile for its size: the phone's when narrow, the
    // tablet's when wide.
    layout_ = editorLayout_ = layoutForSize(options.width, options.height);
    shell_.setDevice(profileForWindow(options.width, options.height, get_scale_factor()));
    shell_.setScreenFactory([this](RootScreen, const std::string&) -> std::shared_ptr<ViewController> {
        return std::make_shared<ViewController>(delegate_, shell_.device());
    });
    delegate_.application(shell_);
    editor_ = delegate_.window().rootViewController;

    buildWidgets();
    programFeed_ = std::make_unique<NoticeFeed>(delegate_.notices, *notices_);
    watchEditor();

    // Frames: presented on the processing queue, shown on the main thread, newest first.
    previewSlot_ = std::make_unique<FrameSlot>([this](const Bitmap& frame) { preview_.setFrame(frame); });
    originalSlot_ = std::make_unique<FrameSlot>([this](const Bitmap& frame) { original_.setFrame(frame); });
    presentIntoSlots();
    editor_->setRequestHandler([this](ScreenRequest request) { handleRequest(request); });

    startEditorServices(
        *editor_, services_, [this] { showScreen(); },
        [this](const std::string& text) {
            if (locationNoticeShown_) return;
            locationNoticeShown_ = true;
            notices_->toast(text);
        },
        [this] { openLibraryFolder(); });
    layOutRenderPanel(*editor_);
    editor_->viewDidLoad();
    // Without a camera its button goes and open and save take its room.
    editor_->setCameraAvailable(PhotoViewController::isCameraAvailable());
    camerasObserver_ = prismel::PrismelCaptureDevice::addDevicesObserver([this] {
        const bool available = PhotoViewController::isCameraAvailable();
        if (available == !editor_->buttonCamera.hidden) return;
        editor_->setCameraAvailable(available);
        showScreen();
    });
    editor_->viewWillAppear();
    editor_->viewDidAppear();
    applyLayout(layout_);
    // Closing the window with unsaved edits asks first.
    signal_close_request().connect(
        [this] {
            if (closeConfirmed_ || !editor_ || !editor_->hasUnsavedEdits()) return false;
            confirmDiscard([this] {
                closeConfirmed_ = true;
                close();
            });
            return true;
        },
        false);
    showBusy();
    showHistory();
    showScreen();
}

EditorWindow::~EditorWindow() {
    if (camerasObserver_) prismel::PrismelCaptureDevice::removeDevicesObserver(camerasObserver_);
    cameraRelease_.disconnect();
    camera_.reset();
    sizeFollow_.disconnect();
    dismissTimer_.disconnect();
    screenChanges_.reset();
    busyChanges_.reset();
    historyChanges_.reset();
    filmChanges_.reset();
    strengthChanges_.reset();
    editorFeed_.reset();
    programFeed_.reset();
    if (editor_) {
        editor_->HUD.waitUntilHidden();
        editor_->setRequestHandler(nullptr);
        editor_->previewView()->setPresenter(nullptr);
        editor_->originalView()->setPresenter(nullptr);
        // The screen goes with its window, not at the program's exit after the engine.
        if (delegate_.window().rootViewController == editor_) delegate_.setWindow(ardeno::Window{});
        if (delegate_.viewController() == editor_) delegate_.setViewController(nullptr);
    }
}

void EditorWindow::buildWidgets() {
    auto builder = Gtk::Builder::create_from_resource("/film/ardeno/ArdenoFilm/header-bar.ui");
    headerBar_ = builder->get_widget<Gtk::Widget>("header_bar");
    openButton_ = builder->get_widget<Gtk::Button>("open_button");
    cameraButton_ = builder->get_widget<Gtk::Button>("camera_button");
    undoButton_ = builder->get_widget<Gtk::Button>("undo_button");
    redoButton_ = builder->get_widget<Gtk::Button>("redo_button");
    undoButton_->signal_clicked().connect([this] { undo(); });
    redoButton_->signal_clicked().connect([this] { redo(); });
    // The window's own shortcuts, wherever the focus is in it.
    auto shortcuts = Gtk::ShortcutController::create();
    shortcuts->set_scope(Gtk::ShortcutScope::GLOBAL);
    const auto shortcut = [&](const char* trigger, void (EditorWindow::*step)()) {
        shortcuts->add_shortcut(Gtk::Shortcut::create(
            Gtk::ShortcutTrigger::parse_string(trigger),
            Gtk::CallbackAction::create([this, step](Gtk::Widget&, const Glib::VariantBase&) {
                (this->*step)();
                return true;
            })));
    };
    shortcut("<Control>z", &EditorWindow::undo);
    shortcut("<Shift><Control>z", &EditorWindow::redo);
    shortcut("<Control>y", &EditorWindow::redo);
    add_controller(shortcuts);
    set_titlebar(*headerBar_);
    // Icon buttons are called by what they do; text buttons without their mnemonic's underscore.
    setAccessibleLabel(*cameraButton_, _("Camera"));
    setAccessibleLabel(*builder->get_widget<Gtk::Button>("save_button"), _("Save"));
    auto* menu = builder->get_widget<Gtk::MenuButton>("menu_button");
    setAccessibleLabel(*menu, _("Main Menu"));
    // The focus and the screen reader land on the menu button's own toggle inside it.
    if (auto* toggle = menu->get_first_child()) setAccessibleLabel(*toggle, _("Main Menu"));

    // Preview, with the original's frame over it while "Original" is held, and the guide.
    preview_.setResizeHandler([this](int w, int h) { previewResized(w, h); });
    setAccessibleLabel(preview_, _("Preview"));
    original_.set_visible(false);
    original_.set_can_target(false);
    previewOverlay_.set_child(preview_);
    previewOverlay_.add_overlay(original_);

    originalButton_.set_label(_("Original"));
    originalButton_.set_tooltip_text(_("Hold to compare with the original"));
    originalButton_.add_css_class("original-button");
    originalButton_.add_css_class("osd");
    originalButton_.set_halign(Gtk::Align::END);
    originalButton_.set_valign(Gtk::Align::START);
    originalButton_.set_margin(10);
    // Shown while held, by pointer or touch. A drag gesture, not a click one: a click gesture stops
    // once the double-click time has run out, with the button still held, and then reports no
    // release. It runs ahead of the button's own click gesture, which claims each press for itself.
    auto hold = Gtk::GestureDrag::create();
    hold->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    hold->signal_drag_begin().connect([this](double, double) { holdOriginal(true); });
    hold->signal_drag_end().connect([this](double, double) { holdOriginal(false); });
    hold->signal_cancel().connect([this](Gdk::EventSequence*) { holdOriginal(false); });
    originalButton_.add_controller(hold);
    previewOverlay_.add_overlay(originalButton_);

    guideButton_.set_label(_("Choose a film from the strip below"));
    guideButton_.add_css_class("guide-button");
    guideButton_.set_halign(Gtk::Align::CENTER);
    guideButton_.set_valign(Gtk::Align::END);
    guideButton_.set_margin(16);
    guideButton_.signal_clicked().connect([this] { editor_->closeGuide(); });
    previewOverlay_.add_overlay(guideButton_);
    filmPanel_ = std::make_unique<FilmPanel>(*this);
    // The strength shows over the photo while the slider is held, as a bubble that moves nothing.
    previewOverlay_.add_overlay(filmPanel_->percentLabel());
    previewOverlay_.set_vexpand(true);

    // The crop square lies over the photo while the crop tool is open.
    cropBox_ = std::make_unique<CropBox>(*this);
    previewOverlay_.add_overlay(*cropBox_);

    // The bottom area: the films, and on a narrow window the tabs that switch to the tools; a
    // wide window has the tools beside the preview.
    editPanel_ = std::make_unique<EditPanel>(*this);
    editSide_.add_css_class("edit-side");
    editSide_.set_size_request(300, -1);
    editSide_.set_hexpand(false);  // the preview takes the width the tools leave
    bottomStack_.add(*filmPanel_, "films");
    bottomStack_.add(*Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0), "edit");
    bottomStack_.set_transition_type(Gtk::StackTransitionType::CROSSFADE);
    // Each tab's contents at their own height: the films' strip must not grow for the tools.
    bottomStack_.set_vhomogeneous(false);
    bottomStack_.set_hhomogeneous(false);
    filterTab_.set_label(_("Film"));
    editTab_.set_label(_("Edit"));
    editTab_.set_group(filterTab_);
    for (auto* tab : {&filterTab_, &editTab_}) {
        tab->set_hexpand(true);
        tab->add_css_class("flat");
    }
    filterTab_.signal_clicked().connect([this] { editor_->menuAction(editor_->buttonFilter); });
    editTab_.signal_clicked().connect([this] { editor_->menuAction(editor_->buttonEdit); });
    tabs_.add_css_class("menu-tabs");
    tabs_.append(filterTab_);
    tabs_.append(editTab_);
    bottom_.add_css_class("editor-bottom");
    bottom_.append(bottomStack_);
    bottom_.append(tabs_);

    previewOverlay_.set_hexpand(true);
    middle_.append(previewOverlay_);
    middle_.append(editSide_);
    content_.append(middle_);
    content_.append(bottom_);
    root_.set_child(content_);

    const std::filesystem::path libraryFolder =
        services_.library ? services_.library->folder() : PhotoLibrary::defaultFolder();
    renderPanel_ = std::make_unique<RenderPanel>(*this, libraryFolder);
    root_.add_overlay(*renderPanel_);
    root_.add_overlay(cover_);

    toastOverlay_ = ADW_TOAST_OVERLAY(adw_toast_overlay_new());
    adw_toast_overlay_set_child(toastOverlay_, GTK_WIDGET(root_.gobj()));
    gtk_window_set_child(GTK_WINDOW(gobj()), GTK_WIDGET(toastOverlay_));
    notices_ = std::make_unique<Notices>(*this, toastOverlay_, libraryFolder);
    shareBar_ = std::make_unique<ShareBar>(*this, *this, *notices_, renderPanel_->buttonRow());
    confirmation_ = std::make_unique<ConfirmationScreen>(*this, [this] {
        if (busy()) return;
        editor_->selectConfirmedPhoto();
    });

    // Photos dropped anywhere on the window open as if chosen; look files are imported.
    drop_ = Gtk::DropTarget::create(GDK_TYPE_FILE_LIST, Gdk::DragAction::COPY);
    drop_->signal_drop().connect(
        [this](const Glib::ValueBase& value, double, double) {
            auto* list = static_cast<GdkFileList*>(g_value_get_boxed(value.gobj()));
            GSList* files = list ? gdk_file_list_get_files(list) : nullptr;
            if (!files) return false;
            std::vector<std::filesystem::path> paths;
            for (GSList* f = files; f; f = f->next)
                if (char* path = g_file_get_path(G_FILE(f->data))) {
                    paths.emplace_back(path);
                    g_free(path);
                }
            g_slist_free(files);
            if (paths.empty()) return false;
            std::vector<std::filesystem::path> looks;
            for (const auto& p : paths)
                if (isLookFileName(p)) looks.push_back(p);
            if (!looks.empty())
                importLooks(looks);
            else
                openFile(paths.front());
            return true;
        },
        false);
    add_controller(drop_);

    // The bare arrow keys step the film and its strength, but only once the focused widget has
    // passed them on: the crop square, a slider or a list keeps its own arrows. Added last, this
    // controller runs before the window's own arrow bindings (moving the focus).
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::BUBBLE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType state) {
            const auto modifiers = Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::CONTROL_MASK |
                                   Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SUPER_MASK;
            if ((state & modifiers) != Gdk::ModifierType{}) return false;
            switch (key) {
                case GDK_KEY_Left:
                case GDK_KEY_KP_Left:
                    stepFilm(-1);
                    return true;
                case GDK_KEY_Right:
                case GDK_KEY_KP_Right:
                    stepFilm(+1);
                    return true;
                case GDK_KEY_Up:
                case GDK_KEY_KP_Up:
                    stepStrength(+1);
                    return true;
                case GDK_KEY_Down:
                case GDK_KEY_KP_Down:
                    stepStrength(-1);
                    return true;
                case GDK_KEY_backslash:
                    // Held, as in photo editors: the original until the key comes up (its repeats
                    // change nothing).
                    if (!originalKeyHeld_) {
                        originalKeyHeld_ = true;
                        holdOriginal(true);
                    }
                    return true;
                default:
                    return false;
            }
        },
        false);
    keys->signal_key_released().connect([this](guint key, guint, Gdk::ModifierType) {
        if (key != GDK_KEY_backslash || !originalKeyHeld_) return;
        originalKeyHeld_ = false;
        holdOriginal(false);
    });
    add_controller(keys);
}

void EditorWindow::applyLayout(LayoutKind kind) {
    layout_ = kind;
    const bool narrow = kind == LayoutKind::Narrow;
    tabs_.set_visible(narrow);
    // One edit panel: in the Edit tab when narrow, beside the preview when wide.
    if (auto* parent = editPanel_->get_parent()) static_cast<Gtk::Box*>(parent)->remove(*editPanel_);
    Gtk::Box& editHome = narrow ? static_cast<Gtk::Box&>(*bottomStack_.get_child_by_name("edit")) : editSide_;
    editHome.append(*editPanel_);
    editSide_.set_visible(!narrow);
    editPanel_->setWide(!narrow);
    // A phone-wide header bar has room for the buttons only.
    auto* header = static_cast<Gtk::HeaderBar*>(headerBar_);
    if (narrow) {
        header->set_title_widget(narrowTitle_);
        openButton_->set_icon_name("document-open-symbolic");
    } else {
        gtk_header_bar_set_title_widget(header->gobj(), nullptr);
        openButton_->set_label(_("_Open"));
        openButton_->set_use_underline(true);
    }
    setAccessibleLabel(*openButton_, _("Open"));
    if (kind == LayoutKind::Narrow)
        add_css_class("narrow");
    else
        remove_css_class("narrow");
}

void EditorWindow::holdOriginal(bool held) {
    if (held) {
        if (busy() || !originalButton_.get_visible()) return;
        editor_->originalShow();
    } else {
        editor_->originalHide();
    }
    original_.set_visible(!editor_->originalViewHidden());
}

bool EditorWindow::busy() const { return editor_ && editor_->HUD.visible(); }

void EditorWindow::watchEditor() {
    ViewController& e = *editor_;
    editorFeed_ = std::make_unique<NoticeFeed>(e.notices, *notices_);
    screenChanges_ = Subscription(e.changes, [this] { showScreen(); });
    busyChanges_ = Subscription(e.HUD.busyChanged, [this] { showBusy(); });
    historyChanges_ = Subscription(e.historyChanged, [this] { showHistory(); });
    // The film and its strength, published as they change (the film panel shows them itself).
    const auto published = [this] {
        if (refreshed_ && !busy()) refreshed_();
    };
    filmChanges_ = Subscription(e.filmPicker().onFilmChanged, published);
    strengthChanges_ = Subscription(e.filmPicker().onStrengthChanged, published);
}

void EditorWindow::refresh() { showScreen(); }

void EditorWindow::showBusy() {
    const bool running = busy();
    cover_.setShown(running);
    if (auto* app = get_application().get()) {
        for (const char* name : {"open", "save"})
            if (auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(app->lookup_action(name)))
                action->set_enabled(!running);
    }
    showHistory();
    if (running) return;
    // The task's end: the sizes reported meanwhile, then what the task changed.
    if (sizePending_) followWindowSize();
    showScreen();
}

void EditorWindow::showHistory() {
    const bool running = busy();
    undoButton_->set_sensitive(!running && editor_->canUndo());
    redoButton_->set_sensitive(!running && editor_->canRedo());
}

void EditorWindow::showScreen() {
    // The worker owns the models until the task ends; its end shows them (showBusy).
    if (!editor_ || busy()) return;
    ++screenShows_;
    ViewController& e = *editor_;
    filmPanel_->refresh();

    // The window is called by the photo in it (the sample photo at the start leaves the name).
    std::string title = _("Ardeno Film");
    if (!e.photoURL().empty())
        if (char* path = g_filename_from_uri(e.photoURL().c_str(), nullptr, nullptr)) {
            char* display = g_filename_display_basename(path);
            title = display;
            g_free(display);
            g_free(path);
        }
    if (title != get_title().raw()) set_title(title);

    original_.set_visible(!e.originalViewHidden());
    originalButton_.set_visible(!e.originalButton.hidden);
    cameraButton_->set_visible(!e.buttonCamera.hidden);
    // The guide pulses from the moment it opens until it closes, which makes the slider opaque.
    guideButton_.set_visible(!e.buttonGuide.hidden && e.filterSlider.alpha < 0.01);
    tabs_.set_opacity(e.menuBottomView.alpha);
    tabs_.set_can_target(e.menuBottomView.alpha > 0.01);
    // The tools' contents show once the Edit tab has hidden the films' (a wide window keeps its
    // tools beside the preview, so its bottom area always shows the films).
    const bool editing = layout_ == LayoutKind::Narrow && !e.viewForEdit.hidden && e.viewForFilter.hidden;
    if (filterTab_.get_active() == editing) filterTab_.set_active(!editing);
    if (editTab_.get_active() != editing) editTab_.set_active(editing);
    bottomStack_.set_visible_child(editing ? "edit" : "films");

    if (e.presentedAlert) {
        Alert alert = *e.presentedAlert;
        e.presentedAlert.reset();
        // A save the question asked for that ends in an alert (a refused library) saved nothing.
        afterSave_ = nullptr;
        if (!editPanel_->presentAlert(alert)) notices_->alert(alert);
    }
    continueAfterSave();
    if (refreshed_) refreshed_();
}

void EditorWindow::previewResized(int width, int height) {
    pendingWidth_ = width;
    pendingHeight_ = height;
    // Followed once this allocation is over (the layout moves widgets between containers), before
    // the next frame is drawn; many sizes in a row are followed once.
    if (sizeFollow_.connected()) return;
    sizeFollow_ = Glib::signal_idle().connect(
        [this] {
            followWindowSize();
            return false;
        },
        Glib::PRIORITY_HIGH_IDLE);
}

void EditorWindow::followWindowSize() {
    sizeFollow_.disconnect();
    if (busy()) {
        sizePending_ = true;
        return;
    }
    sizePending_ = false;
    const LayoutKind kind = layoutForSize(get_width(), get_height());
    const bool relaid = kind != layout_;
    if (relaid) {
        applyLayout(kind);
        // The size just reported is the area's in the old layout at the new window size: drawn at
        // it, the preview would show that frame, scaled, once the new layout is in place. The new
        // layout's allocation reports the size to follow.
        preview_.reportNextSize();
    }
    if (kind != editorLayout_) {
        // The same screen on the profile for the new layout, chosen where the first one was.
        editorLayout_ = kind;
        shell_.setDevice(profileForWindow(get_width(), get_height(), get_scale_factor()));
        const bool tablet = shell_.device().isTablet();
        ardeno::Window window = delegate_.window();
        window.bounds = shell_.device().screenBounds();
        window.rootScreen = tablet ? RootScreen::iPadViewController : RootScreen::ViewController;
        window.rootInterfaceFile = tablet ? "iPadViewController" : "ViewController_iPhone";
        delegate_.setWindow(std::move(window));
        delegate_.setViewController(tablet ? nullptr : editor_);
        editor_->setDeviceProfile(shell_.device());
        // The strips' cells are the profile's size now.
        filmPanel_->rebindEditor();
        ++profileSwitches_;
    }
    if (relaid) {
        showScreen();
        return;
    }
    const double scale = editor_->previewView()->contentScaleFactor();
    const Size points{pendingWidth_ / scale, pendingHeight_ / scale};
    for (const auto& view : {editor_->previewView(), editor_->originalView()}) {
        view->setBounds(points);
        view->layoutSubviews();
    }
    // A tool open across the resize keeps its effect in the preview.
    if (editPanel_->toolOpen())
        editor_->editTools().redrawPreview();
    else
        editor_->updatePreview();
    // The original held over the preview is drawn again at its new size.
    if (!editor_->originalViewHidden()) editor_->originalShow();
    showScreen();
}

void EditorWindow::handleRequest(ScreenRequest request) {
    switch (request) {
        case ScreenRequest::StartWithPhotoPicker:
            editor_->openPhotoPicker();
            break;
        case ScreenRequest::OpenPhotoPicker: {
            auto chooser = Gtk::FileChooserNative::create(
                _("Open Photo"), *this, Gtk::FileChooser::Action::OPEN, _("_Open"), _("_Cancel"));
            // One filter for every photo the decoders read, then one per format; the decode goes by
            // the content, so a file of a known format opens whatever its name says.
            auto photos = Gtk::FileFilter::create();
            photos->set_name(_("All photos"));
            chooser->add_filter(photos);
            for (const PhotoFileType& type : kPhotoFileTypes) {
                auto only = Gtk::FileFilter::create();
                only->set_name(_(type.name));
                for (const char* mime : type.mimeTypes) {
                    if (!mime) break;
                    photos->add_mime_type(mime);
                    only->add_mime_type(mime);
                }
                for (const char* suffix : type.suffixes) {
                    if (!suffix) break;
                    photos->add_suffix(suffix);
                    only->add_suffix(suffix);
                }
                chooser->add_filter(only);
            }
            chooser->set_modal(true);
            chooser->signal_response().connect([this, chooser](int response) {
                if (response == GTK_RESPONSE_ACCEPT)
                    if (auto file = chooser->get_file(); file && !file->get_path().empty())
                        openFile(file->get_path());
            });
            chooser->show();
            break;
        }
        case ScreenRequest::PushConfirmation:
            confirmation_->present(editor_->confirmationImage());
            break;
        case ScreenRequest::DismissPresented:
            if (confirmation_ && confirmation_->shown()) confirmation_->dismiss();
            // The screens' windows may be in their own close handlers: let them go afterwards.
            if ((listDialog_ && !editor_->listViewController()) ||
                (settingsWindow_ && !editor_->settingViewController()))
                dismissTimer_ = Glib::signal_timeout().connect(
                    [this] {
                        if (listDialog_ && !editor_->listViewController()) {
                            listDialog_->set_visible(false);
                            listDialog_.reset();
                        }
                        if (settingsWindow_ && !editor_->settingViewController()) settingsWindow_.reset();
                        showScreen();
                        return false;
                    },
                    0);
            break;
        case ScreenRequest::PresentFilterList:
            listDialog_ =
                std::make_unique<ListDialog>(*this, editor_->listViewController(), [this] { showScreen(); });
            listDialog_->present();
            break;
        case ScreenRequest::PresentSettings:
            settingsWindow_ = std::make_unique<SettingsWindow>(*this, editor_->settingViewController());
            settingsWindow_->present();
            break;
        case ScreenRequest::OpenSettingsPage:
            openLibraryFolder();
            break;
        case ScreenRequest::StartWithCamera:
            // Asked for at launch ("Launch by Default: Camera") too, before the camera button knows.
            if (!PhotoViewController::isCameraAvailable()) {
                notices_->toast(_("No camera was found: the editor opened instead"));
                break;
            }
            editor_->openCamera();
            break;
        case ScreenRequest::OpenCameraScreen: {
            if (camera_) {
                camera_->present();
                break;
            }
            CameraWindowOptions options = cameraOptions_.value_or(CameraWindowOptions{});
            options.film = editor_->filmChoice();
            if (!cameraOptions_) {
                options.library = services_.library;
                options.location = services_.location;
            }
            options.width = get_width() > 0 ? get_width() : options.width;
            options.height = get_height() > 0 ? get_height() : options.height;
            camera_ = std::make_unique<CameraWindow>(delegate_, options, [this] {
                // The screen closed itself: the window goes once its own signal has returned
                // (on a timer: an idle source was seen to wait behind the camera's last frames).
                cameraRelease_ = Glib::signal_timeout().connect(
                    [this] {
                        camera_.reset();
                        // The editor appears again, on its own film (the screen gave it back).
                        if (!busy()) {
                            editor_->viewWillAppear();
                            editor_->viewDidAppear();
                        }
                        showScreen();
                        return false;
                    },
                    0);
            });
            camera_->set_transient_for(*this);
            if (auto app = get_application()) camera_->set_application(app);
            camera_->present();
            break;
        }
    }
}

void EditorWindow::openCamera() {
    if (busy() || editor_->buttonCamera.hidden) return;
    editor_->openCamera();
}

void EditorWindow::openLibraryFolder() {
    // The place to fix a refused library is its folder (or the nearest one that exists).
    std::filesystem::path folder =
        services_.library ? services_.library->folder() : PhotoLibrary::defaultFolder();
    std::error_code ec;
    while (!folder.empty() && !std::filesystem::exists(folder, ec) && folder != folder.root_path())
        folder = folder.parent_path();
    GFile* file = g_file_new_for_path(folder.c_str());
    char* uri = g_file_get_uri(file);
    g_app_info_launch_default_for_uri_async(uri, nullptr, nullptr, nullptr, nullptr);
    g_free(uri);
    g_object_unref(file);
}

void EditorWindow::openPhoto() {
    if (busy()) return;
    editor_->openPhotoPicker();
}

void EditorWindow::openFile(const std::filesystem::path& path) {
    if (busy()) return;
    confirmDiscard([this, path] { openFileNow(path); });
}

void EditorWindow::openFileNow(const std::filesystem::path& path) {
    if (busy()) return;
    if (auto opened = editor_->openPhotoFile(path); !opened)
        notices_->toast(Glib::ustring::compose(_("Could not open the photo: %1"), opened.error()));
}

bool EditorWindow::isLookFileName(const std::filesystem::path& path) {
    std::string name = path.filename().string();
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.ends_with(".cube")) return true;
    if (!name.ends_with(".png")) return false;
    if (name.find("hald") != std::string::npos || name.find("clut") != std::string::npos) return true;
    // "lut" as a word of its own ("my lut.png", "teal_lut.png"), not inside one ("solution.png").
    for (auto at = name.find("lut"); at != std::string::npos; at = name.find("lut", at + 1)) {
        const bool before = at == 0 || !std::isalpha(static_cast<unsigned char>(name[at - 1]));
        const bool after = !std::isalpha(static_cast<unsigned char>(name[at + 3]));
        if (before && after) return true;
    }
    return false;
}

void EditorWindow::importLooks(const std::vector<std::filesystem::path>& files) {
    if (busy() || files.empty()) return;
    editor_->importLooks(files);
}

void EditorWindow::chooseLooksToImport() {
    if (busy()) return;
    lookChooser_ = Gtk::FileChooserNative::create(_("Import Looks"), *this, Gtk::FileChooser::Action::OPEN,
                                                  _("_Import"), _("_Cancel"));
    auto looks = Gtk::FileFilter::create();
    looks->set_name(_("Look files (.cube, Hald CLUT .png)"));
    looks->add_suffix("cube");
    looks->add_suffix("png");
    lookChooser_->add_filter(looks);
    lookChooser_->set_select_multiple(true);
    lookChooser_->set_modal(true);
    lookChooser_->signal_response().connect([this](int response) {
        auto chooser = std::move(lookChooser_);
        if (response != GTK_RESPONSE_ACCEPT || !chooser) return;
        std::vector<std::filesystem::path> paths;
        auto files = chooser->get_files();
        for (guint i = 0; i < g_list_model_get_n_items(files->gobj()); ++i) {
            GFile* file = G_FILE(g_list_model_get_item(files->gobj(), i));
            if (char* path = g_file_get_path(file)) {
                paths.emplace_back(path);
                g_free(path);
            }
            g_object_unref(file);
        }
        importLooks(paths);
    });
    lookChooser_->show();
}

void EditorWindow::chooseLookExport() {
    if (busy()) return;
    const std::string film = editor_->filterPreviewName();
    if (film == kIdentityTable) {
        notices_->toast(_("Choose a film to export first"));
        return;
    }
    lookChooser_ = Gtk::FileChooserNative::create(_("Export Look"), *this, Gtk::FileChooser::Action::SAVE,
                                                  _("_Export"), _("_Cancel"));
    auto cube = Gtk::FileFilter::create();
    cube->set_name(_(".cube table (33 steps)"));
    cube->add_suffix("cube");
    auto hald = Gtk::FileFilter::create();
    hald->set_name(_("Hald CLUT image, level 8 (.png)"));
    hald->add_suffix("png");
    lookChooser_->add_filter(cube);
    lookChooser_->add_filter(hald);
    const std::string name =
        isImportedLookName(film) ? importedLookDisplayName(film) : film.substr(0, film.find('.'));
    lookChooser_->set_current_name(name + ".cube");
    lookChooser_->set_modal(true);
    lookChooser_->signal_response().connect([this, hald](int response) {
        auto chooser = std::move(lookChooser_);
        if (response != GTK_RESPONSE_ACCEPT || !chooser) return;
        auto file = chooser->get_file();
        if (!file || file->get_path().empty()) return;
        std::filesystem::path path = file->get_path();
        // The Hald filter with a name of another kind writes a PNG.
        if (chooser->get_filter() == hald && path.extension() != ".png") path += ".png";
        if (auto written = editor_->exportChosenFilm(path); !written)
            notices_->toast(Glib::ustring::compose(_("The look was not exported: %1"), written.error()));
        else
            notices_->toast(Glib::ustring::compose(_("Exported the look to %1"), path.filename().string()));
    });
    lookChooser_->show();
}

void EditorWindow::save() {
    if (busy()) return;
    editor_->savePhoto();
}

void EditorWindow::undo() {
    if (busy()) return;
    editor_->undo();
}

void EditorWindow::redo() {
    if (busy()) return;
    editor_->redo();
}

void EditorWindow::confirmDiscard(std::function<void()> proceed) {
    if (!editor_->hasUnsavedEdits()) {
        proceed();
        return;
    }
    // One question at a time: a second request while it is shown is the same decision.
    if (question_) {
        gtk_window_present(GTK_WINDOW(question_));
        return;
    }
    question_ = askSaveChanges(*this, [this, proceed](SaveChangesAnswer answer) {
        question_ = nullptr;
        switch (answer) {
            case SaveChangesAnswer::Cancel:
                break;
            case SaveChangesAnswer::Discard:
                proceed();
                break;
            case SaveChangesAnswer::Save:
                afterSave_ = proceed;
                rendersBeforeSave_ = editor_->rendersFinished();
                save();
                break;
        }
    });
}

void EditorWindow::continueAfterSave() {
    if (!afterSave_ || busy() || editor_->rendersFinished() == rendersBeforeSave_) return;
    auto proceed = std::exchange(afterSave_, nullptr);
    // A failed save is shown in the render panel; nothing is discarded.
    if (editor_->lastRenderSaved()) proceed();
}

void EditorWindow::apply() {
    if (busy() || editor_->filterApplyButton.hidden) return;
    editor_->applyFilter();
}

void EditorWindow::chooseFilm(int row) {
    if (busy() || row < 0 || row >= editor_->filterTableFilter.rows) return;
    editor_->didSelectRowAtIndexPath(editor_->filterTableFilter, row);
}

void EditorWindow::chooseCategory(int row) {
    if (busy() || row < 0 || row >= editor_->numberOfRowsInSection(editor_->filterTableCategory)) return;
    editor_->didSelectRowAtIndexPath(editor_->filterTableCategory, row);
}

// The editor's views hand their frames to the slots in B, G, R, A order, the order GTK's software
// renderer draws with, so the preview area can paint them as they are.
void EditorWindow::presentIntoSlots() {
    using Order = prismel::PrismelView::PresentedOrder;
    editor_->previewView()->setPresenter(
        [slot = previewSlot_.get()](const Bitmap& frame) { slot->put(frame); }, Order::BGRA);
    editor_->originalView()->setPresenter(
        [slot = originalSlot_.get()](const Bitmap& frame) { slot->put(frame); }, Order::BGRA);
}

void EditorWindow::stepFilm(int delta) {
    if (busy()) return;
    const int rows = editor_->filterTableFilter.rows;
    if (rows <= 0) return;
    const auto selected = editor_->filterTableFilter.selectedRow;
    const bool chosen = selected && editor_->filterPreviewName() == editor_->filmNameForRow(*selected);
    const int row = chosen ? std::clamp(*selected + delta, 0, rows - 1) : (delta > 0 ? 0 : rows - 1);
    chooseFilm(row);
}

void EditorWindow::stepStrength(int delta) {
    if (busy()) return;
    filmPanel_->moveStrength(static_cast<int>(std::lround(editor_->filterSlider.value)) + delta);
}

}  // namespace ardeno::gtk

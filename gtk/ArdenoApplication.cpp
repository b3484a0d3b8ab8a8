/*
 * Carries the program from its command line to shutdown. Options are handled first in the launched
 * process; startup then prepares libadwaita, the style sheet, the main queue and the actions.
 * Activation, opened files and most actions go through ensureWindow, which builds the one editor
 * window on first use. Process-wide hooks, the main queue and the idle observer, are installed at
 * startup and taken out again in the destructor.
 */
#include "gtk/ArdenoApplication.h"

#include <GLES2/gl2.h>
#include <adwaita.h>
#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "PrismelContext.h"
#include "app/AppDelegate.h"
#include "gtk/AboutWindow.h"
#include "gtk/EditorWindow.h"
#include "gtk/Text.h"
#include "gtk/ToplevelGuard.h"

extern "C" void ardeno_film_register_resource(void);

namespace ardeno::gtk {

// Has an effect only if it runs before GTK creates its first renderer, since that is when
// GSK_RENDERER is read.
void chooseRendererForSoftwareGL() {
    // A renderer already named in the environment wins.
    if (const char* chosen = std::getenv("GSK_RENDERER"); chosen && *chosen) return;
    std::string renderer;
    // glGetString needs a current context, so the question is asked on the processing queue. The
    // call waits, which lets the lambda write to the local string.
    prismel::dispatchSyncOnProcessingQueue([&] {
        prismel::PrismelContext::useImageProcessingContext();
        if (const auto* name = glGetString(GL_RENDERER)) renderer = reinterpret_cast<const char*>(name);
    });
    // llvmpipe and softpipe are Mesa's software rasterisers; with them GTK would draw its widgets
    // through GL emulated on the CPU, and cairo skips that detour. If no name came back, the
    // string is empty and nothing changes.
    if (renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos)
        g_setenv("GSK_RENDERER", "cairo", FALSE);
}

// Reached from the constructor and again through loadResources, so the flag keeps the bundle from
// being registered twice.
void registerResources() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    ardeno_film_register_resource();
}

void loadResources() {
    registerResources();
    // Has a flag of its own because registration can happen before there is a display, while
    // adding the style sheet needs one.
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    auto css = Gtk::CssProvider::create();
    css->load_from_resource("/film/ardeno/ArdenoFilm/style.css");
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), css,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void ArdenoApplication::addOptions(Gio::Application& application) {
    application.add_main_option_entry(Gio::Application::OptionType::STRING, "window-size", '\0',
                                      _("Start with a window of this size"), "WIDTHxHEIGHT");
    // Answered in main before GTK starts; listed here so --help shows it.
    application.add_main_option_entry(Gio::Application::OptionType::BOOL, "version", '\0',
                                      _("Show the version and exit"));
}

ArdenoApplication::ArdenoApplication()
    : Gtk::Application(kApplicationId, Gio::Application::Flags::HANDLES_OPEN) {
    // Before startup, so GTK finds the shortcuts window among them.
    registerResources();
    addOptions(*this);
    // The false connects the handler ahead of the default one.
    signal_handle_local_options().connect(sigc::mem_fun(*this, &ArdenoApplication::handleLocalOptions),
                                          false);
}

ArdenoApplication::~ArdenoApplication() {
    // The process-wide shell outlives this program object (tests make more than one).
    ardeno::Application::shared().setIdleTimerObserver(nullptr);
    // The window goes first, while the main queue is still installed.
    delete window_;
    // queue_ is destroyed after this body, so the global pointer to it is cleared here.
    MainQueue::install(nullptr);
}

Glib::RefPtr<ArdenoApplication> ArdenoApplication::create() {
    return Glib::make_refptr_for_instance<ArdenoApplication>(new ArdenoApplication());
}

// A return of 0 or more ends the process with that exit status; -1 lets the launch go on.
int ArdenoApplication::handleLocalOptions(const Glib::RefPtr<Glib::VariantDict>& options) {
    if (bool version = false; options->lookup_value("version", version) && version) {
        std::printf("ardeno-film %s\n", ARDENO_VERSION);
        return 0;
    }
    Glib::ustring size;
    if (options->lookup_value("window-size", size)) {
        int w = 0, h = 0;
        // "1024x768" reads two numbers and passes. "1024" reads only one, and "300x700" is too
        // narrow; both end with status 2.
        if (std::sscanf(size.c_str(), "%dx%d", &w, &h) != 2 || w < 360 || h < 560) {
            std::fprintf(stderr, "ardeno-film: --window-size wants WIDTHxHEIGHT, at least 360x560\n");
            return 2;
        }
        // Kept until ensureWindow builds the window. A launch that is handed over to a running
        // instance does not resize that instance's window.
        width_ = w;
        height_ = h;
    }
    return -1;
}

void ArdenoApplication::on_startup() {
    // The base class goes first because it initialises GTK, and loadResources needs the default
    // display.
    Gtk::Application::on_startup();
    adw_init();
    guardToplevelSurfaces();
    loadResources();
    queue_ = std::make_unique<GlibMainQueue>();
    MainQueue::install(queue_.get());
    // inhibitCookie_ is nonzero while an inhibit is held, so repeated reports of the same state
    // neither take a second one nor release one twice.
    ardeno::Application::shared().setIdleTimerObserver([this](bool disabled) {
        // Keep the session from going idle while the editor is in front.
        if (disabled && !inhibitCookie_ && window_)
            inhibitCookie_ = inhibit(*window_, Gtk::Application::InhibitFlags::IDLE, _("Editing a photo"));
        else if (!disabled && inhibitCookie_) {
            uninhibit(inhibitCookie_);
            inhibitCookie_ = 0;
        }
    });
    addActions();
}

// Returns the same window each time; the destructor deletes it.
EditorWindow& ArdenoApplication::ensureWindow() {
    if (!window_) {
        window_ = new EditorWindow(AppDelegate::shared(), ardeno::Application::shared(),
                                   {width_, height_, std::nullopt});
        add_window(*window_);
        // GTK keeps the application running while it has windows, so a hidden one is removed to
        // let the program end. The object itself stays until the destructor.
        window_->signal_hide().connect([this] { remove_window(*window_); });
        // The chosen film and its strength, readable from outside ("TLVN_03.jpg@7").
        window_->setRefreshObserver([this] {
            if (auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(lookup_action("chosen-film"))) {
                const ViewController& editor = window_->editor();
                action->set_state(Glib::Variant<Glib::ustring>::create(
                    editor.filterPreviewName() + "@" + std::to_string(editor.filmChoice().strength)));
            }
        });
        // Comes after the observer is set, so that it can take part in this first refresh.
        window_->refresh();
        // The idle inhibit needs the window; ask again now that it exists.
        ardeno::Application::shared().setIdleTimerDisabled(true);
    }
    return *window_;
}

void ArdenoApplication::on_activate() { ensureWindow().present(); }

// Called in place of on_activate when files are given. A file without a local path is skipped, and
// the window is shown even if none is usable.
void ArdenoApplication::on_open(const type_vec_files& files, const Glib::ustring&) {
    EditorWindow& window = ensureWindow();
    window.present();
    // One photo is open at a time: the first one given.
    for (const auto& file : files)
        if (!file->get_path().empty()) {
            window.openFile(file->get_path());
            break;
        }
}

// Actions can also be activated from outside the program, before there is a window, so most of
// them go through ensureWindow.
void ArdenoApplication::addActions() {
    add_action("open", [this] { ensureWindow().openPhoto(); });
    add_action("save", [this] { ensureWindow().save(); });
    add_action("camera", [this] { ensureWindow().openCamera(); });
    add_action("apply", [this] { ensureWindow().apply(); });
    add_action("quit", [this] {
        // With no window there are no edits to ask about.
        if (!window_) return quit();
        // Unsaved edits are asked about first; Cancel keeps the program running.
        window_->confirmDiscard([this] {
            // Hiding runs the signal_hide handler, which removes the window from the application
            // before it quits.
            window_->set_visible(false);
            quit();
        });
    });
    add_action("about", [this] { showAbout(); });
    add_action("next-film", [this] { ensureWindow().stepFilm(+1); });
    add_action("previous-film", [this] { ensureWindow().stepFilm(-1); });
    add_action("stronger", [this] { ensureWindow().stepStrength(+1); });
    add_action("weaker", [this] { ensureWindow().stepStrength(-1); });
    add_action_with_parameter(
        "choose-film", Glib::VARIANT_TYPE_INT32, [this](const Glib::VariantBase& value) {
            // The cast relies on the INT32 type declared with the action; change both together.
            ensureWindow().chooseFilm(Glib::VariantBase::cast_dynamic<Glib::Variant<gint32>>(value).get());
        });
    add_action_with_parameter("choose-category", Glib::VARIANT_TYPE_INT32,
                              [this](const Glib::VariantBase& value) {
                                  ensureWindow().chooseCategory(
                                      Glib::VariantBase::cast_dynamic<Glib::Variant<gint32>>(value).get());
                              });
    add_action_with_parameter("open-file", Glib::VARIANT_TYPE_STRING, [this](const Glib::VariantBase& value) {
        ensureWindow().openFile(
            Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get().raw());
    });
    auto chosen = Gio::SimpleAction::create("chosen-film", Glib::VariantType(),
                                            Glib::Variant<Glib::ustring>::create(""));
    // Disabled so that it cannot be activated; its state can still be read, and the refresh
    // observer updates it through set_state.
    chosen->set_enabled(false);
    add_action(chosen);
    add_action("filter-list", [this] { ensureWindow().editor().filterList(); });
    add_action("import-looks", [this] { ensureWindow().chooseLooksToImport(); });
    add_action("export-look", [this] { ensureWindow().chooseLookExport(); });
    add_action("settings", [this] { ensureWindow().editor().settingOpen(); });
    // Does nothing unless the confirmation is showing, and does not create a window for it.
    add_action("select-photo", [this] {
        if (window_ && window_->confirmation().shown()) window_->confirmation().selectButton().activate();
    });

    // The app. prefix refers to the actions added above, so a renamed action needs its new name
    // here too.
    set_accels_for_action("app.open", {"<Control>o"});
    set_accels_for_action("app.save", {"<Control>s"});
    set_accels_for_action("app.quit", {"<Control>q"});
    set_accels_for_action("app.settings", {"<Control>comma"});
    // The bare arrow keys are the editor window's own (after the focused widget's), not accelerators.
    set_accels_for_action("win.show-help-overlay", {"<Control>question"});
}

// Does not create the editor window; without one the about window simply has no parent.
void ArdenoApplication::showAbout() { presentAboutWindow(window_ ? GTK_WINDOW(window_->gobj()) : nullptr); }

}  // namespace ardeno::gtk

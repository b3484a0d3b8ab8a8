// The desktop program: one instance per session (a second launch presents the running window and
// opens the photos it was given there), its actions and keyboard shortcuts, and the editor window.
#pragma once

#include <gtkmm/application.h>

#include <memory>

#include "gtk/GlibMainQueue.h"

namespace ardeno::gtk {

class EditorWindow;

class ArdenoApplication : public Gtk::Application {
public:
    static constexpr const char* kApplicationId = "film.ardeno.ArdenoFilm";
    static Glib::RefPtr<ArdenoApplication> create();
    // The program's own command-line options, on this application or on a plain one that answers
    // --help without GTK (and so without a display).
    static void addOptions(Gio::Application& application);
    ~ArdenoApplication() override;
    EditorWindow* window() const { return window_; }

protected:
    ArdenoApplication();
    void on_startup() override;
    void on_activate() override;
    void on_open(const type_vec_files& files, const Glib::ustring& hint) override;

private:
    int handleLocalOptions(const Glib::RefPtr<Glib::VariantDict>& options);
    EditorWindow& ensureWindow();
    void addActions();
    void showAbout();

    std::unique_ptr<GlibMainQueue> queue_;
    EditorWindow* window_ = nullptr;
    int width_ = 1100, height_ = 760;
    guint inhibitCookie_ = 0;
};

// With a software GL (llvmpipe), GTK's cairo renderer draws the window at a fraction of the GL
// renderer's cost, which would also compete with the engine for the same cores. Sets GSK_RENDERER
// for that case unless the user chose one; call before GTK starts.
void chooseRendererForSoftwareGL();

// Registers the program's resources (interfaces, style sheet); safe to call again.
void registerResources();
// The resources and the style sheet on the default display; safe to call again.
void loadResources();

}  // namespace ardeno::gtk

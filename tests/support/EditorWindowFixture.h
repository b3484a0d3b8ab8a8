// A widget-test fixture for the editor window: settings, documents and library folders of the
// test's own, the window made on them, and the engine's render of the editor's preview chain to
// compare the window's preview with.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "Linux/PrismelPicture.h"
#include "Linux/PrismelView.h"
#include "PrismelContext.h"
#include "PrismelExposureFilter.h"
#include "TempDirectory.h"
#include "gtk/EditorWindow.h"
#include "platform/Location.h"
#include "tests/support/GtkTestSupport.h"

namespace ardeno::test {

class EditorWindowFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setUpWidgetTests(); }

    EditorWindowFixture() {
        std::filesystem::create_directories(dir_.path() / "Documents");
        defaults_ = std::make_unique<UserDefaults>(dir_.path() / "config");
        delegate_ = std::make_unique<AppDelegate>(*defaults_, dir_.path() / "Documents");
    }

    ~EditorWindowFixture() override { closeWindow(); }

    // A window is hidden before it goes, as closing it would, and its last events are let run.
    void closeWindow() {
        if (window_) {
            window_->set_visible(false);
            window_.reset();
        }
        pump(std::chrono::milliseconds(20));
    }

    std::filesystem::path libraryFolder() const { return dir_.path() / "library"; }

    // A window of that size on the test's library folder, with a fixed location (none: location
    // refused), presented.
    gtk::EditorWindow& presentWindow(int width, int height, std::optional<Location> location = std::nullopt) {
        gtk::EditorStartServices services;
        services.library = std::make_shared<PhotoLibrary>(libraryFolder());
        services.location = std::make_shared<FixedLocationService>(location);
        services.fixedLocation = true;
        window_ = std::make_unique<gtk::EditorWindow>(*delegate_, shell_,
                                                      gtk::EditorWindowOptions{width, height, services});
        window_->present();
        return *window_;
    }

    // Whether the preview shows a frame drawn at the preview area's pixel size.
    bool previewMatchesArea() { return showsFrameAtItsPixelSize(window_->preview()); }

    // The engine's own render of the editor's preview chain (the input, the preview's exposure,
    // then `last` at the compressed size) into a view of the size of the window's preview view.
    template <class Last>
    Bitmap renderLikePreview(const Image& input, const std::shared_ptr<Last>& last) {
        ViewController& editor = window_->editor();
        last->forceProcessingAtSize(editor.sizeCompressed());
        auto exposure = std::make_shared<prismel::PrismelExposureFilter>();
        exposure->setExposure(-0.1);
        const auto& shown = editor.previewView();
        auto view = std::make_shared<prismel::PrismelView>(shown->bounds(), shown->contentScaleFactor());
        view->layoutSubviews();
        Bitmap frame;
        view->setPresenter([&](const Bitmap& f) { frame = f; });
        auto picture = std::make_shared<prismel::PrismelPicture>(input);
        picture->addTarget(exposure);
        exposure->addTarget(last);
        last->addTarget(view);
        picture->processImage();
        prismel::dispatchSyncOnProcessingQueue([] {});
        picture->removeAllTargets();
        exposure->removeAllTargets();
        last->removeAllTargets();
        return frame;
    }

    TempDirectory dir_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<AppDelegate> delegate_;
    Application shell_;
    std::unique_ptr<gtk::EditorWindow> window_;
};

}  // namespace ardeno::test

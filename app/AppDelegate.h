// The application delegate: the launch sequence (seeding and migrating the stored settings, the
// Documents folder's backup exclusion, the window and its root screen, keeping the screen awake)
// and the little the program's screens hand each other: the editor's thumbnail tier, which the
// camera screen's strip shows. A screen's film choice is its own (see FilmPicker), never here.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "app/Application.h"
#include "app/Widgets.h"
#include "platform/Image.h"
#include "platform/UserDefaults.h"

namespace ardeno {

// The program's only window. Screens are GTK's business; here it records what launch decided.
struct Window {
    Size bounds;  // the main screen's bounds, points
    RootScreen rootScreen = RootScreen::None;
    std::string rootInterfaceFile;  // "ViewController_iPhone" or "iPadViewController"
    std::shared_ptr<ViewController> rootViewController;
    bool keyAndVisible = false;
};

// Launch options are handed over by the platform but not read.
struct LaunchOptions {};

class AppDelegate final {
public:
    // A delegate over the given store and Documents folder (tests use temporary ones).
    AppDelegate(UserDefaults& defaults, std::filesystem::path documentsDirectory);
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The running program's delegate: the standard store and Documents folder.
    static AppDelegate& shared();

    UserDefaults& userDefaults() const { return defaults_; }
    const std::filesystem::path& documentsDirectory() const { return documents_; }

    // Launch (didFinishLaunchingWithOptions). Always true.
    bool application(Application& application, const LaunchOptions& launchOptions = {});

    // Marks an existing item as excluded from backups; answers whether that worked. Calling it on
    // a path where nothing exists is a programming error and stops the program.
    bool addSkipBackupAttributeToItemAtURL(const std::filesystem::path& url);

    // What launch could not do (settings that could not be saved, a Documents folder that could
    // not be made), for the first window to show.
    NoticeBoard notices;

    // Life-cycle notifications: nothing to do (the editor observes becoming active itself).
    void applicationWillResignActive(Application&) {}
    void applicationDidEnterBackground(Application&) {}
    void applicationWillEnterForeground(Application&) {}
    void applicationDidBecomeActive(Application&) {}
    void applicationWillTerminate(Application&) {}

    // State handed between screens.
    Image thumbnailImage() const;
    void setThumbnailImage(Image image);
    Window window() const;
    void setWindow(Window window);
    std::shared_ptr<ViewController> viewController() const;
    void setViewController(std::shared_ptr<ViewController> controller);

private:
    void seedStoredSettings();
    void warn(const std::string& message);

    UserDefaults& defaults_;
    std::filesystem::path documents_;

    // The editor's apply and render tasks touch the state from a worker thread while the screen
    // is blocked; the lock keeps each access whole.
    mutable std::mutex mutex_;
    Image thumbnailImage_;
    Window window_;
    std::shared_ptr<ViewController> viewController_;
};

}  // namespace ardeno

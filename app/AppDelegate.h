// The application delegate: the launch sequence (seeding and migrating the stored settings, the
// Documents folder's backup exclusion, the window and its root screen, keeping the screen awake)
// and the one shared application state: the film look, its strength and the editor's thumbnail,
// which the editor, the camera screen and the two lookup-table filters read and write. The state
// is never saved; it lives as long as the program.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "PrismelFilmLookupFilter.h"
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

    // Application state. Texts start empty, numbers 0 and flags false.
    std::string filterName() const;
    void setFilterName(std::string name);
    std::string filterNameThumbnail() const;
    void setFilterNameThumbnail(std::string name);
    std::string colorName() const;
    void setColorName(std::string name);
    bool filterIsCamera() const;
    void setFilterIsCamera(bool value);
    int filterMix() const;
    void setFilterMix(int tenths);
    int filterMixCamera() const;
    void setFilterMixCamera(int tenths);
    bool filterIsColor() const;
    void setFilterIsColor(bool value);
    // The film look as the state has it now, for a chain being built: an empty or "NoFilter" name
    // becomes "LKUP.png" (written back), and the camera's strength counts while filterIsCamera is set.
    prismel::PrismelFilmLook filmLook();
    // The film the next list thumbnail shows, normalised the same way.
    std::string thumbnailTableName();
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
    std::string filterName_;
    std::string filterNameThumbnail_;
    std::string colorName_;
    bool filterIsCamera_ = false;
    int filterMix_ = 0;
    int filterMixCamera_ = 0;
    bool filterIsColor_ = false;
    Image thumbnailImage_;
    Window window_;
    std::shared_ptr<ViewController> viewController_;
};

}  // namespace ardeno

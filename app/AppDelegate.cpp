#include "app/AppDelegate.h"

#include <cstdio>
#include <system_error>

#include "app/FilmCatalogue.h"
#include "platform/Assert.h"
#include "platform/Documents.h"

namespace ardeno {

AppDelegate::AppDelegate(UserDefaults& defaults, std::filesystem::path documentsDirectory)
    : defaults_(defaults), documents_(std::move(documentsDirectory)) {}

AppDelegate& AppDelegate::shared() {
    static AppDelegate delegate(UserDefaults::standard(), standardDocumentsDirectory());
    return delegate;
}

void AppDelegate::seedStoredSettings() {
    UserDefaults& d = defaults_;
    // A document set aside at load has been told on stderr already; the window tells it too.
    if (const std::string aside = d.loadWarning(); !aside.empty())
        notices.post({Notice::Kind::Warning, "The settings were reset: " + aside});
    // Every store is flushed at once; a store that cannot be written must not stop the launch,
    // so the first failure is reported once and the values stay in memory for this run.
    std::string firstFailure;
    auto flush = [&] {
        if (auto written = d.synchronize(); !written && firstFailure.empty()) firstFailure = written.error();
    };

    // 1. Favourites and the first-use guide. An existing user does not see the guide.
    if (d.hasKey(kFavoriteKey)) {
        if (!d.hasKey(kLaunchGuideKey)) {
            d.setInteger(1, kLaunchGuideKey);
            flush();
        }
    } else {
        const auto favorites = defaultFavorites();
        d.setStringArray(favorites, kFavoriteKey);
        flush();
        d.setStringArray(favorites, kFavDefaultKey);
        flush();
        d.setInteger(0, kLaunchGuideKey);
        flush();
    }

    // 2. The category list. A value that is not a non-empty list of texts (a hand-edited store)
    // counts as absent: the strips need an entry 0 to stand on.
    const auto seedFilterList = [&] {
        d.setStringArray(defaultFilterList(), kFilterListKey);
        flush();
        d.setStringArray(defaultFilterList(), kFilterDefaultKey);
        flush();
    };
    const auto filterList = d.stringArrayForKey(kFilterListKey);
    if (!filterList || filterList->empty()) {
        seedFilterList();
    } else if (filterList->front() == kLegacyNoFilterEntry) {
        // 3. Lists from before the "—" category are replaced whole.
        seedFilterList();
    }

    // 4. Start-up screen and Mood size.
    if (!d.hasKey(kLaunchbyDefaultKey)) {
        d.setInteger(0, kLaunchbyDefaultKey);
        flush();
    }
    if (!d.hasKey(kResizeMoodMaxSizeKey)) {
        d.setInteger(0, kResizeMoodMaxSizeKey);
        flush();
    }

    if (!firstFailure.empty()) warn("The settings could not be saved: " + firstFailure);
}

bool AppDelegate::application(Application& application, const LaunchOptions&) {
    seedStoredSettings();

    // 5. Keep the Documents folder (files written for sharing) out of backups. The folder is
    // made here when missing; when it cannot be made the program runs on and the later writes
    // report their own errors.
    if (auto folder = ardeno::documentsDirectory(documents_); folder)
        addSkipBackupAttributeToItemAtURL(*folder);
    else
        warn(folder.error());

    // 6 and 7. The window and its root screen: the tablet editor or the phone editor.
    const DeviceProfile& device = application.device();
    Window window;
    window.bounds = device.screenBounds();
    if (device.userInterfaceIdiom() == UserInterfaceIdiom::Pad) {
        window.rootScreen = RootScreen::iPadViewController;
        window.rootInterfaceFile = "iPadViewController";
        window.rootViewController = application.makeScreen(window.rootScreen, window.rootInterfaceFile);
    } else {
        window.rootScreen = RootScreen::ViewController;
        window.rootInterfaceFile = "ViewController_iPhone";
        window.rootViewController = application.makeScreen(window.rootScreen, window.rootInterfaceFile);
        setViewController(window.rootViewController);
    }
    window.keyAndVisible = true;
    setWindow(std::move(window));

    // 8. Off and on again, so the request reaches the shell even if the flag was already set.
    application.setIdleTimerDisabled(false);
    application.setIdleTimerDisabled(true);
    return true;
}

bool AppDelegate::addSkipBackupAttributeToItemAtURL(const std::filesystem::path& url) {
    std::error_code error;
    ARDENO_ASSERT(std::filesystem::exists(url, error), "AppDelegate",
                  "No item to exclude from backup at " + url.string());
    return excludeFromBackup(url);
}

#define ARDENO_STATE_PROPERTY(Type, getter, setter, member) \
    Type AppDelegate::getter() const {                      \
        std::lock_guard lock(mutex_);                       \
        return member;                                      \
    }                                                       \
    void AppDelegate::setter(Type value) {                  \
        std::lock_guard lock(mutex_);                       \
        member = std::move(value);                          \
    }

ARDENO_STATE_PROPERTY(Image, thumbnailImage, setThumbnailImage, thumbnailImage_)
ARDENO_STATE_PROPERTY(Window, window, setWindow, window_)
ARDENO_STATE_PROPERTY(std::shared_ptr<ViewController>, viewController, setViewController, viewController_)

#undef ARDENO_STATE_PROPERTY

void AppDelegate::warn(const std::string& message) {
    // The log keeps it for a terminal; the notice shows it to the user once a window is up.
    std::fprintf(stderr, "ardeno-film: warning: %s\n", message.c_str());
    std::fflush(stderr);
    notices.post({Notice::Kind::Warning, message});
}

}  // namespace ardeno

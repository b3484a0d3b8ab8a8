// The application object: what the platform's application loop provides to the delegate — the
// device the program runs as, the keep-the-screen-awake request and the making of screens. Any
// shell (the GTK program, the command line, a test) sets these up and then calls the delegate's
// launch operation.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/DeviceProfile.h"

namespace ardeno {

class ViewController;

// The editor screen a launch makes the root of the window.
enum class RootScreen { None, ViewController, iPadViewController };

class Application {
public:
    // Makes the root screen of the given kind from its interface file. iPadViewController is
    // a kind of ViewController, so both come back as one type.
    using ScreenFactory =
        std::function<std::shared_ptr<ViewController>(RootScreen kind, const std::string& interfaceFile)>;

    explicit Application(DeviceProfile device = DeviceProfile::defaultProfile());

    // The running program's application object.
    static Application& shared();

    const DeviceProfile& device() const { return device_; }
    void setDevice(const DeviceProfile& device) { device_ = device; }

    // The idle timer: while disabled the screen must not dim or lock. The shell carries the
    // request out (a session inhibit) through the observer, which sees every change.
    bool idleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool disabled);
    void setIdleTimerObserver(std::function<void(bool disabled)> observer) {
        idleTimerObserver_ = std::move(observer);
    }

    // Without a factory (a shell that shows no screens) the root screen is only recorded.
    void setScreenFactory(ScreenFactory factory) { screenFactory_ = std::move(factory); }
    std::shared_ptr<ViewController> makeScreen(RootScreen kind, const std::string& interfaceFile) const;

private:
    DeviceProfile device_;
    bool idleTimerDisabled_ = false;
    std::function<void(bool)> idleTimerObserver_;
    ScreenFactory screenFactory_;
};

}  // namespace ardeno

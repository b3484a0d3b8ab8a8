/*
 * Holds the device profile and hands idle-timer requests and screen making to callbacks, which a
 * shell must install before launch, since an idle-timer change made earlier is not replayed.
 */
#include "app/Application.h"

namespace ardeno {

Application::Application(DeviceProfile device) : device_(std::move(device)) {}

Application& Application::shared() {
    static Application application;
    return application;
}

void Application::setIdleTimerDisabled(bool disabled) {
    idleTimerDisabled_ = disabled;
    // The flag is already stored, so an observer that reads it back sees the new value.
    if (idleTimerObserver_) idleTimerObserver_(disabled);
}

std::shared_ptr<ViewController> Application::makeScreen(RootScreen kind,
                                                        const std::string& interfaceFile) const {
    return screenFactory_ ? screenFactory_(kind, interfaceFile) : nullptr;
}

}  // namespace ardeno

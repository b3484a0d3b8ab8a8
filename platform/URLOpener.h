// Opening addresses (web pages, the software centre, other applications' URL schemes) with the
// desktop's default handler. Addresses go to GIO as data, never through a shell, and nothing
// waits on the application that opens them.
#pragma once

#include <string>

#include "platform/Expected.h"

namespace ardeno {

class URLOpener {
public:
    virtual ~URLOpener() = default;
    // Whether an application is registered for the address's scheme ("instagram:" asks for
    // x-scheme-handler/instagram).
    virtual bool canOpenURL(const std::string& url) = 0;
    // Hands the address to that application and returns at once.
    virtual Expected<void> openURL(const std::string& url) = 0;
};

class DesktopURLOpener final : public URLOpener {
public:
    bool canOpenURL(const std::string& url) override;
    Expected<void> openURL(const std::string& url) override;
};

// The scheme of an address ("instagram" for "instagram:"), empty when it has none.
std::string urlScheme(const std::string& url);

}  // namespace ardeno

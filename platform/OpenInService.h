// Handing a file to another application: the desktop portal's chooser where a portal answers,
// otherwise the applications the desktop registers for the file's type (GIO), one of which the
// user picks and which is then started with the file. Nothing waits on a started application.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Expected.h"

namespace ardeno {

struct ApplicationEntry {
    std::string id;  // the desktop file's id ("org.gnome.Loupe.desktop")
    std::string name;
    bool operator==(const ApplicationEntry&) const = default;
};

class OpenInService {
public:
    virtual ~OpenInService() = default;
    // Whether the desktop shows a chooser of its own (the portal's open-with dialog).
    virtual bool hasDesktopChooser() = 0;
    // Lets the user pick an application in that chooser, which then opens the file; done runs on
    // the main queue (an error when nothing could be opened, nothing when the user cancelled).
    virtual void openWithDesktopChooser(const std::filesystem::path& file,
                                        std::function<void(Expected<void>)> done) = 0;
    // The applications registered for a content type ("image/jpeg"), the default first.
    virtual std::vector<ApplicationEntry> applicationsForContentType(const std::string& contentType) = 0;
    // The application registered for addresses of a URL scheme ("instagram"), if any.
    virtual std::optional<ApplicationEntry> applicationForURLScheme(const std::string& scheme) = 0;
    // Starts the application with the file and returns at once.
    virtual Expected<void> launch(const std::string& applicationId, const std::filesystem::path& file) = 0;
};

class DesktopOpenInService final : public OpenInService {
public:
    bool hasDesktopChooser() override;
    void openWithDesktopChooser(const std::filesystem::path& file,
                                std::function<void(Expected<void>)> done) override;
    std::vector<ApplicationEntry> applicationsForContentType(const std::string& contentType) override;
    std::optional<ApplicationEntry> applicationForURLScheme(const std::string& scheme) override;
    Expected<void> launch(const std::string& applicationId, const std::filesystem::path& file) override;
};

}  // namespace ardeno

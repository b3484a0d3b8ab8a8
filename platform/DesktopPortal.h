// The XDG desktop portal (libportal): the mail and open-with requests a desktop answers with its
// own dialogs. Every request runs on a private GLib thread, so it works the same under GTK's main
// loop, the command line and tests; answers come back on the main queue.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ardeno {

// How a portal request ended.
enum class PortalResponse { Success, Cancelled, Failed };

struct PortalAnswer {
    PortalResponse response = PortalResponse::Failed;
    std::string error;  // why it failed, for the log
};

class DesktopPortal : public std::enable_shared_from_this<DesktopPortal> {
public:
    // Whether a session bus runs and org.freedesktop.portal.Desktop is on it (running or
    // activatable). Answers within a second; never starts libportal without a bus, where it crashes.
    static bool isAvailable();

    // A portal client for one or a few requests; null when no portal answers. It lives until its
    // last answer has been delivered, and lets go of the session bus with it.
    static std::shared_ptr<DesktopPortal> open();

    ~DesktopPortal();
    DesktopPortal(const DesktopPortal&) = delete;
    DesktopPortal& operator=(const DesktopPortal&) = delete;

    // A mail in the desktop's mail program with these attachments (the files are handed over as
    // file descriptors). done runs on the main queue.
    void composeEmail(const std::vector<std::string>& addresses, const std::string& subject,
                      const std::vector<std::filesystem::path>& attachments,
                      std::function<void(PortalAnswer)> done);
    // Opens the file in an application the user picks in the desktop's chooser.
    void openFileWithChooser(const std::filesystem::path& file, std::function<void(PortalAnswer)> done);

private:
    DesktopPortal();
    struct Worker;
    std::unique_ptr<Worker> worker_;
};

}  // namespace ardeno

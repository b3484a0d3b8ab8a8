// A desktop of the test's own: XDG folders under a temporary directory, no session bus (so no
// portal), no system applications, and a display name for xdg-utils. Applications registered here
// are recorders: their program writes each call's arguments, and a copy of every file it was
// handed, where the test can read them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDirectory.h"

namespace ardeno::test {

class RecordingDesktop {
public:
    // The process's desktop. GLib reads the XDG variables once, so this must be made before
    // anything asks GIO about applications: tests take it in a static initializer.
    static RecordingDesktop& instance();

    struct Call {
        std::vector<std::string> arguments;
        // The bytes of the file each argument named (a path, a file: URI, or a mailto: address's
        // attachment), empty when it named none.
        std::vector<std::vector<std::uint8_t>> files;
    };

    // A recorder as the default application for each type ("image/jpeg",
    // "x-scheme-handler/mailto"); fieldCode is its desktop entry's argument ("%f" paths, "%u"
    // addresses). Returns once GIO answers with it.
    void registerRecorder(const std::string& id, const std::string& name,
                          const std::vector<std::string>& types, const std::string& fieldCode = "%u");
    // Removes every recorder and what they recorded; returns once GIO has forgotten them.
    void unregisterAll();
    // The calls a recorder has finished so far, oldest first; waitForCalls waits (at most 20 s)
    // for at least `count`.
    std::vector<Call> calls(const std::string& id) const;
    std::vector<Call> waitForCalls(const std::string& id, std::size_t count) const;

    const std::filesystem::path& root() const { return dir_.path(); }

private:
    RecordingDesktop();
    void writeDefaults();
    TempDirectory dir_{"ardeno-desktop"};
    std::vector<std::pair<std::string, std::vector<std::string>>> recorders_;
};

}  // namespace ardeno::test

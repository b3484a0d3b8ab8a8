/*
 * Redirects the process's environment to a private folder tree and registers shell scripts there
 * as default applications. Registration writes a script, a desktop entry and the defaults list,
 * then polls GIO until it answers with the new entry. When an application is launched, its script
 * leaves one folder per call under calls/<id>, which calls() reads back. The filesystem is the
 * only channel between the scripts and the test, so the folder names and the final rename in the
 * script are a contract with calls().
 */
#include "RecordingDesktop.h"

#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace ardeno::test {

namespace {

// Writes one folder per call: arg<i> holds argument i byte for byte, file<i> a copy of the file
// it named (mailto: attachments and file: URIs decoded first).
constexpr const char* kRecorderScript = R"(#!/bin/bash
call="$OUT/$(date +%s%N)-$$"
mkdir -p "$call.part"
i=0
for a in "$@"; do
  printf '%s' "$a" > "$call.part/arg$i"
  case "$a" in
    mailto:*) f=$(printf '%s' "$a" | sed -n 's/.*[?&]attach=\([^&]*\).*/\1/p'); f=$(printf '%b' "${f//%/\\x}") ;;
    file://*) f=${a#file://}; f=$(printf '%b' "${f//%/\\x}") ;;
    *) f=$a ;;
  esac
  if [ -n "$f" ] && [ -f "$f" ]; then cp -- "$f" "$call.part/file$i"; fi
  i=$((i+1))
done
mv "$call.part" "$call"
)";

// A file that cannot be opened reads as an empty string; calls() relies on this for arguments that
// named no file.
std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The id GIO answers for a type, empty for none.
std::string defaultFor(const std::string& type) {
    // Scheme handlers need GIO's other query, which takes the bare scheme:
    // "x-scheme-handler/mailto" is asked as "mailto".
    const std::string schemePrefix = "x-scheme-handler/";
    GAppInfo* app = type.rfind(schemePrefix, 0) == 0
                        ? g_app_info_get_default_for_uri_scheme(type.substr(schemePrefix.size()).c_str())
                        : g_app_info_get_default_for_type(type.c_str(), FALSE);
    // The id string belongs to the app object, so it is copied before the reference is released.
    std::string id = app && g_app_info_get_id(app) ? g_app_info_get_id(app) : "";
    if (app) g_object_unref(app);
    return id;
}

// GIO learns of changed desktop files from a file monitor on its own thread.
void waitUntil(const std::function<bool()>& done, const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before the deadline, so one that already holds returns without
    // sleeping; after 20 seconds without success this throws.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("GIO never saw " + what);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

RecordingDesktop& RecordingDesktop::instance() {
    // Built on the first call and kept until the process exits, when dir_ removes the whole tree.
    static RecordingDesktop desktop;
    return desktop;
}

RecordingDesktop::RecordingDesktop() {
    const auto& root = dir_.path();
    for (const char* folder :
         {"home", "data/applications", "config", "cache", "runtime", "system", "calls", "bin"})
        std::filesystem::create_directories(root / folder);
    // The XDG rules require a runtime directory that only its owner can access.
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root / "system").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root / "system").c_str(), 1);
    // No session bus, so no portal: the fallbacks are what runs.
    ::setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // xdg-utils hand addresses to desktop entries only when a display is named; a generic desktop.
    ::setenv("DISPLAY", ":ardeno-test", 1);
    // These would steer xdg-utils to a particular desktop, mail program or browser instead of the
    // registered desktop entries.
    for (const char* variable :
         {"WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
          "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "MAILER", "BROWSER"})
        ::unsetenv(variable);
    writeDefaults();
}

// The id names the script, the desktop entry and the calls folder, so it must be usable as a file
// name. The files come first and the defaults list last, so the list does not name an entry that
// is yet to be written.
void RecordingDesktop::registerRecorder(const std::string& id, const std::string& name,
                                        const std::vector<std::string>& types, const std::string& fieldCode) {
    const auto& root = dir_.path();
    const auto out = root / "calls" / id;
    std::filesystem::create_directories(out);
    const auto script = root / "bin" / (id + ".sh");
    // OUT is inserted right after the interpreter line, which has to stay first, and before the
    // script's first use of it. The path stands in single quotes, so it must not contain one
    // itself.
    writeText(script, std::string(kRecorderScript)
                          .insert(std::string("#!/bin/bash\n").size(), "OUT='" + out.string() + "'\n"));
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    std::string mimeTypes;
    // Desktop entry lists end each item with a semicolon: "image/jpeg;image/png;".
    for (const auto& type : types) mimeTypes += type + ";";
    writeText(root / "data/applications" / (id + ".desktop"),
              "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + script.string() + " " +
                  fieldCode + "\nMimeType=" + mimeTypes + "\n");
    // writeDefaults builds the list from recorders_, so the new recorder has to be in it by then.
    recorders_.emplace_back(id, types);
    writeDefaults();
    // Each type is awaited separately, with its own 20 second limit.
    for (const auto& type : types)
        waitUntil([&] { return defaultFor(type) == id + ".desktop"; }, id + " for " + type);
}

void RecordingDesktop::unregisterAll() {
    // The handled types are gathered before recorders_ is cleared, because the wait at the end
    // still needs them.
    std::vector<std::string> types;
    for (const auto& [id, handled] : recorders_) {
        std::filesystem::remove(dir_.path() / "data/applications" / (id + ".desktop"));
        types.insert(types.end(), handled.begin(), handled.end());
    }
    recorders_.clear();
    // With recorders_ empty this leaves only the section heading, so no default points at a
    // removed entry.
    writeDefaults();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "calls", ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    for (const auto& type : types)
        waitUntil([&] { return defaultFor(type).empty(); }, "no application for " + type);
}

// Rewrites the whole list from recorders_ instead of editing it, so call it after every change to
// that member.
void RecordingDesktop::writeDefaults() {
    std::string list = "[Default Applications]\n";
    for (const auto& [id, types] : recorders_)
        for (const auto& type : types) list += type + "=" + id + ".desktop\n";
    writeText(dir_.path() / "config/mimeapps.list", list);
}

std::vector<RecordingDesktop::Call> RecordingDesktop::calls(const std::string& id) const {
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    // The script works in a folder ending in .part and renames it when done, so skipping that
    // extension leaves out half-written calls. A missing calls folder only sets the error code and
    // yields an empty result.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "calls" / id, error))
        if (entry.path().extension() != ".part") folders.push_back(entry.path());
    // Folder names begin with the time in seconds followed by nine digits of nanoseconds, so
    // sorting them as text puts them in order of time.
    std::sort(folders.begin(), folders.end());
    std::vector<Call> result;
    for (const auto& folder : folders) {
        Call call;
        // Arguments are numbered from 0 without gaps, so the first missing number ends the call.
        // Both vectors grow together: files[i] belongs to arguments[i].
        for (int i = 0; std::filesystem::exists(folder / ("arg" + std::to_string(i))); ++i) {
            call.arguments.push_back(readText(folder / ("arg" + std::to_string(i))));
            const std::string bytes = readText(folder / ("file" + std::to_string(i)));
            call.files.emplace_back(bytes.begin(), bytes.end());
        }
        result.push_back(std::move(call));
    }
    return result;
}

std::vector<RecordingDesktop::Call> RecordingDesktop::waitForCalls(const std::string& id,
                                                                   std::size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto found = calls(id);
    // On timeout the calls found so far are returned, so the caller has to check the size; a count
    // of 0 returns at once.
    while (found.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        found = calls(id);
    }
    return found;
}

}  // namespace ardeno::test

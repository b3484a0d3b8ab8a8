#include "platform/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <system_error>

#include "platform/ImageCodec.h"
#include "platform/XdgDirectories.h"

namespace ardeno {

namespace {

using json = nlohmann::json;

// The stamp is 16 characters long (8 digits, T, 6 digits, Z) and has no colons, so it fits the
// buffer and suits a file name. It changes once a second, which is why asideName() still has to
// check for a name already taken.
std::string utcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

// A name next to the document that no file has yet: <name>.damaged-<stamp>[-n].
std::filesystem::path asideName(const std::filesystem::path& path) {
    const std::string base = path.string() + ".damaged-" + utcStamp();
    std::filesystem::path candidate = base;
    std::error_code error;
    // The first name tried has no number, the next ends in -2, then -3. symlink_status() does not
    // follow links, so a dangling link still counts as a taken name and is not replaced by the
    // rename. A status that cannot be read counts as free, which ends the loop.
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(candidate, error)); ++n)
        candidate = base + "-" + std::to_string(n);
    return candidate;
}

// Settings are one flat object: each value a number, a boolean, a text, or a list of those (a
// hand-edited value of another kind reads as absent). Nothing deeper is a settings document.
constexpr int kMaxDepth = 2;

// The deepest nesting of arrays and objects in JSON text, counted without parsing it, so a document
// nested thousands deep is refused before anything recursive meets it (parsed, it took gigabytes to
// write back, and its destruction overflowed the stack). Stops counting past limit.
int nestingDepth(const std::vector<std::uint8_t>& bytes, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (std::uint8_t c : bytes) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) return deepest;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

void warn(const std::string& message) {
    std::fprintf(stderr, "ardeno-film: warning: %s\n", message.c_str());
    std::fflush(stderr);
}

}  // namespace

// directory_ is declared before path_ in the class, so it is already initialised when path_ is
// built from it. The parameter has been moved from by then and must not be used here.
UserDefaults::UserDefaults(std::filesystem::path directory, std::string name)
    : directory_(std::move(directory)), path_(directory_ / (name + ".json")) {
    removeStaleTemporaryFiles(directory_);
    // No lock is needed yet, because no other thread can hold a reference to an object still under
    // construction.
    load();
}

UserDefaults& UserDefaults::standard() {
    // Built on the first call, which is when the document is read. The language guarantees that
    // threads arriving together get one fully constructed store.
    static UserDefaults store(standardDirectory());
    return store;
}

std::filesystem::path UserDefaults::standardDirectory() {
    return xdgBaseDirectory("XDG_CONFIG_HOME", ".config") / kApplicationFolder;
}

void UserDefaults::load() {
    values_ = json::object();
    damagedPath_.reset();
    writeBlocked_.clear();
    loadWarning_.clear();

    std::error_code error;
    const auto status = std::filesystem::status(path_, error);
    if (status.type() == std::filesystem::file_type::not_found) return;

    std::string problem;
    if (status.type() != std::filesystem::file_type::regular) {
        problem = "it is not a regular file";
    } else if (std::filesystem::file_size(path_, error) > kMaxDocumentBytes) {
        // Settings are a few kilobytes; parsing tens of megabytes would stall every launch.
        problem = "it is larger than " + std::to_string(kMaxDocumentBytes >> 20) + " MB";
    } else if (auto bytes = readFileBytes(path_, kMaxDocumentBytes); !bytes) {
        problem = bytes.error();
    } else if (nestingDepth(*bytes, kMaxDepth) > kMaxDepth) {
        // Deep nesting is no settings document, and would cost memory and stack at every write.
        problem = "it is nested deeper than a settings document is";
    } else {
        json parsed = json::parse(bytes->begin(), bytes->end(), nullptr, /*allow_exceptions=*/false);
        if (parsed.is_discarded())
            problem = "it is not valid JSON";
        else if (!parsed.is_object())
            problem = "it is not a JSON object";
        else {
            values_ = std::move(parsed);
            return;
        }
    }

    // Keep the unreadable document for the user to inspect or repair; start from an empty store,
    // which launch then seeds.
    const std::filesystem::path aside = asideName(path_);
    std::filesystem::rename(path_, aside, error);
    if (error) {
        writeBlocked_ = "the settings document " + path_.string() + " is unreadable (" + problem +
                        ") and could not be moved aside (" + error.message() +
                        "); settings will not be saved";
        warn(writeBlocked_);
        loadWarning_ = writeBlocked_;
        return;
    }
    damagedPath_ = aside;
    loadWarning_ = "the settings document " + path_.string() + " could not be read (" + problem +
                   "); kept as " + aside.string() + ", starting from default settings";
    warn(loadWarning_);
}

void UserDefaults::reload() {
    std::lock_guard lock(mutex_);
    load();
}

std::string UserDefaults::loadWarning() const {
    std::lock_guard lock(mutex_);
    return loadWarning_;
}

std::optional<std::filesystem::path> UserDefaults::damagedDocumentPath() const {
    std::lock_guard lock(mutex_);
    return damagedPath_;
}

// True for a value of whatever kind, so a key can be present while the typed getters return
// nullopt for it.
bool UserDefaults::hasKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return values_.contains(key);
}

std::optional<int> UserDefaults::integerForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    constexpr auto lowest = std::numeric_limits<int>::min();
    constexpr auto highest = std::numeric_limits<int>::max();
    if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
    // This test has to come before is_number_integer(), which is also true for unsigned values.
    // The parser stores non-negative integers as unsigned: 3000000000 lands here, exceeds
    // 2147483647 and gives nullopt, while -5 goes to the signed branch.
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        return v <= static_cast<std::uint64_t>(highest) ? std::optional<int>(static_cast<int>(v))
                                                        : std::nullopt;
    }
    if (it->is_number_integer()) {
        const auto v = it->get<std::int64_t>();
        return v >= lowest && v <= highest ? std::optional<int>(static_cast<int>(v)) : std::nullopt;
    }
    if (it->is_number_float()) {
        // A hand-edited 2.0 still means 2; the fraction is dropped as a number's integer value would.
        const double v = std::trunc(it->get<double>());
        // The range is checked before the cast, since converting an out-of-range double to int is
        // undefined. 2147483647.5 is cut to 2147483647 and accepted; 3e9 gives nullopt.
        return std::isfinite(v) && v >= lowest && v <= highest ? std::optional<int>(static_cast<int>(v))
                                                               : std::nullopt;
    }
    return std::nullopt;
}

std::optional<bool> UserDefaults::boolForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (it->is_boolean()) return it->get<bool>();
    // setBool() stores 1 or 0, so its values are read here; a hand-written true is caught by the
    // line above.
    if (it->is_number()) return it->get<double>() != 0.0;
    return std::nullopt;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::vector<std::string>> UserDefaults::stringArrayForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end() || !it->is_array()) return std::nullopt;
    std::vector<std::string> list;
    list.reserve(it->size());
    for (const auto& entry : *it) {
        // One entry that is not a text rejects the whole list, so a caller never gets a shortened
        // one. An empty array passes and returns an empty list.
        if (!entry.is_string()) return std::nullopt;
        list.push_back(entry.get<std::string>());
    }
    return list;
}

void UserDefaults::setInteger(int value, const std::string& key) {
    std::lock_guard lock(mutex_);
    values_[key] = value;
}

void UserDefaults::setBool(bool value, const std::string& key) {
    std::lock_guard lock(mutex_);
    values_[key] = value ? 1 : 0;
}

void UserDefaults::setString(const std::string& value, const std::string& key) {
    std::lock_guard lock(mutex_);
    values_[key] = value;
}

void UserDefaults::setStringArray(const std::vector<std::string>& value, const std::string& key) {
    std::lock_guard lock(mutex_);
    values_[key] = value;
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    values_.erase(key);
}

// The lock covers only the check and the conversion to text. The disk work runs on that private
// copy, so getters and setters do not wait for it, and a change made meanwhile is left for the
// next call.
Expected<void> UserDefaults::synchronize() {
    std::string text;
    {
        std::lock_guard lock(mutex_);
        if (!writeBlocked_.empty()) return makeError(writeBlocked_);
        // Invalid UTF-8 in a stored text is replaced rather than failing the whole write.
        text = values_.dump(2, ' ', false, json::error_handler_t::replace);
        text += '\n';
    }
    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    if (error)
        return makeError(directory_.string() + ": cannot create the settings folder (" + error.message() +
                         ")");
    return writeFileAtomically(path_,
                               std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace ardeno

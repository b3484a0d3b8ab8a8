// The settings store: a small JSON document of keyed values in the user's configuration folder.
// Values are integers (32-bit), booleans (kept as 0 or 1), texts and ordered lists of texts. An
// absent key reads as std::nullopt, so "never stored" is told apart from a stored 0 or empty list.
// Setters change memory only; synchronize() writes the whole document atomically, and callers
// call it after every change. A document that cannot be read is moved aside, never overwritten.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/Expected.h"

namespace ardeno {

class UserDefaults {
public:
    // A document beyond this size is treated as damaged (set aside with a warning), unread.
    static constexpr std::uintmax_t kMaxDocumentBytes = 4u << 20;

    // The document is <directory>/<name>.json; the directory is created on the first write.
    explicit UserDefaults(std::filesystem::path directory, std::string name = "settings");

    // The process's store, in standardDirectory().
    static UserDefaults& standard();
    // $XDG_CONFIG_HOME/ardeno-film (an unset or relative XDG_CONFIG_HOME means ~/.config).
    static std::filesystem::path standardDirectory();

    const std::filesystem::path& path() const { return path_; }
    // Where a damaged document was moved at load, when that happened.
    std::optional<std::filesystem::path> damagedDocumentPath() const;
    // What the user should be told about the last load (a document set aside, or one that blocks
    // writing); empty when the document was read or absent.
    std::string loadWarning() const;

    bool hasKey(const std::string& key) const;
    // Typed reads: nullopt when the key is absent or holds another kind of value.
    std::optional<int> integerForKey(const std::string& key) const;
    std::optional<bool> boolForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<std::vector<std::string>> stringArrayForKey(const std::string& key) const;

    void setInteger(int value, const std::string& key);
    void setBool(bool value, const std::string& key);
    void setString(const std::string& value, const std::string& key);
    void setStringArray(const std::vector<std::string>& value, const std::string& key);
    void removeObjectForKey(const std::string& key);

    // Writes the document: temporary file in the same folder, fsync, rename, fsync of the folder.
    // On failure the previous document stays as it was and the values stay in memory.
    Expected<void> synchronize();

    // Re-reads the document from disk, dropping unsynchronized changes.
    void reload();

private:
    void load();

    std::filesystem::path directory_;
    std::filesystem::path path_;
    mutable std::mutex mutex_;
    nlohmann::json values_ = nlohmann::json::object();
    std::optional<std::filesystem::path> damagedPath_;
    // Set when an unreadable document could not be moved aside: writing would destroy it.
    std::string writeBlocked_;
    std::string loadWarning_;
};

}  // namespace ardeno

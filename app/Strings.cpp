#include "app/Strings.h"

#include <libintl.h>

#include <cstring>

namespace ardeno {

namespace {

// The English wording on Linux of keys that name phone places.
struct LinuxWording {
    const char* key;
    const char* text;
};

constexpr LinuxWording kLinuxWording[] = {
    {kSavedInCameraRollText, "Saved in {folder}"},
    {kPhotosRefusedText, "Ardeno Film cannot use its photo folder.\n{folder} must exist and be writable."},
};

}  // namespace

std::string localizedString(const char* key, const std::vector<std::pair<std::string, std::string>>& values) {
    const char* translated = dgettext(kTextDomain, key);
    // No catalogue (or English): the key comes back as it is, and the Linux wording shows.
    if (translated == key || std::strcmp(translated, key) == 0)
        for (const LinuxWording& w : kLinuxWording)
            if (std::strcmp(w.key, key) == 0) translated = w.text;
    std::string text = translated;
    for (const auto& [name, value] : values) {
        const std::string placeholder = "{" + name + "}";
        for (auto at = text.find(placeholder); at != std::string::npos;
             at = text.find(placeholder, at + value.size()))
            text.replace(at, placeholder.size(), value);
    }
    return text;
}

}  // namespace ardeno

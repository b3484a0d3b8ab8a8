/*
 * Maps imported look names to PNG files in one folder of the user's data directory. A film name is
 * a look name plus a suffix, and the functions here convert between the two. Untrusted text can go
 * through safeLookName first, while importedLookPath strips the suffix and runs lookNameProblem
 * before it joins anything to the directory.
 */
#include "platform/LookFolder.h"

#include "platform/XdgDirectories.h"

namespace ardeno {

std::filesystem::path importedLooksDirectory() {
    return xdgBaseDirectory("XDG_DATA_HOME", ".local/share") / kApplicationFolder / "looks";
}

bool isImportedLookName(std::string_view filmName) {
    // The strict comparison keeps the bare suffix ".look.png" from counting as a look with an
    // empty name.
    return filmName.size() > kImportedLookSuffix.size() && filmName.ends_with(kImportedLookSuffix);
}

std::string importedLookFilmName(std::string_view lookName) {
    return std::string(lookName) + std::string(kImportedLookSuffix);
}

std::string importedLookDisplayName(std::string_view filmName) {
    if (!isImportedLookName(filmName)) return std::string(filmName);
    return std::string(filmName.substr(0, filmName.size() - kImportedLookSuffix.size()));
}

std::string lookNameProblem(std::string_view name) {
    if (name.empty()) return "the name is empty";
    if (name.size() > kMaxLookNameBytes)
        return "the name is longer than " + std::to_string(kMaxLookNameBytes) + " bytes";
    if (name.front() == '.' || name.front() == ' ' || name.back() == ' ')
        return "the name begins with a dot or begins or ends with a space";
    if (name.find("..") != std::string_view::npos) return "the name contains \"..\"";
    // Read as unsigned, so UTF-8 bytes from 0x80 up are not taken for negative values below 0x20
    // where char is signed.
    for (unsigned char c : name) {
        if (c == '/' || c == '\\') return "the name contains a path separator";
        if (c < 0x20 || c == 0x7f) return "the name contains a control character";
    }
    return {};
}

std::string safeLookName(std::string_view raw) {
    std::string name;
    for (unsigned char c : raw) {
        const bool unusable = c == '/' || c == '\\' || c < 0x20 || c == 0x7f;
        name.push_back(unusable ? '_' : static_cast<char>(c));
    }
    // Repeats until no pair is left: "a...b" becomes "a_.b", and "...." becomes "__".
    for (std::size_t at; (at = name.find("..")) != std::string::npos;) name.replace(at, 2, "_");
    while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.erase(0, 1);
    if (name.size() > kMaxLookNameBytes) {
        // The size is over the limit here, so name[cut] is a valid index. Trailing spaces are
        // trimmed afterwards because the cut can expose one.
        std::size_t cut = kMaxLookNameBytes;
        // Never split a UTF-8 sequence: back up over continuation bytes.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name.empty() ? "Look" : name;
}

Expected<std::filesystem::path> importedLookPath(std::string_view filmName) {
    if (!isImportedLookName(filmName))
        return makeError("\"" + std::string(filmName) + "\" is no imported look");
    const std::string name = importedLookDisplayName(filmName);
    // A separator in the name could lead the join below out of the looks folder, so "a/b.look.png"
    // is refused here.
    if (const std::string problem = lookNameProblem(name); !problem.empty())
        return makeError("Refused look name \"" + name + "\": " + problem);
    return importedLooksDirectory() / std::string(filmName);
}

}  // namespace ardeno

/*
 * Turns a film name typed by the user into a table file name, trying the identity table, then the
 * installed catalogue, then imported looks; the error for an unknown name passes through the same
 * escaping as other printed names.
 */
#include "cli/Inputs.h"

#include <algorithm>
#include <cstdio>

#include "app/FilmCatalogue.h"
#include "app/ImportedLooks.h"
#include "platform/Resources.h"

namespace ardeno::cli {

std::vector<std::string> availableFilms() {
    std::vector<std::string> films;
    for (const char* category : {kTolvennaCategory, kMoodCategory}) {
        const int count = filmRowCount(StripOwner::Editor, category);
        for (int row = 0; row < count; ++row) {
            const std::string file = filmFileName(category, row);
            if (resourcePath(file)) films.push_back(file);
        }
    }
    return films;
}

Expected<std::string> filmFileNameFor(const std::string& name) {
    std::string fileName = name;
    // A dot anywhere counts as an extension: "TLVN_03" gains ".jpg", "my.look" stays as typed.
    if (fileName.find('.') == std::string::npos) fileName += ".jpg";
    if (fileName == kIdentityTable) return fileName;
    const std::vector<std::string> films = availableFilms();
    if (std::find(films.begin(), films.end(), fileName) != films.end()) return fileName;
    // Searched with the name as typed, without the added ".jpg", and last, so a catalogue film
    // wins over a look of the same name.
    if (auto look = findImportedLook(name)) return look->filmName;
    return makeError("unknown film \"" + printableName(name) +
                     "\" (the films are listed by: ardeno-film-cli films)");
}

std::string printableName(const std::filesystem::path& path) {
    std::string out;
    // Unsigned, because where char is signed, UTF-8 bytes from 0x80 up would be negative and be
    // escaped as control characters.
    for (const unsigned char c : path.string()) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

}  // namespace ardeno::cli

// The user's imported looks: look files converted once into the engine's lookup layout and kept,
// losslessly, in the looks folder, where the engine finds them by film name like any film. Also
// the film looks as colour transforms on the CPU, for exporting any film as a look file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/LookFile.h"
#include "platform/Expected.h"
#include "platform/Image.h"

namespace ardeno {

struct ImportedLook {
    std::string name;      // "Teal Orange"
    std::string filmName;  // "Teal Orange.look.png", what film fields hold
    bool operator==(const ImportedLook&) const = default;
};

// The looks in the folder, by name (a missing folder holds none).
std::vector<ImportedLook> importedLooks();

// A look file read and converted into the engine's table layout (RGBA 256 x 256).
Expected<Bitmap> lookFileTable(const std::filesystem::path& file);

// Imports look files into the looks folder under the name given or, without one, each file's own
// name made safe. Every file is read, checked and converted, and every name checked against the
// looks already there and the others of the same import, before anything is written; a name that
// is taken is refused, never replaced. If a write fails, the looks this import wrote are removed
// again. Returns the looks written, in the order of the files.
Expected<std::vector<ImportedLook>> importLookFiles(const std::vector<std::filesystem::path>& files,
                                                    const std::optional<std::string>& name = std::nullopt);

// Removes an imported look by its name or film name.
Expected<void> removeImportedLook(const std::string& name);

// An imported look by its name ("Teal Orange") or film name; nullopt when there is none.
std::optional<ImportedLook> findImportedLook(const std::string& nameOrFilmName);

// The film name of a strip row: an imported look's in the "Imported" category, the catalogue's
// asset name ("TLVN_03.jpg") in any other; empty for a row past the looks.
std::string stripFilmName(std::string_view category, int row, const std::vector<ImportedLook>& looks);

// What the editor's render of a film at a strength does to a colour, as a function on the CPU:
// for a catalogue film the chain's exposure step, then the lookup in the blended table; for an
// imported look the lookup alone. This is what an exported look file reproduces elsewhere.
Expected<LookFunction> filmLookFunction(const std::string& filmName, int strength);

}  // namespace ardeno

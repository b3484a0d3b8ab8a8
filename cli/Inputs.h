// What the command line accepts as a film, and how it names files in its messages.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Expected.h"

namespace ardeno::cli {

// The catalogue's films whose tables are installed, as table file names ("TLVN_03.jpg", ...).
std::vector<std::string> availableFilms();

// "TLVN_03" or "TLVN_03.jpg" → the table's file name; an imported look's name → its film name.
// Only the catalogue's films, the identity table and imported looks are films; any other name
// (another resource included) is "unknown film".
Expected<std::string> filmFileNameFor(const std::string& name);

// A file name fit for one line of output: control characters (a newline in a name) are escaped
// as \n, \t or \xHH, and a backslash as \\, so one file is always one line.
std::string printableName(const std::filesystem::path& path);

}  // namespace ardeno::cli

// Finding the phrase file: as named, in the program's directory, along PATH, in the data
// directories of an installed copy.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services.h"

namespace mottario::cmdline {

// The directory joined with the name, with one "/" between them.
std::string JoinPath(std::string_view directory, std::string_view name);

// The folder inside a cookie folder where Debian keeps fortune's offensive cookies.
inline constexpr std::string_view kOffensiveFolder = "off";

// Whether the path's last component (a final "/" aside) is kOffensiveFolder, exactly.
bool IsOffensiveFolder(std::string_view path);

// Why a name was not found, told of the name as given.
enum class LocateFailure { NotFound, Directory, Unreadable };

// Whether the file under a name reads as one the program draws from, a phrase file or a cookie
// file; told by the layer that knows the formats. Leaves the pending error as it was. Where
// none is given (nullptr), every file is taken.
using PhraseFileTest = bool (*)(platform::Files& files, std::string_view name);

// The system's data folders, in the order they are searched: each absolute entry of
// $XDG_DATA_DIRS (/usr/local/share and /usr/share when it is not set), then the install
// prefix's share (the program's ../share). Each ends without "/"; none twice.
std::vector<std::string> SystemDataFolders(platform::Process& process);

// The folders whose data every user of the machine shares, where no run keeps its state: the
// system's data folders, and /usr/local/share and /usr/share whatever $XDG_DATA_DIRS says.
std::vector<std::string> SharedDataFolders(platform::Process& process);

// The folders a bare name is looked for in as fortune looks for its cookie files, in order:
// the language folders first (for each of platform::LocaleLanguages, that folder in each of the
// others), then "games/fortunes" in each of SystemDataFolders (/usr/local/share/games/fortunes and
// /usr/share/games/fortunes by default).
std::vector<std::string> CookieFolders(platform::Process& process);

// The name under which the phrase file was found: where it lies, each component as it is on
// disk (a name typed in another case finds the file of an old collection). A name with a "/"
// is used as given; a bare name is looked for in the current directory (opening for reading
// and writing), the program's directory (the same), the current directory again and along
// PATH (reading is enough), then in $XDG_DATA_HOME/mottario, each of SystemDataFolders'
// mottario and the CookieFolders. The name as typed (in the current directory) is taken
// whatever it holds; elsewhere a file is taken only where isPhraseFile says it reads as one,
// so that the program itself or another program along PATH is passed over. Nothing when it is
// found nowhere.
std::optional<std::string> LocatePhraseFile(platform::Services& host, std::string_view name,
                                            PhraseFileTest isPhraseFile);

// The folder of phrase files under the name, where it can be listed: the name as given, or,
// for a bare name, in the data directories and cookie folders LocatePhraseFile looks in (the
// program's directory and PATH hold programs, not phrase folders). As it lies on disk; nothing
// when none is found.
std::optional<std::string> LocatePhraseFolder(platform::Services& host, std::string_view name);

// What stands under the name as given when it was not found. Leaves no pending error.
LocateFailure WhyNotFound(platform::Files& files, std::string_view name);

}  // namespace mottario::cmdline

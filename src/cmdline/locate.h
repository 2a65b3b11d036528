// Finding the phrase file: as named, in the program's directory, along PATH, in the data
// directories of an installed copy.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/services.h"

namespace mottario::cmdline {

// The directory joined with the name, with one "/" between them.
std::string JoinPath(std::string_view directory, std::string_view name);

// Why a name was not found, told of the name as given.
enum class LocateFailure { NotFound, Directory, Unreadable };

// The name under which the phrase file was found: where it lies, each component as it is on
// disk (a name typed in another case finds the file of an old collection). A name with a "/"
// is used as given; a bare name is looked for in the current directory (opening for reading
// and writing), the program's directory (the same), the current directory again and along
// PATH (reading is enough), then in $XDG_DATA_HOME/mottario, each $XDG_DATA_DIRS entry's
// mottario and the program's ../share/mottario. Nothing when it is found nowhere.
std::optional<std::string> LocatePhraseFile(platform::Services& host, std::string_view name);

// The folder of phrase files under the name, where it can be listed: the name as given, or,
// for a bare name, in the data directories LocatePhraseFile looks in (the program's directory
// and PATH hold programs, not phrase folders). As it lies on disk; nothing when none is
// found.
std::optional<std::string> LocatePhraseFolder(platform::Services& host, std::string_view name);

// What stands under the name as given when it was not found. Leaves no pending error.
LocateFailure WhyNotFound(platform::Files& files, std::string_view name);

}  // namespace mottario::cmdline

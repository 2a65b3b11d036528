// Finding the phrase file: as named, in the program's directory, along PATH.
#pragma once

#include <string_view>

#include "platform/bounded_string.h"
#include "platform/services.h"

namespace mottario::cmdline {

// True when found, with the name rewritten into the form under which it was found.
bool LocatePhraseFile(platform::Services& host, String255& name);

// True when the name is not empty and opens for reading and writing; leaves no pending error.
bool CanOpenFile(platform::Files& files, std::string_view name);

}  // namespace mottario::cmdline

// The messages a run ends with when it has nothing to show.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/phrase_collection.h"
#include "cmdline/command_line.h"

namespace mottario::app {

inline constexpr std::string_view kExtensionMessage =
    "Posso Leggere Solo i File Con Estensione \"^C11.MOT^C12/^C11.TXT^C12\" o \"^C11.CMP^C12\" %n";
inline constexpr std::string_view kLowMemoryMessage = "Memoria Bassa Scarsa (servono 64k)!";

// The phrase files of a run as it gathered them, and how they were named, which its messages
// follow.
struct RunFiles {
  Collection collection;
  // One phrase file named alone: the messages are about that file, and a draw opens it once.
  bool single = false;
  // One folder named alone, as typed: the messages are about it.
  std::optional<std::string> folder;
};

// "File "<name>" Non Trovato": a phrase file that does not open, named as given.
std::string NotFoundMessage(std::string_view given);

// The message of a run that finds no saying to show, of the kind asked for: about the file
// where one was named alone (not found when it did not open), about the folder where one was
// named alone, else about every file named.
std::string NoSayingsMessage(const RunFiles& files, bool fileOpened, cmdline::LengthKind kind);

}  // namespace mottario::app

// The error messages a run ends with: a name it cannot read, too little memory, nothing to show.
#pragma once

#include <string>
#include <string_view>

#include "app/run_files.h"
#include "cmdline/command_line.h"
#include "platform/messages.h"

namespace mottario::app {

inline constexpr std::string_view kExtensionMessage = platform::Italian(
    "Posso Leggere Solo i File Con Estensione \"^C11.MOT^C12/^C11.TXT^C12\" o \"^C11.CMP^C12\" %n");
inline constexpr std::string_view kLowMemoryMessage =
    platform::Italian("Memoria Bassa Scarsa (servono 64k)!");
// The note of a run that showed its saying but could not mark it: another run kept the usage
// file's turn past the wait, so the saying may come again in this cycle.
inline constexpr std::string_view kUnmarkedMessage =
    platform::Italian("Frase Non Segnata Come Utilizzata: File in Uso da Altri");

// "File "<name>" Non Trovato": a phrase file that does not open, named as given.
std::string NotFoundMessage(platform::Messages& messages, std::string_view given);

// The extension message, then on a row of its own "File "<name>"": the file named alone
// whose extension is none of the program's (nor is it a cookie file), named as given.
std::string ExtensionMessage(platform::Messages& messages, std::string_view given);

// The message of a run that finds no saying to show, of the kind asked for: about the file
// where one was named alone (not found when it did not open), about the folder where one was
// named alone, else about every file named.
std::string NoSayingsMessage(platform::Messages& messages, const RunFiles& files, bool fileOpened,
                             cmdline::LengthKind kind);

}  // namespace mottario::app

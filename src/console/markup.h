// The markup writer through which messages, titles and help are written, and the error message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/messages.h"

namespace mottario::console {

// Longest markup text; a longer one is cut to its first 255 characters.
inline constexpr std::size_t kMaxMarkup = 255;

// Leading blanks, an optional sign, then decimal digits or "$" and hexadecimal digits, with
// nothing left over. Nothing when no digit follows, a character is left over, or the value
// does not fit in 32 bits.
std::optional<std::int32_t> TextToInteger(std::string_view text);

// Text from outside (a file name, a word typed; UTF-8) as markup that writes it as it is, as
// its own characters: no "^" or "%" in it acts as a code, and no byte of it as a control. The
// literal is kLiteralStart, one byte of its length and the text's bytes, in pieces of at most
// 255 bytes.
inline constexpr char kLiteralStart = '\x0E';
std::string MarkupLiteral(std::string_view text);

// Writes text to the console, interpreting "^" codes (C, S, X, Y, D, ^^) and "%" controls
// (n, L, l, b, c, o, %%); the rest is code page 437 text, but for the literals of MarkupLiteral,
// written as UTF-8 text.
void WriteMarkup(platform::Console& console, std::string_view text);

// Writes "^C13ERRORE: ^C12" (in the user's language) and the message through WriteMarkup: the
// error message a run ends with (exit code 2). It returns; ending the program is its caller's
// business.
void WriteFatalMessage(platform::Console& console, platform::Messages& messages,
                       std::string_view message);
// Writes "^C14ATTENZIONE: ^C12" (in the user's language) and the message through WriteMarkup:
// what a run that did what was asked tells the user at its end (its exit code stays 0).
void WriteNoteMessage(platform::Console& console, platform::Messages& messages,
                      std::string_view message);

}  // namespace mottario::console

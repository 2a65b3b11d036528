// The markup writer through which messages, titles and help are written, and the fatal exit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/services.h"

namespace mottario::console {

// Longest markup text; a longer one is cut to its first 255 characters.
inline constexpr std::size_t kMaxMarkup = 255;

// Leading blanks, an optional sign, then decimal digits or "$" and hexadecimal digits, with
// nothing left over. Nothing when no digit follows, a character is left over, or the value
// does not fit in 32 bits.
std::optional<std::int32_t> TextToInteger(std::string_view text);

// The text as markup that writes it as it is: its "^" and "%" doubled, so that none of them
// acts as a code (a file name inside a message, say). A caret pair is one caret only where at
// least three characters follow its first caret, so the literal must be followed by at least
// two characters of the message (a closing quote and more, as every message has).
std::string MarkupLiteral(std::string_view text);

// Writes text to the console, interpreting "^" codes (C, S, X, Y, D, ^^) and "%" controls
// (n, L, l, b, c, o, %%).
void WriteMarkup(platform::Console& console, std::string_view text);

// Writes "^C13ERRORE: ^C12" and the message through WriteMarkup: the error message a run
// ends with (exit code 2). It returns; ending the program is its caller's business.
void WriteFatalMessage(platform::Console& console, std::string_view message);

// WriteFatalMessage, then the end of the program with exit code 2, writing nothing back: for
// the command line's reading, which does not return its errors yet.
[[noreturn]] void FatalError(platform::Services& host, std::string_view message);

}  // namespace mottario::console

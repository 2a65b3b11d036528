#include "console/markup.h"

#include <algorithm>
#include <cstdint>

#include "platform/blanks.h"
#include "platform/bounded_string.h"

namespace mottario::console {
namespace {

// The bytes that start a code, a control or a literal.
constexpr std::string_view kCodeStarts("^%\x0E", 3);

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

// Value ranges of the caret codes that take a parameter.
struct CodeRange {
  int low;
  int high;
};

std::optional<CodeRange> RangeOf(char letter) {
  switch (letter) {
    case 'C':
      return CodeRange{0, 15};
    case 'S':
      return CodeRange{0, 7};
    case 'X':
      return CodeRange{1, 80};
    case 'Y':
      return CodeRange{1, 43};
    case 'D':
      return CodeRange{2, 99};
    default:
      return std::nullopt;
  }
}

// Carries out one caret code. text is the whole markup, caret the 0-based index of the "^".
void RunCode(platform::Console& console, std::string_view text, std::size_t caret) {
  const char letter = text[caret + 1];
  const std::optional<CodeRange> range = RangeOf(letter);
  if (!range)
    return;  // not a code letter: the four characters vanish
  const std::optional<std::int32_t> value = TextToInteger(text.substr(caret + 2, 2));
  if (!value || *value < range->low || *value > range->high) {
    console.Write('?');
    return;
  }
  switch (letter) {
    case 'C':
      console.SetTextColour(*value);
      break;
    case 'S':
      console.SetBackground(*value);
      break;
    case 'X':
      console.MoveTo(*value, console.Row());
      break;
    case 'Y':
      // A row beyond the screen passes the check; the console ignores the move.
      console.MoveTo(console.Column(), *value);
      break;
    case 'D': {
      const std::uint8_t repeated =
          caret == 0 ? std::uint8_t{' '} : static_cast<std::uint8_t>(text[caret - 1]);
      for (std::int32_t i = 1; i < *value; ++i)
        console.Write(repeated);
      break;
    }
    default:
      break;
  }
}

void RunControl(platform::Console& console, char letter) {
  switch (letter) {
    case 'n':
      console.LineBreak();
      break;
    case 'L':
      console.Write(10);
      break;
    case 'l':
      console.Write(13);
      break;
    case 'b':
      console.Write(7);
      break;
    case 'c':
      console.ClearScreen();
      break;
    case 'o':
      console.ClearToEndOfRow();
      break;
    case '%':
      console.Write('%');
      break;
    default:
      break;  // an unknown control writes nothing
  }
}

}  // namespace

std::optional<std::int32_t> TextToInteger(std::string_view text) {
  text = platform::SkipBlanks(text);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  // The magnitude may reach 2^31 only for a negative value.
  const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
  std::int64_t magnitude = 0;
  std::size_t digits = 0;
  for (; i < text.size(); ++i, ++digits) {
    const int digit = HexDigitValue(text[i]);
    if (digit < 0 || digit >= base)
      return std::nullopt;
    magnitude = magnitude * base + digit;
    if (magnitude > limit)
      return std::nullopt;
  }
  if (digits == 0)
    return std::nullopt;
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::string MarkupLiteral(std::string_view text) {
  constexpr std::size_t kLongestPiece = 255;
  std::string literal;
  while (!text.empty()) {
    const std::string_view piece = text.substr(0, kLongestPiece);
    literal += kLiteralStart;
    literal += static_cast<char>(piece.size());
    literal += piece;
    text.remove_prefix(piece.size());
  }
  return literal;
}

void WriteMarkup(platform::Console& console, std::string_view text) {
  const String255 copy(text);
  const std::string_view t = copy.View();
  const std::size_t n = t.size();
  std::size_t i = 0;  // 0-based position of the character at hand
  while (i < n) {
    const char c = t[i];
    if (c == '^') {
      if (i + 3 >= n) {  // fewer than three characters follow: the caret is text
        console.Write('^');
        i += 1;
      } else if (t[i + 1] == '^') {
        console.Write('^');
        i += 2;
      } else {
        RunCode(console, t, i);
        i += 4;
      }
    } else if (c == '%') {
      if (i + 1 == n) {
        console.Write('%');
        i += 1;
      } else {
        RunControl(console, t[i + 1]);
        i += 2;
      }
    } else if (c == kLiteralStart && i + 1 < n) {
      // A literal cut short by the length of the markup keeps what is left of it.
      const std::string_view literal = t.substr(i + 2, static_cast<unsigned char>(t[i + 1]));
      console.WriteText(literal);
      i += 2 + literal.size();
    } else {
      // Text up to the next code goes to the console in one piece.
      const std::size_t end = std::min(t.find_first_of(kCodeStarts, i + 1), n);
      console.Write(t.substr(i, end - i));
      i = end;
    }
  }
}

void WriteNoteMessage(platform::Console& console, platform::Messages& messages,
                      std::string_view message) {
  String255 text(messages.Text("^C14ATTENZIONE: ^C12"));
  text.Append(message);
  WriteMarkup(console, text);
}

void WriteFatalMessage(platform::Console& console, platform::Messages& messages,
                       std::string_view message) {
  String255 text(messages.Text("^C13ERRORE: ^C12"));
  text.Append(message);
  WriteMarkup(console, text);
}

}  // namespace mottario::console

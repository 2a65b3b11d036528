// A cookie's own markup: the colour sequences and backspace overstrikes of a line of a fortune
// cookie, read into plain text with the styles of its parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mottario::phrases {

// How a part of a line is drawn.
struct TextStyle {
  std::int8_t colour = -1;  // -1: the saying's own colour; else 0-15, the PC's colour numbers
  bool bold = false;
  bool underline = false;

  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// A part of a line's text, bytes [start, end), drawn in a style other than the default one.
struct StyleRun {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  TextStyle style;

  friend bool operator==(const StyleRun&, const StyleRun&) = default;
};

// A line as it is shown: UTF-8 text without any control character, and its styled parts in
// order, none empty, none overlapping, two that touch never of the same style.
struct StyledLine {
  std::string text;
  std::vector<StyleRun> runs;
};

// Of a longer line only this many bytes are read, so that every offset fits 32 bits.
inline constexpr std::size_t kMaxMarkupLineBytes = std::size_t{1} << 28;

// One line of a cookie, decoded to UTF-8 with its tabs expanded but its ESC and BS bytes kept,
// as it is shown.
// - "ESC [ params m" (SGR) sets the style of the text after it: 30-37 and 90-97 the colours
//   (DOS order: black, blue, green, cyan, red, magenta, brown, white; 90-97 the bright ones),
//   39 the saying's colour, 1 and 22 bold on and off, 4 and 24 underline on and off, 0 or
//   nothing all of them back. Bold with one of the colours 30-37 gives its bright form, as
//   the console shows it. Other parameters are skipped, with the values that 38, 48 and 58
//   take after them.
// - Every other sequence is dropped whole: a CSI with another final byte or with private
//   markers, an OSC, DCS, SOS, PM or APC string up to its BEL or ST (or the line's end), and
//   any other escape sequence. An ESC that starts no sequence is dropped alone, as is a
//   sequence cut short, whose bytes read so far are dropped. The C1 controls (U+0080-U+009F)
//   are read as their ESC forms.
// - A BS moves back over one character, so that the next one overstrikes it: the same
//   character makes it bold, "_" over a character or a character over "_" makes it underlined,
//   another character takes its place. A BS at the start, after a dropped sequence or control,
//   or after a BS that moved nothing is dropped.
// - A tab is a space; every other control character is dropped, and a byte in no valid UTF-8
//   sequence becomes U+FFFD.
StyledLine ReadCookieMarkup(std::string_view line);

}  // namespace mottario::phrases

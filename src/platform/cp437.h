// Code page 437, the character set of every string of the program: the Unicode glyph of each
// byte, and the way back from a Unicode character to a byte or to a plain form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mottario::platform {

// The Unicode code point of the code page 437 glyph of a byte (0x00 as a blank).
char32_t Cp437CodePoint(std::uint8_t c);
// The UTF-8 text of the code page 437 glyph of a byte (0x00 as a blank).
std::string_view Cp437Glyph(std::uint8_t c);
// A byte string of code page 437 characters as UTF-8 glyphs (no byte acts as a control).
std::string Cp437ToUtf8(std::string_view bytes);
// Code page 437 text as UTF-8 text: ASCII bytes, controls among them, as they are, the others
// as their glyphs.
std::string Cp437TextToUtf8(std::string_view text);

// How a Unicode character came out in code page 437.
enum class Cp437Match {
  Exact,      // the byte whose glyph it is
  PlainForm,  // a nearest plain form of one or more characters (or none, for an invisible one)
  Unknown,    // "?"
};

struct Cp437Text {
  std::string_view text;  // code page 437 characters; static storage
  Cp437Match match = Cp437Match::Unknown;
};

// A Unicode character in code page 437. Code points below 0x80 are their own byte; every byte
// 0x01..0xFF comes back from the code point of its glyph (Cp437CodePoint), and 0x00 from U+0000
// (its glyph, the blank, gives 0x20). Characters without a glyph take a plain form from a
// table (È -> E', ’ -> ', “ -> ", – -> -, … -> ..., € -> EUR, accented Latin letters to their
// base letter, with ' after a vowel of grave or acute accent); combining accents vanish, but
// grave and acute, which become '. Anything else, surrogates and values above U+10FFFF among
// them, is "?".
Cp437Text Cp437FromUnicode(char32_t codePoint);

}  // namespace mottario::platform

// Unicode text as the screen shows it: UTF-8 decoded one character at a time, characters
// grouped into the clusters that take one place on the screen, and the columns each takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mottario::platform {

// Well-formed UTF-8 only: a lead byte 0xC2..0xF4 followed by its continuation bytes
// 0x80..0xBF. Overlong forms (leads 0xC0 and 0xC1, 0xE0 followed by 0x80..0x9F, 0xF0 followed
// by 0x80..0x8F), surrogates (0xED followed by 0xA0..0xBF) and code points above U+10FFFF
// (0xF4 followed by 0x90..0xBF, leads 0xF5..0xFF) are invalid. The bytes of the sequence a
// lead byte begins: 1 for ASCII, 0 for a byte that begins none.
constexpr std::size_t Utf8SequenceLength(std::uint8_t lead) {
  if (lead < 0x80)
    return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    return 2;
  if (lead >= 0xE0 && lead <= 0xEF)
    return 3;
  if (lead >= 0xF0 && lead <= 0xF4)
    return 4;
  return 0;
}

// The range of the byte after a lead byte; the later bytes are 0x80..0xBF.
constexpr std::uint8_t Utf8SecondLow(std::uint8_t lead) {
  return lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
}
constexpr std::uint8_t Utf8SecondHigh(std::uint8_t lead) {
  return lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
}

// The character a UTF-8 sequence stands for, and how many bytes it takes.
struct Utf8Char {
  char32_t codePoint = 0;
  std::size_t length = 1;  // bytes taken: the sequence's when valid, else 1
  bool valid = false;
};

// The well-formed UTF-8 sequence at text[pos] (pos below text.size()). A byte in no
// well-formed sequence (overlong forms, surrogates, code points above U+10FFFF, a sequence cut
// short) is taken alone and is not valid.
Utf8Char DecodeUtf8At(std::string_view text, std::size_t pos);

// A character's UTF-8 bytes appended to out; a surrogate or a value above U+10FFFF as U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);

// Where the cluster of characters starting at text[pos] ends: a character with the combining
// marks, joiners and modifiers that belong to it, by Unicode's rules of extended grapheme
// clusters. A byte in no valid sequence is a cluster of its own.
std::size_t GraphemeEnd(std::string_view text, std::size_t pos);

// The columns a character takes on a terminal: 2 for East Asian wide and full-width ones and
// emoji, 0 for combining marks and other characters that join the one before, else 1. A
// control character counts 1 (it is shown as a glyph, never sent as it is).
int CharWidth(char32_t codePoint);

// The columns of one cluster: its first character's, at least 1, and 2 for a cluster that an
// emoji presentation selector makes wide and for a flag (two regional indicators).
int ClusterWidth(std::string_view cluster);

// A character in ASCII, appended to out, for an output whose character set is not Unicode: a
// character below 0x80 as it is; another as the ASCII letters of its compatibility
// decomposition (é as e', with ' after a vowel of grave or acute accent, as Italian writes
// capitals without accents; ﬁ as fi), else as its code page 437 plain form in ASCII, a box line
// as -, | or +, and "?" for what has no ASCII form. A mark alone gives nothing.
void AppendAsciiForm(std::string& out, char32_t codePoint);

// The columns of a whole UTF-8 text, cluster by cluster.
int TextWidth(std::string_view text);

}  // namespace mottario::platform

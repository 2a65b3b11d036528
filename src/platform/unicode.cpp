/*
 * Turns UTF-8 into characters and back, measures how many columns text takes, and rewrites
 * characters in ASCII, with utf8proc supplying the Unicode tables. Measuring runs from TextWidth,
 * which cuts the text into clusters with GraphemeEnd and adds up ClusterWidth; both decode through
 * DecodeUtf8At, which steps one byte past anything malformed. The ASCII path tries a character's
 * decomposition first and its box or code page 437 form second, and the two helpers call each
 * other for the pieces they cannot write themselves. Nothing is kept between calls; the appending
 * functions only add to the caller's string.
 */
#include "platform/unicode.h"

#include <utf8proc.h>

#include <cstdint>

#include "platform/cp437.h"

namespace mottario::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kEmojiPresentation = 0xFE0F;
constexpr char32_t kFirstRegionalIndicator = 0x1F1E6;
constexpr char32_t kLastRegionalIndicator = 0x1F1FF;

constexpr char32_t kGrave = 0x0300;
constexpr char32_t kAcute = 0x0301;
constexpr std::size_t kLongestDecomposition = 18;

constexpr bool IsVowel(char32_t c) {
  for (const char vowel : std::string_view("aeiouAEIOU")) {
    if (c == static_cast<char32_t>(vowel))
      return true;
  }
  return false;
}

// Declared ahead because the recursion is mutual: decomposed parts outside ASCII come here, and
// code page 437 bytes outside ASCII go back to AppendDecomposedAscii.
void AppendPlainAscii(std::string& out, char32_t codePoint);

// The ASCII form of a character's compatibility decomposition, a part at a time; false where
// it has none that starts in ASCII.
bool AppendDecomposedAscii(std::string& out, char32_t codePoint) {
  utf8proc_int32_t parts[kLongestDecomposition];
  int boundClass = 0;
  const utf8proc_ssize_t count = utf8proc_decompose_char(
      static_cast<utf8proc_int32_t>(codePoint), parts, kLongestDecomposition,
      static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT), &boundClass);
  // A count above the buffer's size means the parts did not fit, and parts[0] is read only once
  // count is known to be positive. A character without a decomposition comes back as itself and
  // fails the 0x80 test. Nothing has been appended yet, so the caller can still try another form.
  if (count <= 0 || count > static_cast<utf8proc_ssize_t>(kLongestDecomposition) ||
      parts[0] >= 0x80 || parts[0] < 0x20)
    return false;
  char32_t previous = 0;
  for (utf8proc_ssize_t i = 0; i < count; ++i) {
    const auto part = static_cast<char32_t>(parts[i]);
    // U+00E9 arrives as e, U+0301 and gives "e'"; U+00F1 arrives as n, U+0303 and gives "n", its
    // mark having no width. The accent must directly follow the vowel: U+01D8 is u, U+0308,
    // U+0301, so previous is the diaeresis and only "u" is written.
    if (part >= 0x20 && part < 0x7F)
      out += static_cast<char>(part);
    else if ((part == kGrave || part == kAcute) && IsVowel(previous))
      out += '\'';
    else if (CharWidth(part) != 0)
      AppendPlainAscii(out, part);
    previous = part;
  }
  return true;
}

// Box lines and blocks of the DOS screen by their look.
char BoxForm(char32_t codePoint) {
  switch (codePoint) {
    case 0x2500:
    case 0x2501:
    case 0x2550:
      return '-';
    case 0x2502:
    case 0x2503:
    case 0x2551:
      return '|';
    default:
      // Expects 0x2500 to 0x259F, as its caller checks. Corners, junctions and the remaining lines
      // become "+" (0x2554), blocks and shades "#" (0x2591).
      return codePoint >= 0x2580 ? '#' : '+';
  }
}

// A character without an ASCII decomposition: a box line by its look, else its plain form in
// ASCII, else "?"; a mark alone gives nothing.
void AppendPlainAscii(std::string& out, char32_t codePoint) {
  if (codePoint >= 0x2500 && codePoint <= 0x259F) {
    out += BoxForm(codePoint);
    return;
  }
  const Cp437Text form = Cp437FromUnicode(codePoint);
  if (form.match != Cp437Match::PlainForm) {
    if (CharWidth(codePoint) != 0)
      out += '?';
    return;
  }
  // The plain form is in code page 437 bytes, so a byte outside printable ASCII is mapped back to
  // its code point before it is decomposed.
  for (const char c : form.text) {
    const auto byte = static_cast<std::uint8_t>(c);
    // A code page 437 glyph outside ASCII within a plain form has a decomposition or is "?".
    if (byte >= 0x20 && byte < 0x7F)
      out += c;
    else if (!AppendDecomposedAscii(out, Cp437CodePoint(byte)))
      out += '?';
  }
}

}  // namespace

void AppendAsciiForm(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
    return;
  }
  // The order matters: a failed decomposition leaves out untouched, so the fallback never follows
  // a half-written form.
  if (!AppendDecomposedAscii(out, codePoint))
    AppendPlainAscii(out, codePoint);
}

Utf8Char DecodeUtf8At(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<std::uint8_t>(text[pos]);
  const std::size_t length = Utf8SequenceLength(lead);
  if (length == 0)
    return {lead, 1, false};
  if (length == 1)
    return {lead, 1, true};
  // Keeps the lead byte's payload bits: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For
  // C3 A9, 0xC3 gives 3, and (3 << 6) | 0x29 is 0xE9.
  char32_t codePoint = lead & (0xFFu >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) {
    // Every failure takes one byte only, so decoding resumes at the very next byte and a valid
    // character after a broken sequence is not swallowed.
    if (pos + k >= text.size())
      return {lead, 1, false};
    const auto b = static_cast<std::uint8_t>(text[pos + k]);
    // Only the second byte has a narrower range. It rejects E0 80, an overlong start, because 0x80
    // is below 0xA0.
    const std::uint8_t low = k == 1 ? Utf8SecondLow(lead) : std::uint8_t{0x80};
    const std::uint8_t high = k == 1 ? Utf8SecondHigh(lead) : std::uint8_t{0xBF};
    if (b < low || b > high)
      return {lead, 1, false};
    codePoint = (codePoint << 6) | (b & 0x3Fu);
  }
  return {codePoint, length, true};
}

void AppendUtf8(std::string& out, char32_t codePoint) {
  // Replaced before the length is chosen, so that U+FFFD is itself encoded, in the three-byte
  // branch.
  if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
    codePoint = kReplacement;
  const auto byte = [](char32_t value) {
    return static_cast<char>(static_cast<std::uint8_t>(value));
  };
  if (codePoint < 0x80) {
    out += byte(codePoint);
  } else if (codePoint < 0x800) {
    out += byte(0xC0 | (codePoint >> 6));
    out += byte(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    // U+20AC gives 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C: the bytes E2 82 AC.
    out += byte(0xE0 | (codePoint >> 12));
    out += byte(0x80 | ((codePoint >> 6) & 0x3F));
    out += byte(0x80 | (codePoint & 0x3F));
  } else {
    out += byte(0xF0 | (codePoint >> 18));
    out += byte(0x80 | ((codePoint >> 12) & 0x3F));
    out += byte(0x80 | ((codePoint >> 6) & 0x3F));
    out += byte(0x80 | (codePoint & 0x3F));
  }
}

std::size_t GraphemeEnd(std::string_view text, std::size_t pos) {
  // A printable ASCII character followed by ASCII or by nothing is a cluster of its own: the
  // common case, answered without Unicode's tables.
  const auto lead = static_cast<unsigned char>(text[pos]);
  // A following byte of 0x80 or more may begin a combining mark, so it needs the full rules. So
  // does a control character, since CR and LF together form one cluster.
  if (lead >= 0x20 && lead < 0x7F &&
      (pos + 1 == text.size() || static_cast<unsigned char>(text[pos + 1]) < 0x80))
    return pos + 1;
  const Utf8Char first = DecodeUtf8At(text, pos);
  std::size_t end = pos + first.length;
  if (!first.valid)
    return end;
  // One state must serve the whole cluster: the break rules for flags and joined emoji depend on
  // more than the two neighbouring characters.
  utf8proc_int32_t state = 0;
  auto previous = static_cast<utf8proc_int32_t>(first.codePoint);
  while (end < text.size()) {
    const Utf8Char next = DecodeUtf8At(text, end);
    // The malformed byte is left outside this cluster and becomes the next one by itself.
    if (!next.valid)
      break;
    const auto current = static_cast<utf8proc_int32_t>(next.codePoint);
    if (utf8proc_grapheme_break_stateful(previous, current, &state))
      break;
    previous = current;
    end += next.length;
  }
  return end;
}

int CharWidth(char32_t codePoint) {
  // Also covers the control characters 0x80 to 0x9F, which the library's width would not count as
  // a column.
  if (codePoint < 0xA0)
    return 1;
  return utf8proc_charwidth(static_cast<utf8proc_int32_t>(codePoint));
}

int ClusterWidth(std::string_view cluster) {
  if (cluster.empty())
    return 0;
  if (cluster.size() == 1)
    return 1;
  const Utf8Char first = DecodeUtf8At(cluster, 0);
  int width = first.valid ? CharWidth(first.codePoint) : 1;
  // An invalid first byte leaves its own value in codePoint, far below this range, so it is never
  // taken for a flag.
  const bool regional =
      first.codePoint >= kFirstRegionalIndicator && first.codePoint <= kLastRegionalIndicator;
  for (std::size_t pos = first.length; pos < cluster.size();) {
    const Utf8Char next = DecodeUtf8At(cluster, pos);
    // A presentation selector, or a second regional indicator (a flag), draws an emoji.
    if (next.valid && (next.codePoint == kEmojiPresentation || regional))
      width = 2;
    pos += next.length;
  }
  // A cluster that begins with a lone combining mark has width 0 so far, yet still takes a place
  // on the screen.
  return width < 1 ? 1 : width;
}

int TextWidth(std::string_view text) {
  int width = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    // GraphemeEnd advances by at least one byte, so the loop ends on malformed text too.
    const std::size_t end = GraphemeEnd(text, pos);
    width += ClusterWidth(text.substr(pos, end - pos));
    pos = end;
  }
  return width;
}

}  // namespace mottario::platform

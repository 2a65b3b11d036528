#include "platform/unicode.h"

#include <utf8proc.h>

#include <cstdint>

namespace mottario::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kEmojiPresentation = 0xFE0F;
constexpr char32_t kFirstRegionalIndicator = 0x1F1E6;
constexpr char32_t kLastRegionalIndicator = 0x1F1FF;

// Well-formed UTF-8 only: a lead byte 0xC2..0xF4 followed by its continuation bytes.
constexpr std::size_t SequenceLength(std::uint8_t lead) {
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

// The range of the byte after a lead byte, which rules out overlong forms, surrogates and
// values above U+10FFFF; the later bytes are 0x80..0xBF.
constexpr std::uint8_t SecondLow(std::uint8_t lead) {
  return lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
}
constexpr std::uint8_t SecondHigh(std::uint8_t lead) {
  return lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
}

}  // namespace

Utf8Char DecodeUtf8At(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<std::uint8_t>(text[pos]);
  const std::size_t length = SequenceLength(lead);
  if (length == 0)
    return {lead, 1, false};
  if (length == 1)
    return {lead, 1, true};
  char32_t codePoint = lead & (0xFFu >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) {
    if (pos + k >= text.size())
      return {lead, 1, false};
    const auto b = static_cast<std::uint8_t>(text[pos + k]);
    const std::uint8_t low = k == 1 ? SecondLow(lead) : std::uint8_t{0x80};
    const std::uint8_t high = k == 1 ? SecondHigh(lead) : std::uint8_t{0xBF};
    if (b < low || b > high)
      return {lead, 1, false};
    codePoint = (codePoint << 6) | (b & 0x3Fu);
  }
  return {codePoint, length, true};
}

void AppendUtf8(std::string& out, char32_t codePoint) {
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
  const Utf8Char first = DecodeUtf8At(text, pos);
  std::size_t end = pos + first.length;
  if (!first.valid)
    return end;
  utf8proc_int32_t state = 0;
  auto previous = static_cast<utf8proc_int32_t>(first.codePoint);
  while (end < text.size()) {
    const Utf8Char next = DecodeUtf8At(text, end);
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
  if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0))
    return 1;
  return utf8proc_charwidth(static_cast<utf8proc_int32_t>(codePoint));
}

int ClusterWidth(std::string_view cluster) {
  if (cluster.empty())
    return 0;
  const Utf8Char first = DecodeUtf8At(cluster, 0);
  int width = first.valid ? CharWidth(first.codePoint) : 1;
  const bool regional =
      first.codePoint >= kFirstRegionalIndicator && first.codePoint <= kLastRegionalIndicator;
  for (std::size_t pos = first.length; pos < cluster.size();) {
    const Utf8Char next = DecodeUtf8At(cluster, pos);
    // A presentation selector, or a second regional indicator (a flag), draws an emoji.
    if (next.valid && (next.codePoint == kEmojiPresentation || regional))
      width = 2;
    pos += next.length;
  }
  return width < 1 ? 1 : width;
}

int TextWidth(std::string_view text) {
  int width = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = GraphemeEnd(text, pos);
    width += ClusterWidth(text.substr(pos, end - pos));
    pos = end;
  }
  return width;
}

}  // namespace mottario::platform

// Blanks, said once: what the screen shows as nothing, and skipping blanks in typed text.
#pragma once

#include <cstdint>
#include <string_view>

namespace mottario::platform {

// A character the screen shows as nothing: a space, or NUL (shown as a blank).
constexpr bool IsBlank(std::uint8_t c) {
  return c == ' ' || c == 0;
}

// The text from its first character that is none of blanks (spaces unless told otherwise).
constexpr std::string_view SkipBlanks(std::string_view text, std::string_view blanks = " ") {
  const std::size_t start = text.find_first_not_of(blanks);
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

}  // namespace mottario::platform

// ASCII letters in either case: names and switches are compared without regard to case, as
// the old file system and command line compared them; every other byte is itself.
#pragma once

#include <algorithm>
#include <string_view>

namespace mottario::platform {

constexpr bool IsUpperLetter(char c) {
  return c >= 'A' && c <= 'Z';
}

constexpr char LowerLetter(char c) {
  return IsUpperLetter(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char UpperLetter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Equal as whole strings when ASCII letters are compared without regard to case.
constexpr bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerLetter(x) == LowerLetter(y);
         });
}

}  // namespace mottario::platform

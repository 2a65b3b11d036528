// Byte strings written and compared as hexadecimal text ("02 00 A5").
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace mottario::testing {

inline std::string Hex(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    char text[4];
    // Without the cast, a negative char such as A5 would widen to FFFFFFA5 and be cut short by the
    // buffer.
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned char>(c));
    if (!out.empty())
      out += ' ';
    out += text;
  }
  return out;
}

// Digits pair up across anything that is not one, so "0 2A5" gives the bytes 02 A5; a lone digit
// at the end adds no byte.
inline std::string FromHex(std::string_view hex) {
  std::string out;
  int nibbles = 0;
  int value = 0;
  for (char c : hex) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      continue;
    }
    value = value * 16 + digit;
    if (++nibbles == 2) {
      out += static_cast<char>(value);
      nibbles = 0;
      value = 0;
    }
  }
  return out;
}

}  // namespace mottario::testing

// Helpers of the run and test-mode tests: phrase files in both kinds, the usage file read back.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace mottario::testing {

// The lines, each followed by CR LF.
inline std::string CrLfLines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// A compressed phrase file holding the lines, each followed by a carriage return. Method 1
// codes every byte but the line end through its escape; any other method field is written
// with method 0's codes, which is what a reader decodes such a file with.
inline std::string CompressedPhraseFile(const std::vector<std::string>& lines, int method = 0) {
  std::vector<std::uint8_t> stream{0};
  std::uint32_t fields = 0;
  std::size_t bit = 0;
  auto put = [&](std::uint32_t value, int width) {
    for (int j = 0; j < width; ++j, ++bit) {
      if (bit / 8 >= stream.size())
        stream.push_back(0);
      if ((value >> j) & 1U)
        stream[bit / 8] |= static_cast<std::uint8_t>(1U << (bit % 8));
    }
    if (bit / 8 >= stream.size())
      stream.push_back(0);
    ++fields;
  };
  auto method0Code = [](std::uint8_t c) -> int {
    if (c == 0x0D)
      return 1;
    if (c == ' ')
      return 2;
    if (c >= 'A' && c <= 'Z')
      return 3 + (c - 'A');
    if (c >= 'a' && c <= 'z')
      return 29 + (c - 'a');
    const std::string_view rest = ".,:;\"'`()";
    const std::size_t at = rest.find(static_cast<char>(c));
    return at == std::string_view::npos ? 0 : 55 + static_cast<int>(at);
  };
  auto encode = [&](std::uint8_t c) {
    if (method == 1) {
      if (c == 0x0D) {
        put(3, 5);
      } else {
        put(0, 5);
        put(c, 8);
      }
      return;
    }
    const int code = method0Code(c);
    put(static_cast<std::uint32_t>(code), 6);
    if (code == 0)
      put(c, 8);
  };
  put(static_cast<std::uint32_t>(method), 4);
  for (const std::string& line : lines) {
    for (char c : line)
      encode(static_cast<std::uint8_t>(c));
    encode(0x0D);
  }
  std::string file;
  for (int i = 0; i < 4; ++i)
    file += static_cast<char>((fields >> (8 * i)) & 0xFF);
  file.append(stream.begin(), stream.end());
  return file;
}

inline std::uint32_t Le32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

inline std::string PutLe32(std::uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i)
    bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// The bytes of a usage file.
inline std::string UsageFileBytes(std::int32_t phraseCount, std::int32_t fileSize,
                                  std::uint32_t fileStamp, std::string_view bits) {
  return PutLe32(static_cast<std::uint32_t>(phraseCount)) +
         PutLe32(static_cast<std::uint32_t>(fileSize)) + PutLe32(fileStamp) +
         PutLe32(static_cast<std::uint32_t>(bits.size())) + std::string(bits);
}

// The phrase numbers (from 1) marked in a usage file's bits.
inline std::vector<int> MarkedPhrases(std::string_view usageFile) {
  std::vector<int> marked;
  for (std::size_t i = 16; i < usageFile.size(); ++i) {
    for (int b = 0; b < 8; ++b) {
      if (((static_cast<unsigned>(static_cast<std::uint8_t>(usageFile[i])) >> b) & 1U) != 0) {
        marked.push_back(static_cast<int>((i - 16) * 8) + b + 1);
      }
    }
  }
  return marked;
}

}  // namespace mottario::testing

// Writing and reading compressed phrase files in tests: the writer's steps over the coder, and
// the line loop of a reader (lines until the end or error flag is set).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compressed/bit_file.h"
#include "compressed/char_coder.h"

namespace mottario::testing {

// Codes the characters as they stand (no carriage return is added) into the file `name`
// through the coder. False when a step failed.
inline bool PackChars(compressed::CharCoder& coder, std::string_view name, std::string_view chars,
                      std::uint8_t method,
                      std::uint16_t bufferSize = compressed::kCoderBufferSize) {
  using compressed::BitFileStatus;
  compressed::CreateBitFile(coder.bits, name, bufferSize);
  compressed::ResetGroup(coder);
  compressed::WriteBits(coder.bits, method, 4);
  compressed::SelectMethod(coder, method);
  for (char c : chars)
    compressed::EncodeChar(coder, static_cast<std::uint8_t>(c));
  const bool written = compressed::Status(coder.bits) == BitFileStatus::Writing;
  compressed::CloseBitFile(coder.bits);
  return written && compressed::Status(coder.bits) == BitFileStatus::Closed;
}

// Opens the file through the coder, selects the method read, and reads lines while neither flag
// is set. Stops after `limit` lines so that a fault shows as a failure, not a hang.
inline std::vector<std::string> ReadAllLines(compressed::CharCoder& coder, std::string_view name,
                                             std::size_t limit = 1000000) {
  compressed::OpenCoder(coder, name);
  compressed::SelectMethod(coder, coder.methodRead);
  std::vector<std::string> lines;
  String255 line;
  while (!coder.errorFlag && !coder.endFlag && lines.size() < limit) {
    compressed::ReadCodedLine(coder, line);
    lines.push_back(line.Str());
  }
  return lines;
}

}  // namespace mottario::testing

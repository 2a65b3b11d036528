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

// Codes the characters as they stand (no carriage return is added) into the file `name`, with
// the coder already bound to its services. False when a step failed.
inline bool PackChars(std::string_view name, std::string_view chars, std::uint8_t method,
                      std::uint16_t bufferSize = compressed::kCoderBufferSize) {
  using compressed::BitFileStatus;
  compressed::CreateBitFile(name, bufferSize);
  compressed::ResetGroup();
  compressed::WriteBits(method, 4);
  compressed::SelectMethod(method);
  for (char c : chars)
    compressed::EncodeChar(static_cast<std::uint8_t>(c));
  const bool written = compressed::Status() == BitFileStatus::Writing;
  compressed::CloseBitFile();
  return written && compressed::Status() == BitFileStatus::Closed;
}

// Opens the file through the coder, selects the method read, and reads lines while neither flag
// is set. Stops after `limit` lines so that a fault shows as a failure, not a hang.
inline std::vector<std::string> ReadAllLines(std::string_view name, std::size_t limit = 1000000) {
  compressed::OpenCoder(name);
  compressed::SelectMethod(compressed::MethodRead());
  std::vector<std::string> lines;
  String255 line;
  while (!compressed::ErrorFlag() && !compressed::EndFlag() && lines.size() < limit) {
    compressed::ReadCodedLine(line);
    lines.push_back(line.Str());
  }
  return lines;
}

}  // namespace mottario::testing

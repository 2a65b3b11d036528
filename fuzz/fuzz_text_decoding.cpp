// The encoding of any head and the decoding of any line in both encodings, and the code page
// 437 form of any code point. Input: one byte of flags (bit 0: the head is the whole file),
// then the bytes, taken apart into lines at LF.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "phrases/phrase_types.h"
#include "phrases/text_decoding.h"
#include "platform/cp437.h"
#include "platform/unicode.h"

using namespace mottario;

namespace {

// The text shown is valid UTF-8 without control characters, within the line's bound, and a
// line of printable ASCII is itself.
void CheckLine(std::span<const std::uint8_t> raw, phrases::TextEncoding encoding) {
  std::string out;
  const phrases::LineDecoding report = phrases::DecodeTextLine(raw, encoding, out);
  FUZZ_CHECK(out.size() <= phrases::kMaxLineBytes);
  FUZZ_CHECK(report.invalidBytes <= raw.size());
  for (std::size_t pos = 0; pos < out.size();) {
    const platform::Utf8Char c = platform::DecodeUtf8At(out, pos);
    FUZZ_CHECK(c.valid);
    FUZZ_CHECK(c.codePoint >= 0x20 && (c.codePoint < 0x7F || c.codePoint >= 0xA0));
    pos += c.length;
  }
  const bool ascii =
      std::all_of(raw.begin(), raw.end(), [](std::uint8_t b) { return b >= 0x20 && b < 0x7F; });
  if (ascii && raw.size() <= phrases::kMaxLineBytes)
    FUZZ_CHECK(out == std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
  // The code page 437 form of the same line.
  std::string cp437;
  const phrases::LineDecoding whole = phrases::DecodeWholeTextLine(raw, encoding, cp437);
  FUZZ_CHECK(whole.plainForms + whole.unknown + whole.invalidBytes <= raw.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader input(data, size);
  const bool wholeFile = (input.Byte() & 1) != 0;
  const std::span<const std::uint8_t> text = input.Rest();

  const phrases::TextEncoding encoding = phrases::DetectTextEncoding(text, wholeFile);
  FUZZ_CHECK(phrases::DetectTextEncoding(text, wholeFile) == encoding);
  const std::size_t bom = phrases::ByteOrderMarkLength(text);
  FUZZ_CHECK(bom == 0 || (bom == 3 && encoding == phrases::TextEncoding::Utf8));

  std::span<const std::uint8_t> rest = text.subspan(bom);
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && rest[end] != '\n')
      ++end;
    CheckLine(rest.first(end), phrases::TextEncoding::Cp437);
    CheckLine(rest.first(end), phrases::TextEncoding::Utf8);
    rest = rest.subspan(end < rest.size() ? end + 1 : end);
  }

  // Each four bytes as a code point, valid or not.
  for (std::size_t i = 0; i + 4 <= text.size(); i += 4) {
    const char32_t cp = static_cast<char32_t>(text[i]) | static_cast<char32_t>(text[i + 1]) << 8 |
                        static_cast<char32_t>(text[i + 2]) << 16 |
                        static_cast<char32_t>(text[i + 3]) << 24;
    const platform::Cp437Text shown = platform::Cp437FromUnicode(cp);
    FUZZ_CHECK(shown.text.size() <= 3);
    FUZZ_CHECK(shown.match != platform::Cp437Match::Exact || shown.text.size() == 1);
  }
  return 0;
}

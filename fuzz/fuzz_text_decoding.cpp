// The encoding of any head and the decoding of any line in both encodings, and the code page
// 437 form of any code point. Input: one byte of flags (bit 0: the head is the whole file),
// then the bytes, taken apart into lines at LF.
#include <cstdint>
#include <span>
#include <string_view>

#include "fuzz_support.h"
#include "phrases/text_decoding.h"
#include "platform/cp437.h"

using namespace mottario;

namespace {

void CheckLine(std::span<const std::uint8_t> raw, phrases::TextEncoding encoding) {
  Line80 out;
  const phrases::LineDecoding report = phrases::DecodeTextLine(raw, encoding, out);
  FUZZ_CHECK(out.Size() <= Line80::kCapacity);
  FUZZ_CHECK(!report.cut || out.Full());
  FUZZ_CHECK(report.plainForms + report.unknown + report.invalidBytes <= raw.size());
  bool tab = false;
  for (const std::uint8_t b : raw)
    tab = tab || b == '\t';
  if (encoding == phrases::TextEncoding::Cp437 && !tab) {
    // Copied as it is.
    const std::size_t kept = raw.size() < Line80::kCapacity ? raw.size() : Line80::kCapacity;
    FUZZ_CHECK(out.View() == std::string_view(reinterpret_cast<const char*>(raw.data()), kept));
    FUZZ_CHECK(report.cut == (raw.size() > Line80::kCapacity));
  }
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

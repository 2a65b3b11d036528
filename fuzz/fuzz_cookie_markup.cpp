// Any bytes as one line of a cookie through the markup reader: the text it gives holds valid
// UTF-8 without any control character, its runs lie inside the text in order, each on
// character boundaries and of a style other than the default, and the text reads back as
// itself. Input: the line.
#include <string_view>

#include "fuzz_support.h"
#include "phrases/cookie_markup.h"
#include "platform/unicode.h"

using namespace mottario;

namespace {

bool PlainCharacters(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const platform::Utf8Char c = platform::DecodeUtf8At(text, pos);
    if (!c.valid || c.codePoint < 0x20 || (c.codePoint >= 0x7F && c.codePoint <= 0x9F))
      return false;
    pos += c.length;
  }
  return true;
}

bool StartsCharacter(std::string_view text, std::uint32_t pos) {
  return pos >= text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const phrases::StyledLine read = phrases::ReadCookieMarkup(line);
  FUZZ_CHECK(PlainCharacters(read.text));
  // Each byte of input gives at most one character of three bytes (U+FFFD).
  FUZZ_CHECK(read.text.size() <= 3 * size);
  std::uint32_t last = 0;
  const phrases::TextStyle plain;
  for (std::size_t i = 0; i < read.runs.size(); ++i) {
    const phrases::StyleRun& run = read.runs[i];
    FUZZ_CHECK(last <= run.start && run.start < run.end && run.end <= read.text.size());
    FUZZ_CHECK(StartsCharacter(read.text, run.start) && StartsCharacter(read.text, run.end));
    FUZZ_CHECK(!(run.style == plain));
    FUZZ_CHECK(run.style.colour >= -1 && run.style.colour <= 15);
    FUZZ_CHECK(i == 0 || read.runs[i - 1].end < run.start ||
               !(read.runs[i - 1].style == run.style));
    last = run.end;
  }
  const phrases::StyledLine again = phrases::ReadCookieMarkup(read.text);
  FUZZ_CHECK(again.text == read.text && again.runs.empty());
  return 0;
}

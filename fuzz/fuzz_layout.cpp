// Any text laid out at any width: every character of it appears in the rows, in order, and no
// row is wider than the screen. Input: one byte of width (2 to 129 columns) and kind (bit 7: a
// cookie, whose author stands apart), then the text, whose lines are taken apart at LF and
// decoded as UTF-8.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "phrases/phrase_display.h"
#include "phrases/phrase_layout.h"
#include "phrases/phrase_reader.h"
#include "phrases/text_decoding.h"
#include "platform/unicode.h"

using namespace mottario;

namespace {

// The text without its blanks and line ends: what no layout may drop.
std::string WithoutBlanks(std::string_view text) {
  std::string kept;
  for (const char c : text) {
    if (c != ' ' && c != '\n')
      kept += c;
  }
  return kept;
}

// The rows of one line hold its bytes in order; only blanks lie between and around them.
void CheckLine(std::string_view text, int columns) {
  std::vector<phrases::LaidRow> rows;
  phrases::LayOutLine(text, columns, rows);
  FUZZ_CHECK(!rows.empty());
  std::size_t at = 0;
  for (const phrases::LaidRow& row : rows) {
    FUZZ_CHECK(row.start >= at && row.start <= row.end && row.end <= text.size());
    for (std::size_t i = at; i < row.start; ++i)
      FUZZ_CHECK(text[i] == ' ');
    FUZZ_CHECK(phrases::RowWidth(text, row) <= columns);
    at = row.end;
  }
  for (std::size_t i = at; i < text.size(); ++i)
    FUZZ_CHECK(text[i] == ' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader input(data, size);
  const std::uint8_t options = input.Byte();
  const int columns = 2 + (options & 0x7F);
  const bool cookie = (options & 0x80) != 0;
  std::span<const std::uint8_t> rest = input.Rest();

  phrases::PhraseBuffer phrase;
  while (!rest.empty() && phrase.count < 64) {
    std::size_t end = 0;
    while (end < rest.size() && rest[end] != '\n')
      ++end;
    std::string line;
    phrases::DecodeTextLine(rest.first(end), phrases::TextEncoding::Utf8, line);
    CheckLine(line, columns);
    phrase.AddLine().text = line;
    rest = rest.subspan(end < rest.size() ? end + 1 : end);
  }
  if (cookie && phrase.count > 1) {
    // The last line as a cookie's author, indented as deep as its first byte says.
    phrase.author = "(" + phrase.lines[static_cast<std::size_t>(phrase.count - 1)].text + ")";
    phrase.authorIndent =
        phrase.author.size() > 1 ? static_cast<std::uint8_t>(phrase.author[1]) : 0;
    phrase.authorApart = true;
    --phrase.count;
  } else {
    phrases::SplitTextAuthor(phrase);
  }

  const std::vector<std::string> rows = phrases::PhraseRows(phrase, columns);
  std::string shown;
  for (const std::string& row : rows) {
    FUZZ_CHECK(platform::TextWidth(row) <= columns);
    shown += row;
  }
  FUZZ_CHECK(WithoutBlanks(shown) == WithoutBlanks(phrases::ShownText(phrase)));
  return 0;
}

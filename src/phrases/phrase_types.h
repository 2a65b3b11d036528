// One phrase as the phrase reader delivers it: lines of UTF-8 text of any length, each with its
// style runs, and the author shown apart from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "phrases/cookie_markup.h"

namespace mottario::phrases {

// The bounds of one saying, so that memory stays bounded whatever a file holds: lines past the
// 1,000th of a saying, bytes of a line past its 16 KiB and of a saying past its 64 KiB of text
// are dropped (the test mode reports where). No saying of the collections known comes near.
inline constexpr std::int32_t kMaxPhraseLines = 1000;
inline constexpr std::size_t kMaxLineBytes = std::size_t{16} * 1024;
inline constexpr std::size_t kMaxSayingBytes = std::size_t{64} * 1024;

struct PhraseLine {
  std::string text;            // UTF-8, no control characters
  std::vector<StyleRun> runs;  // a cookie's styled parts (cookie_markup.h)
  std::string_view View() const { return text; }
  std::string Str() const { return text; }
  std::size_t Size() const { return text.size(); }
};

struct PhraseBuffer {
  // The first `count` lines are the phrase's; the ones after them are kept for their storage.
  std::vector<PhraseLine> lines;
  std::int32_t count = 0;
  // Shown in the author colour behind the last line, with its parentheses; empty: none. A text
  // file's author is found in its last line (SplitTextAuthor); a cookie's stands apart.
  std::string author;
  // A cookie's author goes behind one blank at the end of the last line when it fits there,
  // else on a row of its own, indented as its line was where that fits. A text file's author
  // follows its text directly.
  bool authorApart = false;
  std::int32_t authorIndent = 0;
  // The saying reached a bound (above) and lost lines or bytes.
  bool cut = false;

  // Empties the phrase, keeping the lines' storage.
  void Clear() {
    count = 0;
    author.clear();
    authorApart = false;
    authorIndent = 0;
    cut = false;
  }
  // A new empty last line.
  PhraseLine& AddLine() {
    if (lines.size() <= static_cast<std::size_t>(count))
      lines.resize(static_cast<std::size_t>(count) + 1);
    PhraseLine& line = lines[static_cast<std::size_t>(count++)];
    line.text.clear();
    line.runs.clear();
    return line;
  }
  std::string_view Line(std::int32_t i) const { return lines[static_cast<std::size_t>(i)].text; }
  // The bytes of text the lines in use hold.
  std::size_t TextBytes() const {
    std::size_t total = 0;
    for (std::int32_t i = 0; i < count; ++i)
      total += lines[static_cast<std::size_t>(i)].text.size();
    return total;
  }
};

// A text phrase's author, as the display always found it: from the last "(" of its last line
// to the end of that line, which keeps the text before it. Nothing without a "(".
void SplitTextAuthor(PhraseBuffer& buffer);

// The phrase's text as it is shown, lines joined by LF, the author behind the last line (after
// one blank when it stands apart): what a search matches and a length counts.
std::string ShownText(const PhraseBuffer& buffer);

// The saying's fingerprint: a 64-bit hash of its lines and its author as the source delivers
// them (a text file's author still on its last line, a cookie's apart; platform::HashBytes,
// chained line by line), so that a saying keeps its print wherever it moves in its file,
// whatever the file's line ends or encoding, and two sayings of different text practically
// never share one.
std::uint64_t SayingPrint(const PhraseBuffer& buffer);

}  // namespace mottario::phrases

/*
 * Tells a cookie file from other text by its first bytes, and shapes one cookie's lines into a
 * phrase with its author kept apart. LayOutCookie trims empty lines at both ends, has
 * FindAttribution search backwards for an author, then copies the lines before it through
 * AddTrimmed. Nothing is kept between calls; the caller's buffer is replaced each time.
 */
#include "phrases/cookie_format.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "phrases/phrase_types.h"

namespace mottario::phrases {
namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kTrailing = " \t\r";
constexpr std::size_t kMaxNameLines = 8;  // the author line and seven lines continuing it

std::string_view WithoutTrailing(std::string_view text) {
  const std::size_t end = text.find_last_not_of(kTrailing);
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string_view WithoutLeading(std::string_view text) {
  const std::size_t start = text.find_first_not_of(kBlanks);
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// Counts bytes, a tab as one, so it equals columns only when tabs were expanded beforehand.
std::size_t Indentation(std::string_view text) {
  return text.size() - WithoutLeading(text).size();
}

struct Attribution {
  std::string name;
  std::size_t indent = 0;     // of the author line
  std::size_t textLines = 0;  // the cookie's lines before it
};

// The author of a cookie whose last line with text is lines[last - 1].
std::optional<Attribution> FindAttribution(std::span<const PhraseLine> lines, std::size_t last) {
  // Searches upwards from the last line: with last = 5, k = 1 tests lines[4] and k = 2 tests
  // lines[3]. The first author line met decides; if it fails a check below, no higher line is
  // tried.
  for (std::size_t k = 1; k <= kMaxNameLines && k <= last; ++k) {
    const std::size_t at = last - k;
    const std::optional<std::string_view> name = CookieAuthor(lines[at].text);
    if (!name)
      continue;
    const std::size_t dashes = Indentation(lines[at].text);
    Attribution found{std::string(*name), dashes, at};
    for (std::size_t i = at + 1; i < last; ++i) {
      const std::string_view more = WithoutTrailing(lines[i].text);
      // With dashes at indent 4, a following line at 4 continues the name, and one at 3 means the
      // cookie has no author. The zero test counts when the dashes stand at the margin, where the
      // depth test alone would accept any line.
      if (more.empty() || Indentation(more) == 0 || Indentation(more) < dashes)
        return std::nullopt;
      found.name.append(" ").append(WithoutLeading(more));
    }
    const bool textBefore =
        std::any_of(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(at),
                    [](const PhraseLine& l) { return !WithoutTrailing(l.text).empty(); });
    if (!textBefore)
      return std::nullopt;
    return found;
  }
  return std::nullopt;
}

// A line without its trailing blanks, its style runs kept within what is left.
void AddTrimmed(const PhraseLine& line, PhraseBuffer& out) {
  PhraseLine& added = out.AddLine();
  added.text = WithoutTrailing(line.text);
  const auto size = static_cast<std::uint32_t>(added.text.size());
  for (const StyleRun& run : line.runs) {
    // A run past the cut is dropped and one across it is shortened: with 8 bytes left, 3 to 10
    // becomes 3 to 8.
    if (run.start < size)
      added.runs.push_back({run.start, std::min(run.end, size), run.style});
  }
}

}  // namespace

void TurnRot13(std::string& bytes) {
  for (char& c : bytes) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>('a' + (c - 'a' + 13) % 26);
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>('A' + (c - 'A' + 13) % 26);
  }
}

bool IsCookieSeparator(std::span<const std::uint8_t> line) {
  return !line.empty() && line[0] == '%' &&
         std::all_of(line.begin() + 1, line.end(),
                     [](std::uint8_t b) { return b == ' ' || b == '\t' || b == '\r'; });
}

bool LooksLikeCookieFile(std::span<const std::uint8_t> head, bool wholeFile, bool tableBeside) {
  // Comes before the table test, so a NUL byte rules the file out even with a table beside it.
  if (std::find(head.begin(), head.end(), std::uint8_t{0}) != head.end())
    return false;
  if (tableBeside && !head.empty())
    return true;
  std::size_t start = 0;
  while (start < head.size()) {
    const auto lineEnd = std::find(head.begin() + static_cast<std::ptrdiff_t>(start), head.end(),
                                   std::uint8_t{'\n'});
    const std::size_t end = static_cast<std::size_t>(lineEnd - head.begin());
    if (end == head.size() && !wholeFile)
      return false;
    if (IsCookieSeparator(head.subspan(start, end - start)))
      return true;
    start = end + 1;
  }
  return false;
}

std::optional<std::string_view> CookieAuthor(std::string_view line) {
  const std::string_view text = WithoutTrailing(WithoutLeading(line));
  // A line of dashes alone gives npos, which min turns into the length: "---" counts 3 and is
  // refused below for its empty name.
  const std::size_t dashes = std::min(text.find_first_not_of('-'), text.size());
  if (dashes < 2 || dashes > 3)
    return std::nullopt;
  const std::string_view name = WithoutLeading(text.substr(dashes));
  if (name.empty() || name.front() == '-')
    return std::nullopt;
  return name;
}

CookieLayout LayOutCookie(std::span<const PhraseLine> lines, PhraseBuffer& out) {
  CookieLayout result;
  out.Clear();
  out.authorApart = true;
  std::size_t last = lines.size();
  while (last > 0 && WithoutTrailing(lines[last - 1].text).empty())
    --last;
  std::size_t first = 0;
  while (first < last && WithoutTrailing(lines[first].text).empty())
    ++first;
  if (first == last)
    return result;

  const std::optional<Attribution> author = FindAttribution(lines, last);
  std::size_t textLines = author ? author->textLines : last;
  // Empty lines between the text and the author go too. At least one line stays, since
  // FindAttribution accepts an author only with text before it.
  while (textLines > first && WithoutTrailing(lines[textLines - 1].text).empty())
    --textLines;
  for (std::size_t i = first; i < textLines; ++i)
    AddTrimmed(lines[i], out);
  if (author) {
    out.author = "(" + author->name + ")";
    // The cap keeps the cast within 32 bits.
    out.authorIndent = static_cast<std::int32_t>(std::min<std::size_t>(author->indent, 1000));
  }
  result.saying = true;
  return result;
}

}  // namespace mottario::phrases

#include "phrases/cookie_format.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace mottario::phrases {
namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kTrailing = " \t\r";
constexpr std::size_t kWidth = kMaxLineLength;
constexpr std::size_t kLines = static_cast<std::size_t>(kMaxPhraseLines);
constexpr std::size_t kMaxKeptIndent = 40;
constexpr std::size_t kMaxNameLines = 3;  // the author line and two lines continuing it

std::string_view WithoutTrailing(std::string_view text) {
  const std::size_t end = text.find_last_not_of(kTrailing);
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string_view WithoutLeading(std::string_view text) {
  const std::size_t start = text.find_first_not_of(kBlanks);
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

std::size_t Indentation(std::string_view text) {
  return text.size() - WithoutLeading(text).size();
}

// Parentheses would make the display take part of the text for the author.
void Bracket(std::string& text) {
  std::replace(text.begin(), text.end(), '(', '[');
  std::replace(text.begin(), text.end(), ')', ']');
}

// The laid-out lines of a cookie, up to one more than a phrase holds. Empty lines wait until a
// line with text follows, so the list never starts or ends with one.
struct LaidLines {
  std::vector<std::string> lines;
  std::size_t pendingEmpty = 0;
  bool wrapped = false;

  bool Full() const { return lines.size() > kLines; }
  void Add(std::size_t indent, std::string_view text) {
    if (text.empty()) {
      if (!lines.empty())
        ++pendingEmpty;
      return;
    }
    for (; pendingEmpty > 0 && !Full(); --pendingEmpty)
      lines.emplace_back();
    pendingEmpty = 0;
    if (!Full())
      lines.push_back(std::string(indent, ' ').append(text));
  }
};

// How much of `rest` (no blank at its start, longer than `room`) goes on a line of that room:
// up to its last blank within reach, or 0 when its first word is longer than the room.
std::size_t PieceLength(std::string_view rest, std::size_t room) {
  const std::size_t blank = rest.find_last_of(kBlanks, room);
  return blank == std::string_view::npos ? 0 : blank;
}

void AddWrapped(std::string_view line, LaidLines& laid) {
  line = WithoutTrailing(line);
  if (line.size() <= kWidth) {
    laid.Add(0, line);
    return;
  }
  laid.wrapped = true;
  const std::size_t indent = std::min(Indentation(line), kMaxKeptIndent);
  std::string_view rest = WithoutLeading(line);
  while (!rest.empty() && !laid.Full()) {
    std::size_t shift = indent;
    std::size_t length =
        rest.size() <= kWidth - shift ? rest.size() : PieceLength(rest, kWidth - shift);
    if (length == 0) {
      shift = 0;
      length = rest.size() <= kWidth ? rest.size() : PieceLength(rest, kWidth);
      if (length == 0)
        length = kWidth;  // one word longer than a line
    }
    laid.Add(shift, WithoutTrailing(rest.substr(0, length)));
    rest = WithoutLeading(rest.substr(length));
  }
}

struct Attribution {
  std::string name;
  std::size_t indent = 0;     // of the author line
  std::size_t textLines = 0;  // the cookie's lines before it
};

// The author of a cookie whose last line with text is lines[last - 1].
std::optional<Attribution> FindAttribution(std::span<const std::string> lines, std::size_t last) {
  for (std::size_t k = 1; k <= kMaxNameLines && k <= last; ++k) {
    const std::size_t at = last - k;
    const std::optional<std::string_view> name = CookieAuthor(lines[at]);
    if (!name)
      continue;
    const std::size_t dashes = Indentation(lines[at]);
    Attribution found{std::string(*name), dashes, at};
    for (std::size_t i = at + 1; i < last; ++i) {
      const std::string_view more = WithoutTrailing(lines[i]);
      if (more.empty() || Indentation(more) == 0 || Indentation(more) < dashes)
        return std::nullopt;
      found.name.append(" ").append(WithoutLeading(more));
    }
    const bool textBefore =
        std::any_of(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(at),
                    [](const std::string& l) { return !WithoutTrailing(l).empty(); });
    if (!textBefore)
      return std::nullopt;
    return found;
  }
  return std::nullopt;
}

void DropTrailingEmpty(std::vector<std::string>& lines) {
  while (!lines.empty() && lines.back().empty())
    lines.pop_back();
}

// Puts the author at the end of the last line when it fits there, else on a line of its own;
// lines beyond a phrase's room are dropped first, so the author always stays. True when a line
// of text had to go for it.
bool PlaceAuthor(const Attribution& author, std::vector<std::string>& lines) {
  std::string shown = author.name;
  Bracket(shown);
  if (shown.size() > kWidth - 2)
    shown.resize(kWidth - 2);
  shown = "(" + shown + ")";
  bool dropped = lines.size() > kLines;
  if (dropped)
    lines.resize(kLines);
  DropTrailingEmpty(lines);
  while (!lines.empty()) {
    std::string& lastLine = lines.back();
    if (lastLine.size() + 1 + shown.size() <= kWidth) {
      lastLine.append(" ").append(shown);
      return dropped;
    }
    if (lines.size() < kLines)
      break;
    lines.pop_back();
    DropTrailingEmpty(lines);
    dropped = true;
  }
  const std::size_t indent = std::min(author.indent, kWidth - shown.size());
  lines.push_back(std::string(indent, ' ').append(shown));
  return dropped;
}

}  // namespace

bool IsCookieSeparator(std::span<const std::uint8_t> line) {
  return !line.empty() && line[0] == '%' &&
         std::all_of(line.begin() + 1, line.end(),
                     [](std::uint8_t b) { return b == ' ' || b == '\t' || b == '\r'; });
}

bool LooksLikeCookieFile(std::span<const std::uint8_t> head, bool wholeFile) {
  if (std::find(head.begin(), head.end(), std::uint8_t{0}) != head.end())
    return false;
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
  const std::size_t dashes = std::min(text.find_first_not_of('-'), text.size());
  if (dashes < 2 || dashes > 3)
    return std::nullopt;
  const std::string_view name = WithoutLeading(text.substr(dashes));
  if (name.empty() || name.front() == '-')
    return std::nullopt;
  return name;
}

CookieLayout LayOutCookie(std::span<const std::string> lines, PhraseBuffer& out) {
  CookieLayout result;
  out = PhraseBuffer{};
  std::size_t last = lines.size();
  while (last > 0 && WithoutTrailing(lines[last - 1]).empty())
    --last;
  if (last == 0)
    return result;

  const std::optional<Attribution> author = FindAttribution(lines, last);
  const std::size_t textLines = author ? author->textLines : last;
  LaidLines laid;
  for (std::size_t i = 0; i < textLines && !laid.Full(); ++i)
    AddWrapped(lines[i], laid);
  result.wrapped = laid.wrapped;
  result.cut = laid.Full();

  std::vector<std::string>& shown = laid.lines;
  if (shown.empty())
    return result;
  if (author) {
    result.cut = PlaceAuthor(*author, shown);
  } else {
    if (result.cut)
      shown.resize(kLines);
    DropTrailingEmpty(shown);
    Bracket(shown.back());
  }
  result.saying = true;
  for (const std::string& line : shown)
    out.lines[static_cast<std::size_t>(out.count++)].Assign(line);
  return result;
}

}  // namespace mottario::phrases

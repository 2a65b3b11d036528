#include "phrases/phrase_layout.h"

#include <algorithm>

#include "platform/unicode.h"

namespace mottario::phrases {
namespace {

// A blank a row may break at: a blank that is a cluster of its own.
bool BreakableBlank(std::string_view text, std::size_t pos, std::size_t clusterEnd) {
  return text[pos] == ' ' && clusterEnd == pos + 1;
}

// Past the breakable blanks at pos.
std::size_t SkipBlanks(std::string_view text, std::size_t pos) {
  while (pos < text.size() && BreakableBlank(text, pos, platform::GraphemeEnd(text, pos)))
    ++pos;
  return pos;
}

// Whether the word at pos fits a row of `room` columns, or else is too long for a whole row too
// (and so is broken either way): a word that fits only unindented starts a row without
// indentation.
bool FitsIndented(std::string_view text, std::size_t pos, int room, int columns) {
  if (pos < text.size()) {
    // A first cluster wider than the room needs the whole row.
    const std::size_t end = platform::GraphemeEnd(text, pos);
    if (platform::ClusterWidth(text.substr(pos, end - pos)) > room)
      return false;
  }
  int width = 0;
  while (pos < text.size()) {
    const std::size_t end = platform::GraphemeEnd(text, pos);
    if (BreakableBlank(text, pos, end))
      break;
    width += platform::ClusterWidth(text.substr(pos, end - pos));
    pos = end;
  }
  return width <= room || width > columns;
}

}  // namespace

void LayOutLine(std::string_view text, int columns, std::vector<LaidRow>& rows) {
  rows.clear();
  columns = std::max(columns, 1);
  const std::size_t leading = std::min(text.find_first_not_of(' '), text.size());
  const int hang = leading * 2 <= static_cast<std::size_t>(columns) ? static_cast<int>(leading) : 0;
  std::size_t pos = 0;
  int indent = 0;
  do {
    if (indent > 0 && !FitsIndented(text, pos, columns - indent, columns))
      indent = 0;
    const int room = columns - indent;
    int width = 0;
    std::size_t at = pos;
    std::size_t textEnd = pos;   // behind the row's last cluster that is not a blank
    std::size_t breakEnd = pos;  // the row's end at its last break, and where the next begins
    std::size_t breakNext = pos;
    while (at < text.size()) {
      const std::size_t end = platform::GraphemeEnd(text, at);
      const int cluster = platform::ClusterWidth(text.substr(at, end - at));
      if (width + cluster > room)
        break;
      if (!BreakableBlank(text, at, end)) {
        textEnd = end;
      } else if (textEnd == at && textEnd > pos) {
        // The first blank behind a word: the row may end before it.
        breakEnd = textEnd;
        breakNext = at;
      }
      width += cluster;
      at = end;
    }
    std::size_t rowEnd = at;
    std::size_t next = at;
    if (at < text.size()) {
      const std::size_t end = platform::GraphemeEnd(text, at);
      if (BreakableBlank(text, at, end) && textEnd > pos) {
        rowEnd = textEnd;
      } else if (breakEnd > pos) {
        rowEnd = breakEnd;
        next = breakNext;
      } else if (at == pos) {
        rowEnd = end;  // one cluster wider than the row
        next = end;
      }
    }
    rows.push_back({pos, rowEnd, indent});
    pos = at < text.size() ? SkipBlanks(text, next) : text.size();
    indent = hang;
  } while (pos < text.size());
}

int RowWidth(std::string_view text, const LaidRow& row) {
  return row.indent + platform::TextWidth(text.substr(row.start, row.end - row.start));
}

}  // namespace mottario::phrases

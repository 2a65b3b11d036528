#include "phrases/phrase_display.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "phrases/phrase_layout.h"
#include "platform/unicode.h"

namespace mottario::phrases {
namespace {

constexpr std::uint8_t kBlink = 0x80;
constexpr std::string_view kMissingAuthor = "<MANCA IL NOME DELL'AUTORE>";

constexpr int kFirstToneHertz = 1000;
constexpr int kFirstToneMs = 150;
constexpr int kSecondToneHertz = 2000;
constexpr int kSecondToneMs = 100;

// Two tones and the blinking message on the next line; keys typed meanwhile are discarded.
void WarnMissingAuthor(platform::Console& console, platform::Speaker& speaker,
                       platform::Clock& clock, platform::Keyboard& keyboard,
                       std::int16_t authorColour) {
  console.SetTextColour(authorColour);
  // In the author's colour alone: not in the text's bold or a cookie's underline.
  constexpr std::uint16_t kStyles = platform::kBold | platform::kUnderline;
  console.SetAttribute(static_cast<std::uint16_t>((console.Attribute() & ~kStyles) | kBlink));
  speaker.StartTone(kFirstToneHertz);
  clock.Pause(kFirstToneMs);
  console.LineBreak();
  console.Write(kMissingAuthor);
  speaker.StartTone(kSecondToneHertz);
  clock.Pause(kSecondToneMs);
  while (keyboard.KeyWaiting())
    keyboard.ReadKeyPair();
  speaker.StopTone();
}

// One line to show: its text, the style runs over it, and where the author begins in it
// (text.size() for none).
struct ShownLine {
  std::string_view text;
  std::span<const StyleRun> runs;
  std::size_t authorStart;
};

// The style of the byte at `at`: the run's that holds it, else none.
TextStyle StyleAt(std::span<const StyleRun> runs, std::size_t at) {
  for (const StyleRun& run : runs) {
    if (at >= run.start && at < run.end)
      return run.style;
  }
  return {};
}

// The byte behind `at` where the next style begins, up to `end`.
std::size_t StyleChange(const ShownLine& line, std::size_t at, std::size_t end) {
  std::size_t change = end;
  if (at < line.authorStart)
    change = std::min(change, line.authorStart);
  for (const StyleRun& run : line.runs) {
    if (run.start > at)
      change = std::min<std::size_t>(change, run.start);
    if (run.end > at)
      change = std::min<std::size_t>(change, run.end);
  }
  return change;
}

// Text in the terminal's own foreground is bold; the author never is.
bool BoldInItsColour(int colour, bool author) {
  return !author && colour == platform::kTerminalColour;
}

// A style within the saying's colours: its colour in place of the text colour, its bold and
// underline; the author always in the author colour.
void SetStyle(platform::Console& console, const Colours& colours, TextStyle style, bool author) {
  if (author)
    style = {};
  const int colour = author ? colours.author : style.colour >= 0 ? style.colour : colours.text;
  console.SetTextColour(colour);
  auto attr =
      static_cast<std::uint16_t>(console.Attribute() & ~(platform::kBold | platform::kUnderline));
  if (style.bold || BoldInItsColour(colour, author))
    attr |= platform::kBold;
  if (style.underline)
    attr |= platform::kUnderline;
  console.SetAttribute(attr);
}

// The rows of a line, each written in its colours and ended by a line break but the last,
// which is left open.
void WriteRows(platform::Console& console, const Colours& colours, const ShownLine& line,
               const std::vector<LaidRow>& rows) {
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) {
      console.ClearToEndOfRow();
      console.LineBreak();
    }
    const LaidRow& row = rows[r];
    SetStyle(console, colours, {}, false);
    console.Write(std::string(static_cast<std::size_t>(row.indent), ' '));
    for (std::size_t at = row.start; at < row.end;) {
      const std::size_t change = StyleChange(line, at, row.end);
      SetStyle(console, colours, StyleAt(line.runs, at), at >= line.authorStart);
      console.WriteText(line.text.substr(at, change - at));
      at = change;
    }
  }
}

// The text of the last line with its author, and where the author begins, as laid out at
// `columns`: a text file's author follows its text; a cookie's goes behind one blank when it
// fits on the last row, else (empty `text`) on rows of its own.
struct LastLine {
  std::string text;
  std::size_t authorStart = 0;
  std::string ownAuthorRow;  // a cookie's author with its indentation, when it goes apart
};

LastLine JoinAuthor(const PhraseBuffer& buffer, std::string_view last, int columns,
                    std::vector<LaidRow>& rows) {
  LastLine joined;
  joined.text = last;
  joined.authorStart = last.size();
  if (buffer.author.empty())
    return joined;
  if (!buffer.authorApart) {
    joined.text += buffer.author;
    return joined;
  }
  LayOutLine(last, columns, rows);
  const int authorWidth = platform::TextWidth(buffer.author);
  if (buffer.count > 0 && RowWidth(last, rows.back()) + 1 + authorWidth <= columns) {
    joined.text += ' ';
    joined.authorStart = joined.text.size();
    joined.text += buffer.author;
    return joined;
  }
  const int indent = std::clamp(columns - authorWidth, 0, std::max(buffer.authorIndent, 0));
  joined.ownAuthorRow = std::string(static_cast<std::size_t>(indent), ' ') + buffer.author;
  return joined;
}

// Calls write(line, rows) for each line of the phrase in order, the last one joined with its
// author, and a cookie's author apart as a line of its own.
template <typename Write>
void ForEachShownLine(const PhraseBuffer& buffer, int columns, Write write) {
  std::vector<LaidRow> rows;
  const std::int32_t count = std::max(buffer.count, 0);
  for (std::int32_t i = 0; i + 1 < count; ++i) {
    const PhraseLine& line = buffer.lines[static_cast<std::size_t>(i)];
    LayOutLine(line.text, columns, rows);
    write(ShownLine{line.text, line.runs, line.text.size()}, rows);
  }
  const PhraseLine* last = count > 0 ? &buffer.lines[static_cast<std::size_t>(count - 1)] : nullptr;
  const LastLine joined =
      JoinAuthor(buffer, last ? last->View() : std::string_view(), columns, rows);
  const std::span<const StyleRun> runs =
      last ? std::span<const StyleRun>(last->runs) : std::span<const StyleRun>();
  LayOutLine(joined.text, columns, rows);
  write(ShownLine{joined.text, runs, joined.authorStart}, rows);
  if (!joined.ownAuthorRow.empty()) {
    LayOutLine(joined.ownAuthorRow, columns, rows);
    write(ShownLine{joined.ownAuthorRow, {}, joined.ownAuthorRow.size() - buffer.author.size()},
          rows);
  }
}

}  // namespace

void ApplyColours(platform::Console& console, const Colours& colours, bool author) {
  const int colour = author ? colours.author : colours.text;
  console.SetBackground(colours.background);
  console.SetTextColour(colour);
  auto attr = static_cast<std::uint16_t>(console.Attribute() & ~platform::kBold);
  if (BoldInItsColour(colour, author))
    attr |= platform::kBold;
  console.SetAttribute(attr);
}

Colours ColoursOfSwitches(std::optional<std::int16_t> text, std::optional<std::int16_t> author,
                          std::optional<std::int16_t> background) {
  const Colours old{15, 7, 0};
  const bool oldColours = background.has_value();
  const auto own = static_cast<std::int16_t>(platform::kTerminalColour);
  return {text.value_or(oldColours ? old.text : own),
          author.value_or(oldColours ? old.author : own), background.value_or(own)};
}

void ShowPhrase(platform::Console& console, platform::Speaker& speaker, platform::Clock& clock,
                platform::Keyboard& keyboard, const PhraseBuffer& buffer, const Colours& colours,
                bool testMode) {
  const std::uint16_t saved = console.Attribute();
  console.SetBackground(colours.background);
  console.SetTextColour(colours.text);
  bool first = true;
  ForEachShownLine(buffer, console.Columns(),
                   [&](const ShownLine& line, const std::vector<LaidRow>& rows) {
                     if (!first) {
                       console.ClearToEndOfRow();
                       console.LineBreak();
                     }
                     first = false;
                     WriteRows(console, colours, line, rows);
                   });
  if (!buffer.author.empty()) {
    console.ClearToEndOfRow();
  } else if (testMode) {
    WarnMissingAuthor(console, speaker, clock, keyboard, colours.author);
  }
  console.SetAttribute(saved);
  console.LineBreak();
}

std::vector<std::string> PhraseRows(const PhraseBuffer& buffer, int columns) {
  std::vector<std::string> shown;
  ForEachShownLine(buffer, columns, [&](const ShownLine& line, const std::vector<LaidRow>& rows) {
    for (const LaidRow& row : rows) {
      shown.push_back(std::string(static_cast<std::size_t>(row.indent), ' ')
                          .append(line.text.substr(row.start, row.end - row.start)));
    }
  });
  return shown;
}

}  // namespace mottario::phrases

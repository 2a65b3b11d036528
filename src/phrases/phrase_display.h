// Showing one phrase in its colours.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "phrases/phrase_types.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"

namespace mottario::phrases {

// The colours of a saying in the PC's colour numbers, or platform::kTerminalColour for the
// terminal's own: its foreground for the text (in bold) and the author, its background.
struct Colours {
  std::int16_t text = platform::kTerminalColour;        // 0 to 15
  std::int16_t author = platform::kTerminalColour;      // 0 to 15
  std::int16_t background = platform::kTerminalColour;  // 0 to 7
};

// The colours of the switches given (/CT, /CA, /CS). Without any the terminal's own, which
// read on a light theme as on a dark one. A background given brings the old colours (text 15,
// author 7) for the colours not given, as they were chosen to read on it; a text or author
// colour given without one stands on the terminal's background, the other colour being the
// terminal's foreground.
Colours ColoursOfSwitches(std::optional<std::int16_t> text, std::optional<std::int16_t> author,
                          std::optional<std::int16_t> background);

// Sets the console's colours to the text's (author false) or the author's on the background;
// the terminal's own foreground is bold for the text, to stand out from the author as the
// bright text colour did. For the lines of the program's own drawn in a saying's colours.
void ApplyColours(platform::Console& console, const Colours& colours, bool author);

// Writes the phrase at the cursor, each line laid out at the console's width (LayOutLine), the
// author in the author colour behind the last line (a cookie's after one blank when it fits
// on its last row, else on rows of its own); a cookie's style runs in their colours, bold and
// underlined. Leaves the cursor at the start of the line below and the attribute as it was.
// Nothing is cut: the screen scrolls.
// A phrase of no lines reads as one empty line without author. In test mode a missing author
// is warned of with two tones and a blinking message; keys typed meanwhile are discarded.
void ShowPhrase(platform::Console& console, platform::Speaker& speaker, platform::Clock& clock,
                platform::Keyboard& keyboard, const PhraseBuffer& buffer, const Colours& colours,
                bool testMode);

// The rows of a phrase as ShowPhrase writes them at `columns` columns, as plain UTF-8 text
// (indentation included): for what lays sayings out without a screen.
std::vector<std::string> PhraseRows(const PhraseBuffer& buffer, int columns);

}  // namespace mottario::phrases

// Showing one phrase in its colours.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "phrases/phrase_types.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"

namespace mottario::phrases {

struct Colours {
  std::int16_t text = 15;       // 0 to 15
  std::int16_t author = 7;      // 0 to 15
  std::int16_t background = 0;  // 0 to 7
};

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

// Showing one phrase in its colours.
#pragma once

#include <cstdint>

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

// Writes the phrase at the cursor, the author from the last "(" of its last line in the
// author colour; leaves the cursor at the start of the line below and the attribute as it was.
// Every byte of the phrase shows its glyph: bytes 7, 10 and 13 too, which ring no bell and move
// no cursor.
// A phrase of no lines reads as one empty line without author. In test mode a missing author
// is warned of with two tones and a blinking message; keys typed meanwhile are discarded.
void ShowPhrase(platform::Console& console, platform::Speaker& speaker, platform::Clock& clock,
                platform::Keyboard& keyboard, const PhraseBuffer& buffer, const Colours& colours,
                bool testMode);

}  // namespace mottario::phrases

// The test mode's listing of what the reader found in a text phrase or cookie file that a
// reader of it may not expect.
#pragma once

#include "phrases/phrase_display.h"
#include "phrases/reader_notes.h"
#include "platform/console.h"
#include "platform/messages.h"

namespace mottario::testmode {

// Rows in the report's layout and text colour: the encoding and the line ends read, then only
// what was found: lines past a line's bound, sayings past a saying's bounds, lines with bytes
// that are not UTF-8, each with its count and the numbers of the first ones. A compressed file has
// its own coding and line ends and nothing is listed for it.
void WriteReaderNotes(platform::Console& console, platform::Messages& messages,
                      const phrases::ReaderNotes& notes, const phrases::Colours& colours,
                      bool compressed);

}  // namespace mottario::testmode

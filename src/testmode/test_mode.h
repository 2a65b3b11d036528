// The test mode: the report on a phrase file and the phrase browser.
#pragma once

#include <cstdint>
#include <string_view>

#include "phrases/line_source.h"
#include "phrases/phrase_display.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/messages.h"
#include "platform/speaker.h"
#include "usage/usage_table.h"

namespace mottario::testmode {

// The phrase file as the run has it: what the report tells and the browser pages through.
struct TestedFile {
  std::string_view givenName;  // as handed over by the command line: the title shows it
  std::string_view indexName;  // the jumps of a text file go through it
  phrases::PhraseSource& source;
  const usage::UsageTable& table;  // the count, the size, the date and time, the marks
};

// The services the test mode uses: the screen and keys, the sound and pauses of a saying, the
// index file's reads for a jump, and the texts in the user's language.
struct TestServices {
  platform::Console& console;
  platform::Keyboard& keyboard;
  platform::Speaker& speaker;
  platform::Clock& clock;
  platform::FileHandles& files;
  platform::Messages& messages;
};

// The title, the report, then the phrases one by one, a key after each (Escape ends, S jumps
// to a phrase by number). Marks no phrase.
void RunTestMode(const TestServices& host, const TestedFile& tested,
                 const phrases::Colours& colours);
// singular when count is exactly 1, plural otherwise.
std::string_view PluralForm(std::int64_t count, std::string_view singular, std::string_view plural);

}  // namespace mottario::testmode

// The search: every saying of the phrase files that a pattern matches, in file order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/file_names.h"
#include "app/run_status.h"
#include "app/saying_kind.h"
#include "phrases/phrase_display.h"
#include "phrases/phrase_types.h"
#include "platform/pattern.h"
#include "platform/services.h"

namespace mottario::app {

// The text a pattern is matched against: the saying as it is shown, its lines (the author at
// the end of the last one) joined by "\n", each character as the UTF-8 of its glyph. So "^"
// and "$" are the saying's start and end, and a pattern typed in UTF-8 finds any letter shown.
std::string SearchText(const phrases::PhraseBuffer& phrase);

// Where a search stopped because the pattern reached the bounds of a match.
struct SearchStop {
  std::string file;         // the file's name as its "(name)" line gives it
  std::int64_t saying = 0;  // the saying's number in the file, from 1
};

struct SearchResult {
  std::int64_t matches = 0;   // sayings written
  bool outputFailed = false;  // the output did not take them (a full disk, a closed output)
  std::optional<SearchStop> stopped;
  // A text or cookie file that did not open: the message that names it; the search stopped
  // there. Empty otherwise.
  std::string error;
};

// Reads every saying of each file, in file order, and writes those that the pattern matches,
// as the cookie programs do, so that the output reads back as a cookie file: before the first
// of a file a line "(name)", with the name as it was found, and a line "%"; after each saying
// a line "%". The sayings are shown in their colours, the other lines in the author colour;
// sayings that would warn of a missing author in the test mode are shown without a tone or a
// wait. Nothing is marked: no usage or index file is read, created or changed. A text or
// cookie file that does not open stops the search with its message in error, as a draw from it
// would end; a compressed one reads as one without sayings. Once the reader of the output has quit,
// or once the pattern reaches the bounds of a match on a saying, no further saying is read.
// Only sayings of the kind (-s, -l) are matched; the others are passed over as if not there.
SearchResult SearchPhraseFiles(platform::Services& host, std::span<const PhraseFileNames> files,
                               const platform::Pattern& pattern, const SayingKind& kind,
                               const phrases::Colours& colours);

// The search of -m: the regular expression compiled (with ignoreCase, letters match in every
// case, by Unicode's folding), the files searched. A refused expression ends the run with a
// message that names it and says what is wrong with it. A pattern that reaches the bounds of a
// match on a saying stops the search there, after the matches found before it, and the run ends
// with a message naming the file and the saying; a file that does not open ends it with its
// own. The exit code: 0 when some saying matched, 1 when none did, 2 when the output failed or
// after a message. Only sayings of the kind are searched.
RunStatus RunSearch(platform::Services& host, std::span<const PhraseFileNames> files,
                    std::string_view expression, bool ignoreCase, const SayingKind& kind,
                    const phrases::Colours& colours);

}  // namespace mottario::app

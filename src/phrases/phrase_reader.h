// The phrase reader: phrases from the run's phrase source, text or compressed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "phrases/cookie_format.h"
#include "phrases/line_source.h"
#include "phrases/phrase_grammar.h"
#include "phrases/phrase_types.h"
#include "platform/files.h"
#include "platform/heap.h"

namespace mottario::phrases {

// The phrase source of a text phrase file, with its read buffer taken from the heap now, and
// of a compressed phrase file, whose buffer is taken when it is opened. Neither is open yet.
PhraseSource TextPhraseSource(platform::FileHandles& files, platform::Heap& heap,
                              std::string_view name);
PhraseSource CompressedPhraseSource(platform::FileHandles& files, platform::Heap& heap,
                                    std::string_view name);
// The phrase source of a fortune cookie file (cookie_source.h), stored as coding tells, its
// read buffer taken now.
PhraseSource CookiePhraseSource(platform::FileHandles& files, platform::Heap& heap,
                                std::string_view name, CookieCoding coding = CookieCoding::Plain);

// OpenSource, CloseSource, PhraseFollows and ReadPhrase are in line_source.h.

// The phrase grammar (LineKind, MarkOfLine, ReadPhraseLineByLine) is in phrase_grammar.h.

// Rewinds the source and counts all its lines.
std::int32_t CountLines(PhraseSource& source);

}  // namespace mottario::phrases

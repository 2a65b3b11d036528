// Short and long sayings: the length of a saying, and the draw among the sayings of one kind.
#pragma once

#include <cstdint>
#include <string_view>

#include "cmdline/command_line.h"
#include "phrases/line_source.h"
#include "phrases/phrase_types.h"
#include "platform/files.h"
#include "platform/random.h"
#include "usage/usage_table.h"

namespace mottario::app {

// A saying's length as the cookie programs measure a cookie: the characters of its lines as
// they are shown (its author's "(Name)" included), and one for the end of each line.
std::int32_t SayingLength(const phrases::PhraseBuffer& phrase);

// The wait after a saying that -w asks for, in milliseconds, as fortune waits: a second for
// every whole 20 characters of its length (SayingLength), and 6 seconds at least.
int WaitAfterSaying(const phrases::PhraseBuffer& phrase);

// Which sayings a run draws: every one, or only those of at most limit characters (short) or
// of more (long).
struct SayingKind {
  cmdline::LengthKind kind = cmdline::LengthKind::Any;
  std::int32_t limit = cmdline::kDefaultLengthLimit;
};

bool OfKind(const phrases::PhraseBuffer& phrase, const SayingKind& kind);

// The phrase file a draw of one kind works on: its source, its index, its usage table.
struct KindDrawFile {
  phrases::PhraseSource& source;
  platform::FileHandles& files;
  std::string_view indexName;
  usage::UsageTable& table;
};

// A saying drawn and marked, with its text; chosen 0 when there was none to draw.
struct DrawnSaying {
  std::int32_t chosen = 0;
  phrases::PhraseBuffer phrase;
};

// Draws evenly among the unmarked sayings of the kind and marks the one drawn. A few draws
// among all unmarked sayings are read first, and one of the kind is taken (drawn alike, the
// first of the kind met is as even a choice among them); when none of them is, the file is
// read through once, and each unmarked saying of the kind met replaces the one kept with a
// chance of one in the number met so far. Nothing is marked when the file has no unmarked
// saying of the kind.
DrawnSaying PickUnusedOfKind(const KindDrawFile& file, platform::Random& random,
                             const SayingKind& kind);

// A new cycle of the kind: the marks of every saying of the kind are taken back (the file is
// read through), those of the other kind kept. The number of sayings of the kind.
std::int32_t ClearUsedOfKind(const KindDrawFile& file, const SayingKind& kind);

}  // namespace mottario::app

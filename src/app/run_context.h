// The whole state of one run, passed by reference to every operation of the run.
#pragma once

#include <cstdint>

#include "compressed/char_coder.h"
#include "phrases/phrase_types.h"
#include "platform/bounded_string.h"
#include "platform/heap.h"
#include "platform/services.h"
#include "usage/usage_table.h"

namespace mottario::app {

struct RunContext {
  explicit RunContext(platform::Services& services) : host(services) {}

  platform::Services& host;

  String255 givenName;
  String255 fullName;
  String255 usageName;
  String255 indexName;
  bool compressed = false;

  std::int16_t textColour = 15;
  std::int16_t authorColour = 7;
  std::int16_t backgroundColour = 0;
  bool testMode = false;
  bool resetUsage = false;

  // The text phrase file and its large read buffer (textBufferSize 0: none of its own).
  phrases::TextFile textFile;
  platform::HeapBlock textBuffer;
  std::uint16_t textBufferSize = 0;

  // The compressed phrase file's coder.
  compressed::CharCoder coder{host.files, host.heap};

  Line80 lookAhead;
  String255 compressedLine;
  phrases::PhraseBuffer phrase;

  usage::UsageTable usage;

  std::int32_t lineCount = 0;
  std::int32_t chosenPhrase = 0;

  // The key last read: its character, and its scan code when the character is 0.
  std::uint8_t lastKey = 0;
  std::uint8_t lastExtended = 0;
};

}  // namespace mottario::app

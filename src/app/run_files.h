// The phrase files of a run as it gathered them, and how they were named.
#pragma once

#include <optional>
#include <string>

#include "app/collection_summary.h"
#include "app/phrase_collection.h"

namespace mottario::app {

// The run's messages follow how its files were named.
struct RunFiles {
  Collection collection;
  // One phrase file named alone: the messages are about that file, and a draw opens it once.
  bool single = false;
  // One folder named alone, as typed: the messages are about it.
  std::optional<std::string> folder;
  // Where the collection's summary is kept, for a draw or a listing of several files.
  std::optional<SummaryPlace> summary;
};

}  // namespace mottario::app

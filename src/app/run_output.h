// What a run writes besides its messages: the saying drawn (with the name of its file where
// asked) and the listing of its files.
#pragma once

#include <string_view>
#include <vector>

#include "app/opened_file.h"
#include "app/phrase_collection.h"
#include "app/saying_kind.h"
#include "phrases/phrase_display.h"
#include "platform/console.h"
#include "platform/services.h"

namespace mottario::app {

// The line that names the file a saying comes from, then a "%" line, in the author colour.
void ShowFileName(platform::Console& console, std::string_view name,
                  const phrases::Colours& colours);

// Shows the saying drawn, its file's name first when showFile asks for it, and writes it out;
// false when the output is gone.
bool ShowDrawn(platform::Services& host, const DrawnSaying& drawn, const phrases::Colours& colours,
               bool showFile, std::string_view shownName);

// Each file's percent of the runs over a cycle, as the draw gives them: its share's percent
// (of the shares that hold sayings) split among the share's files by their sayings. 0 for a
// file without sayings.
std::vector<double> DrawShares(const Collection& collection, const std::vector<FileCount>& counts);

// The files with their counts, one line each: each file's percent of the runs (DrawShares),
// its sayings, those not shown in this cycle, and its name as typed; the headings in the
// user's language.
void ListFiles(platform::Console& console, platform::Messages& messages,
               const Collection& collection, const std::vector<FileCount>& counts);

}  // namespace mottario::app

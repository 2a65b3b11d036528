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

// The files with their counts, one line each, and the share of each where shares are given.
void ListFiles(platform::Console& console, platform::Messages& messages,
               const Collection& collection, const std::vector<FileCount>& counts,
               bool sharesGiven);

}  // namespace mottario::app

// The draw: the run's files fitted and counted, a share, a file and a saying chosen, the saying
// shown and marked. A single named file is a collection of one.
#pragma once

#include "app/run_files.h"
#include "app/run_status.h"
#include "cmdline/command_line.h"
#include "phrases/phrase_display.h"
#include "platform/services.h"

namespace mottario::app {

// Shows one saying not shown before and marks it: once a day the day's saying where --daily
// asks for it, else a share drawn by its percent and a file of it by its number of sayings not
// yet shown, so that the draw is even over every unshown saying of the share. When every saying
// of the share (of the kind asked for) has been shown, a new cycle of it begins.
RunStatus RunDraw(platform::Services& host, const cmdline::Options& options, const RunFiles& files,
                  const phrases::Colours& colours);

// The listing of -f: each file that opens with its share, its sayings and how many of them are
// left in this cycle. Counts files again where their tables do not fit them; marks nothing.
// Ends with kExitOutputGone when the listing could not be written out.
RunStatus RunListing(platform::Services& host, const cmdline::Options& options,
                     const RunFiles& files);

}  // namespace mottario::app

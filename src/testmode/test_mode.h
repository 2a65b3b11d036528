// The test mode: the report on a phrase file and the phrase browser.
#pragma once

#include <cstdint>

#include "app/run_context.h"

namespace mottario::testmode {

using app::RunContext;

void RunTestMode(RunContext& ctx);
// singular when count is exactly 1, plural otherwise.
char PluralEnding(std::int32_t count, char singular, char plural);

}  // namespace mottario::testmode

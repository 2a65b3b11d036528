// The marks of the phrases shown, and the random choice of one not shown yet.
#pragma once

#include <cstdint>

#include "app/run_context.h"

namespace mottario::usage {

using app::RunContext;

// r is a 0-based phrase number.
int IsUsed(const RunContext& ctx, std::int32_t r);
void MarkUsed(RunContext& ctx, std::int32_t r);
std::int32_t CountUsed(const RunContext& ctx);
bool AllUsed(const RunContext& ctx);
// The 1-based number of a phrase not marked before, now marked.
std::int32_t PickUnusedPhrase(RunContext& ctx);

}  // namespace mottario::usage

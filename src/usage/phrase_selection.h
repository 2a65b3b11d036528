// The marks of the phrases shown, and the random choice of one not shown yet.
#pragma once

#include <cstdint>

#include "platform/random.h"
#include "usage/usage_table.h"

namespace mottario::usage {

// r is a 0-based phrase number. A number outside the bit set has no mark: IsUsed gives 0 and
// MarkUsed changes nothing.
int IsUsed(const UsageTable& table, std::int32_t r);
void MarkUsed(UsageTable& table, std::int32_t r);
// Takes back the mark of a phrase drawn but not shown.
void UnmarkUsed(UsageTable& table, std::int32_t r);
// Takes back the mark of a phrase as a new cycle of some phrases begins (those of one kind):
// the save then writes the table as it stands, without the marks on disk, which are of the
// cycle that ended, merged in.
void UnmarkForNewCycle(UsageTable& table, std::int32_t r);
// Set bits in the UsedBytes bytes in use, all eight bits of each.
std::int32_t CountUsed(const UsageTable& table);
// Phrases of the count not marked, up to the 524,280 the bit set holds; 0 for a count of 0.
std::int32_t CountUnused(const UsageTable& table);
// True when phrases 1 to phraseCount are all marked (always for a count of 0). Above 524,280
// phrases only the first 524,280, those the bit set holds, are looked at.
bool AllUsed(const UsageTable& table);
// The 1-based number of a phrase not marked before, now marked. The draw is spread evenly over
// every phrase of the count, up to the 524,280 the bit set holds; of a larger count only the
// first 524,280 phrases are ever chosen. After 64 draws that all hit marked phrases, one draw
// among the unmarked ones alone decides, so the pick always ends and stays even. With no
// phrase to choose (a count of 0, or every phrase marked) it gives 0 and marks nothing.
std::int32_t PickUnusedPhrase(UsageTable& table, platform::Random& random);

}  // namespace mottario::usage

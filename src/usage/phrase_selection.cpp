#include "usage/phrase_selection.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <span>

#include "usage/usage_file.h"
#include "usage/usage_table.h"

namespace mottario::usage {
namespace {

// Draws of the rejection loop before the pick turns to counting: with at least one phrase in
// 16 unmarked it almost never gets here, and one draw over the unmarked phrases ends it.
constexpr int kMaxRejectedDraws = 64;

std::span<const std::uint8_t> InUse(const UsageTable& table) {
  const auto bits = table.usedBits.Bytes();
  return bits.first(std::min<std::size_t>(UsedBytes(table), bits.size()));
}

// Phrases the selection can tell apart: phraseCount, within what the bit set holds.
std::int32_t SelectablePhrases(const UsageTable& table) {
  const std::int64_t held = static_cast<std::int64_t>(table.usedBits.Size()) * 8;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(table.phraseCount, 0, held));
}

// Unmarked phrases among the first count, whose bytes lie in bits.
std::int32_t UnmarkedAmong(std::span<const std::uint8_t> bits, std::int32_t count) {
  std::int32_t unmarked = 0;
  for (std::int32_t byte = 0; byte * 8 < count; ++byte) {
    const int inByte = std::min(8, count - byte * 8);
    const unsigned mask = (1u << inByte) - 1u;
    unmarked += std::popcount(~static_cast<unsigned>(bits[static_cast<std::size_t>(byte)]) & mask);
  }
  return unmarked;
}

// The 0-based number of the k-th (from 0) unmarked phrase among the first count.
std::int32_t KthUnmarked(std::span<const std::uint8_t> bits, std::int32_t count, std::int32_t k) {
  for (std::int32_t byte = 0; byte * 8 < count; ++byte) {
    const int inByte = std::min(8, count - byte * 8);
    const unsigned free =
        ~static_cast<unsigned>(bits[static_cast<std::size_t>(byte)]) & ((1u << inByte) - 1u);
    const int here = std::popcount(free);
    if (k >= here) {
      k -= here;
      continue;
    }
    for (int bit = 0; bit < inByte; ++bit) {
      if ((free >> bit) & 1u) {
        if (k == 0)
          return byte * 8 + bit;
        --k;
      }
    }
  }
  return -1;
}

}  // namespace

int IsUsed(const UsageTable& table, std::int32_t r) {
  const auto bits = table.usedBits.Bytes();
  if (r < 0 || static_cast<std::size_t>(r / 8) >= bits.size())
    return 0;
  return (bits[static_cast<std::size_t>(r / 8)] >> (r % 8)) & 1;
}

void MarkUsed(UsageTable& table, std::int32_t r) {
  const auto bits = table.usedBits.Bytes();
  if (r < 0 || static_cast<std::size_t>(r / 8) >= bits.size())
    return;
  std::uint8_t& byte = bits[static_cast<std::size_t>(r / 8)];
  byte = static_cast<std::uint8_t>(byte | (1u << (r % 8)));
  if (table.ownMarkCount < table.ownMarks.size())
    table.ownMarks[table.ownMarkCount] = r;
  ++table.ownMarkCount;
}

void UnmarkUsed(UsageTable& table, std::int32_t r) {
  const auto bits = table.usedBits.Bytes();
  if (r < 0 || static_cast<std::size_t>(r / 8) >= bits.size())
    return;
  std::uint8_t& byte = bits[static_cast<std::size_t>(r / 8)];
  byte = static_cast<std::uint8_t>(byte & ~(1u << (r % 8)));
  // No longer one of the run's own marks, which the save would add back.
  if (table.ownMarkCount <= table.ownMarks.size()) {
    const auto own = std::span(table.ownMarks).first(table.ownMarkCount);
    const auto kept = std::remove(own.begin(), own.end(), r);
    table.ownMarkCount = static_cast<std::size_t>(kept - own.begin());
  }
}

void UnmarkForNewCycle(UsageTable& table, std::int32_t r) {
  const auto bits = table.usedBits.Bytes();
  if (r < 0 || static_cast<std::size_t>(r / 8) >= bits.size())
    return;
  std::uint8_t& byte = bits[static_cast<std::size_t>(r / 8)];
  byte = static_cast<std::uint8_t>(byte & ~(1u << (r % 8)));
  // Too many to tell: the table is written whole.
  table.ownMarkCount = table.ownMarks.size() + 1;
  table.clearedThisRun = true;
}

std::int32_t CountUsed(const UsageTable& table) {
  std::int32_t count = 0;
  for (const std::uint8_t byte : InUse(table))
    count += std::popcount(byte);
  return count;
}

std::int32_t CountUnused(const UsageTable& table) {
  const std::int32_t count = SelectablePhrases(table);
  return count <= 0 ? 0 : UnmarkedAmong(table.usedBits.Bytes(), count);
}

bool AllUsed(const UsageTable& table) {
  const auto bytes = InUse(table);
  const std::size_t k = bytes.size();
  std::size_t first = 0;
  while (first < k && bytes[first] == 255)
    ++first;
  if (first == k)
    return true;
  if (first + 1 < k)
    return false;
  // Only the last byte in use is not full: its phrases decide, the bits beyond them do not.
  const std::int32_t end =
      std::min<std::int32_t>(table.phraseCount, static_cast<std::int32_t>(k * 8));
  for (std::int32_t r = static_cast<std::int32_t>(8 * (k - 1)); r < end; ++r) {
    if (IsUsed(table, r) == 0)
      return false;
  }
  return true;
}

std::int32_t PickUnusedPhrase(UsageTable& table, platform::Random& random) {
  const std::int32_t count = SelectablePhrases(table);
  if (count <= 0)
    return 0;
  const auto bound = static_cast<std::uint32_t>(count);
  for (int draw = 0; draw < kMaxRejectedDraws; ++draw) {
    const auto r = static_cast<std::int32_t>(random.Below(bound) % bound);
    if (IsUsed(table, r) == 0) {
      MarkUsed(table, r);
      return r + 1;
    }
  }
  // Few phrases left unmarked: one draw among them alone, just as even.
  const auto bits = table.usedBits.Bytes();
  const std::int32_t unmarked = UnmarkedAmong(bits, count);
  if (unmarked == 0)
    return 0;
  const auto k = static_cast<std::int32_t>(random.Below(static_cast<std::uint32_t>(unmarked)) %
                                           static_cast<std::uint32_t>(unmarked));
  const std::int32_t r = KthUnmarked(bits, count, k);
  MarkUsed(table, r);
  return r + 1;
}

}  // namespace mottario::usage

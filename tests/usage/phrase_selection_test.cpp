/*
 * Checks how phrases are marked, counted and drawn at random on a usage table that keeps one bit
 * per phrase. Most tests run on a fixture whose bit set is already taken; they set phraseCount and
 * the bits by hand, call the operation, then compare the result and often the whole bit set. A
 * fake generator records the bound of its draws and can be given the values to answer. Marking and
 * testing take 0-based numbers while a pick returns a 1-based one, with 0 for no phrase, so mind
 * the offset of one throughout.
 */
#include "usage/phrase_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "platform_testing/fake_host.h"
#include "usage/usage_file.h"
#include "usage/usage_table.h"

namespace mottario::usage {
namespace {

constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();

// A usage table with its bit set taken, as after loading.
class Selection : public ::testing::Test {
 protected:
  // The tests count on the bit set being all zero here: several of them mark nothing first and
  // expect every phrase to be unused.
  Selection() { table.usedBits.Take(host.heap, kUsedBitsSize); }

  std::span<std::uint8_t> Bits() { return table.usedBits.Bytes(); }
  // Copies the bytes, so a snapshot stays as it was while the table changes and can be compared
  // later.
  std::vector<std::uint8_t> Snapshot() { return {Bits().begin(), Bits().end()}; }
  // The byte that holds the mark of the 1-based phrase n.
  std::uint8_t& ByteOf(std::int32_t n) { return Bits()[static_cast<std::size_t>((n - 1) / 8)]; }
  // Marks phrases 1 to count (0-based 0 to count - 1) but the 1-based numbers in keep.
  void MarkAllBut(std::int32_t count, const std::vector<std::int32_t>& keep) {
    for (std::int32_t r = 0; r < count; ++r)
      MarkUsed(table, r);
    // Clears after marking everything. For n = 10 this is byte 1 and mask 0xFD, so only bit 1 of
    // that byte goes.
    for (std::int32_t n : keep)
      ByteOf(n) &= static_cast<std::uint8_t>(~(1u << ((n - 1) % 8)));
  }

  // Must stay declared before the table: members are destroyed in reverse order, so the heap
  // outlives the table whose bit set came from it.
  mottario::testing::FakeHost host;
  UsageTable table;
};

struct ScanCase {
  const char* name;
  std::int32_t count;
  std::size_t fullBytes;            // leading bytes at 255
  std::vector<std::uint8_t> after;  // the bytes that follow them
  bool allUsed;
  // Set bits in all the bytes in use, including those of the last byte beyond the count, so it can
  // exceed count.
  std::int32_t countUsed;
};

class ScanRules : public Selection, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanRules, AllUsedAndCountUsed) {
  const ScanCase& c = GetParam();
  std::fill_n(Bits().begin(), c.fullBytes, std::uint8_t{255});
  // With all 65,535 bytes full the subspan is empty, so such a case must leave after empty too.
  std::copy(c.after.begin(), c.after.end(), Bits().subspan(c.fullBytes).begin());
  table.phraseCount = c.count;
  EXPECT_EQ(AllUsed(table), c.allUsed);
  EXPECT_EQ(CountUsed(table), c.countUsed);
}

// The two results treat the last byte differently. For count 9 with bytes 0xFF 0xA5, AllUsed looks
// only at bit 0 of the second byte and says true, while CountUsed adds all four of its set bits to
// give 12. Counts above 524,280 are judged by the bits that exist.
INSTANTIATE_TEST_SUITE_P(Usage, ScanRules,
                         ::testing::ValuesIn(std::vector<ScanCase>{
                             {"Count0", 0, 0, {}, true, 0},
                             {"Count0BitsBeyondIgnored", 0, 1, {}, true, 0},
                             {"NegativeCount", -8, 1, {}, true, 0},
                             {"Count1Marked", 1, 0, {0x01}, true, 1},
                             {"Count1Unmarked", 1, 0, {0xFE}, false, 7},
                             {"Count9Phrase9Set", 9, 1, {0x01}, true, 9},
                             {"Count9HighBitsWhatever", 9, 1, {0xA5}, true, 12},
                             {"Count9AllBits", 9, 2, {}, true, 16},
                             {"Count9Phrase9Clear", 9, 1, {0xFE}, false, 15},
                             {"Count9FirstByteNotFull", 9, 0, {0xFE, 0x01}, false, 8},
                             {"Count10", 10, 1, {0x03}, true, 10},
                             {"Count10Phrase10Clear", 10, 1, {0x01}, false, 9},
                             {"Count16Full", 16, 2, {}, true, 16},
                             {"Count16LastClear", 16, 1, {0x7F}, false, 15},
                             {"Count16FirstClear", 16, 0, {0x7F, 0xFF}, false, 15},
                             {"Count24MiddleNotFull", 24, 1, {0xFE, 0xFF}, false, 23},
                             {"Count524280Full", 524280, 65535, {}, true, 524280},
                             {"Count524280LastClear", 524280, 65534, {0x7F}, false, 524279},
                             {"Count524281OnlyTheBitSetCounts", 524281, 65535, {}, true, 524280},
                             {"CountMaxOnlyTheBitSetCounts", kMaxInt, 65535, {}, true, 524280},
                             {"CountMaxNotFull", kMaxInt, 65534, {0xFE}, false, 524279},
                         }),
                         [](const ::testing::TestParamInfo<ScanCase>& named) {
                           // GoogleTest needs these names unique and free of spaces and
                           // punctuation, so new cases must follow the same style.
                           return std::string(named.param.name);
                         });

// The bits of the last byte beyond the count belong to no phrase and are not counted.
TEST_F(Selection, CountUnusedCountsThePhrasesOfTheCountOnly) {
  table.phraseCount = 10;
  EXPECT_EQ(CountUnused(table), 10);
  Bits()[1] = 0xFC;  // phrases 11 to 16, beyond the count
  MarkUsed(table, 0);
  MarkUsed(table, 2);
  // Phrases 1 and 3 are gone from the ten. Taking CountUsed from the count would give 2 instead,
  // because it also counts the six bits set beyond phrase 10.
  EXPECT_EQ(CountUnused(table), 8);
  MarkAllBut(10, {});
  EXPECT_EQ(CountUnused(table), 0);
  table.phraseCount = 0;
  EXPECT_EQ(CountUnused(table), 0);
  table.phraseCount = -3;
  EXPECT_EQ(CountUnused(table), 0);
}

TEST_F(Selection, MarksOutsideTheBitSetAreIgnored) {
  const auto before = Snapshot();
  // Division truncates toward zero, so without a range test -1 would fall in byte 0, among real
  // phrases, and -8 in byte -1. The first two large values are the first and last bit of the byte
  // just past the end.
  for (const std::int32_t r : {-1, -8, std::numeric_limits<std::int32_t>::min(), kMaxMarkedPhrases,
                               kMaxMarkedPhrases + 7, kMaxInt}) {
    EXPECT_EQ(IsUsed(table, r), 0) << r;
    MarkUsed(table, r);
  }
  EXPECT_EQ(Snapshot(), before);
  MarkUsed(table, kMaxMarkedPhrases - 1);
  EXPECT_EQ(IsUsed(table, kMaxMarkedPhrases - 1), 1);
  // The last phrase is 524,279 counted from 0: byte 65,534, bit 7.
  EXPECT_EQ(Bits()[kUsedBitsSize - 1], 0x80);
}

TEST_F(Selection, UnmarkTakesBackOneMarkOnly) {
  table.phraseCount = 100;
  // 100 phrases need 13 bytes, the last one half used.
  for (std::size_t i = 0; i < 13; ++i)
    Bits()[i] = 0xFF;
  auto expected = Snapshot();
  UnmarkUsed(table, 42);
  // 42 is byte 5, bit 2, and 0xFF without 0x04 is 0xFB.
  expected[5] = 0xFB;
  EXPECT_EQ(Snapshot(), expected);
  // A second call must leave the bit clear; flipping it would set the mark again.
  UnmarkUsed(table, 42);
  EXPECT_EQ(Snapshot(), expected);
  for (const std::int32_t r : {-1, kMaxMarkedPhrases, kMaxInt})
    UnmarkUsed(table, r);
  EXPECT_EQ(Snapshot(), expected);
}

TEST(SelectionWithoutBits, EveryOperationIsSafeBeforeLoading) {
  mottario::testing::FakeHost host;
  UsageTable table;
  table.phraseCount = 100;
  MarkUsed(table, 5);
  UnmarkUsed(table, 5);
  EXPECT_EQ(IsUsed(table, 5), 0);
  EXPECT_EQ(CountUsed(table), 0);
  // With no bits there is nothing unmarked to find, so the answer is true even though phraseCount
  // is 100, and the pick below gives 0.
  EXPECT_TRUE(AllUsed(table));
  EXPECT_EQ(PickUnusedPhrase(table, host.random), 0);
}

TEST_F(Selection, CountOfOneAlwaysDrawsPhraseOne) {
  table.phraseCount = 1;
  host.random.values = {5};
  EXPECT_EQ(PickUnusedPhrase(table, host.random), 1);
  EXPECT_EQ(IsUsed(table, 0), 1);
  // One entry means one draw, and its bound is the phrase count.
  EXPECT_EQ(host.random.bounds, std::vector<std::uint32_t>{1});
  EXPECT_TRUE(AllUsed(table));
}

TEST_F(Selection, PickChangesOnlyTheBitOfThePhrase) {
  table.phraseCount = 100;
  // A mixed pattern, so that picks land beside both set and clear bits. Together with the next
  // step it leaves 51 of the 100 phrases unmarked, enough for the 20 rounds.
  for (std::size_t i = 0; i < 13; ++i)
    Bits()[i] = static_cast<std::uint8_t>(0x5A ^ (i * 37));
  // Phrase 100 is bit 3 of byte 12; the four bits above it belong to no phrase.
  Bits()[12] &= 0x0F;
  Bits()[200] = 0x81;  // beyond the count: left alone
  for (int round = 0; round < 20; ++round) {
    const auto before = Snapshot();
    const std::int32_t n = PickUnusedPhrase(table, host.random);
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 100);
    auto expected = before;
    const auto at = static_cast<std::size_t>((n - 1) / 8);
    EXPECT_EQ((expected[at] >> ((n - 1) % 8)) & 1, 0) << "phrase " << n << " was marked";
    expected[at] |= static_cast<std::uint8_t>(1u << ((n - 1) % 8));
    EXPECT_EQ(Snapshot(), expected);
  }
}

TEST_F(Selection, RejectedDrawsAreDrawnAgain) {
  table.phraseCount = 10;
  MarkUsed(table, 2);
  MarkUsed(table, 6);
  // Draws are 0-based: 2 and 6 are marked and refused, 2 is refused again, and 4 gives phrase 5.
  host.random.values = {2, 6, 2, 4};
  EXPECT_EQ(PickUnusedPhrase(table, host.random), 5);
  // The parentheses matter: this is four entries of 10, one for each draw, where braces would make
  // the two entries 4 and 10.
  EXPECT_EQ(host.random.bounds, (std::vector<std::uint32_t>(4, 10)));
}

TEST_F(Selection, OneUnmarkedAmongManyIsTheOnePicked) {
  for (const std::int32_t count : {3, 1000, 65535, 100000}) {
    // Gives phrases 2, 666, 43690 and 66666. With one free phrase in so many, random draws alone
    // would seldom find it.
    const std::int32_t left = count * 2 / 3;
    std::fill(Bits().begin(), Bits().end(), std::uint8_t{0});
    table.phraseCount = count;
    MarkAllBut(count, {left});
    ASSERT_FALSE(AllUsed(table));
    EXPECT_EQ(PickUnusedPhrase(table, host.random), left) << "count " << count;
    EXPECT_TRUE(AllUsed(table));
  }
}

// A generator that always answers 0 cannot keep the pick looping.
class StuckRandom : public platform::Random {
 public:
  std::uint32_t Below(std::uint32_t) override {
    ++draws;
    return 0;
  }
  int draws = 0;
};

TEST(SelectionStuckGenerator, PickEndsAndIsUnmarked) {
  mottario::testing::FakeHost host;
  StuckRandom stuck;
  UsageTable table;
  table.usedBits.Take(host.heap, kUsedBitsSize);
  table.phraseCount = 40;
  for (std::int32_t r = 0; r < 40; ++r)
    MarkUsed(table, r);
  table.usedBits.Bytes()[2] &= static_cast<std::uint8_t>(~0x30u);  // phrases 21 and 22 free
  // A draw of 0 points at phrase 1, which is marked, so redrawing can't succeed. The pick has to
  // stop trying and take the first unmarked phrase.
  EXPECT_EQ(PickUnusedPhrase(table, stuck), 21);
  EXPECT_EQ(PickUnusedPhrase(table, stuck), 22);
  // Limits the draws of both picks together.
  EXPECT_LE(stuck.draws, 200);
  // Every phrase marked (the run clears them first): nothing to give, nothing changed.
  const int draws = stuck.draws;
  EXPECT_EQ(PickUnusedPhrase(table, stuck), 0);
  // A full table is only found out after drawing, so callers test AllUsed before they pick.
  EXPECT_GT(stuck.draws, draws);
  EXPECT_EQ(CountUsed(table), 40);
}

TEST_F(Selection, NoPhrasesGiveZeroAndDrawNothing) {
  for (const std::int32_t count : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
    table.phraseCount = count;
    EXPECT_EQ(PickUnusedPhrase(table, host.random), 0);
  }
  // The generator must not be asked at all, since no number lies below a bound of 0.
  EXPECT_TRUE(host.random.bounds.empty());
  EXPECT_EQ(std::count(Bits().begin(), Bits().end(), 0), static_cast<long>(kUsedBitsSize));
}

// With a seeded generator every unmarked phrase comes up, about equally often, and no marked
// one does: through the rejection draws (half marked) and through the count of the few left.
TEST_F(Selection, DrawsAreSpreadOverTheUnmarkedPhrases) {
  const struct {
    const char* name;
    std::int32_t count;
    std::vector<std::int32_t> unmarked;
  } cases[] = {
      {"half", 20, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19}},
      {"few", 4096, {1, 700, 701, 2048, 3000, 4090, 4095, 4096}},
  };
  for (const auto& c : cases) {
    std::fill(Bits().begin(), Bits().end(), std::uint8_t{0});
    table.phraseCount = c.count;
    MarkAllBut(c.count, c.unmarked);
    // Makes 1,000 the expected number of picks for each unmarked phrase. The limits of 850 and
    // 1,150 lie about five standard deviations away.
    const int rounds = 1000 * static_cast<int>(c.unmarked.size());
    std::map<std::int32_t, int> seen;
    for (int i = 0; i < rounds; ++i) {
      const std::int32_t n = PickUnusedPhrase(table, host.random);
      ++seen[n];
      // Takes the mark back, so every round draws from the same set of unmarked phrases.
      ByteOf(n) &= static_cast<std::uint8_t>(~(1u << ((n - 1) % 8)));
    }
    // As many different results as unmarked phrases, each of them seen below, leaves no room for a
    // marked phrase or a 0.
    ASSERT_EQ(seen.size(), c.unmarked.size()) << c.name;
    for (std::int32_t n : c.unmarked) {
      EXPECT_GT(seen[n], 850) << c.name << " phrase " << n;
      EXPECT_LT(seen[n], 1150) << c.name << " phrase " << n;
    }
  }
}

TEST_F(Selection, CountsAbove65535DrawOverTheWholeCount) {
  for (const std::int32_t count : {65536, 100000}) {
    std::fill(Bits().begin(), Bits().end(), std::uint8_t{0});
    table.phraseCount = count;
    // The seeded draws of the previous count were recorded too and would spoil the comparison
    // below.
    host.random.bounds.clear();
    host.random.values = {static_cast<std::uint32_t>(count - 1)};
    EXPECT_EQ(PickUnusedPhrase(table, host.random), count);
    EXPECT_EQ(IsUsed(table, count - 1), 1);
    EXPECT_EQ(host.random.bounds, std::vector<std::uint32_t>{static_cast<std::uint32_t>(count)});

    // Seeded draws reach the top phrase too (expected after count draws).
    ByteOf(count) = 0;
    bool top = false;
    // The limit ends the loop if the top phrase never comes. At count 100,000, even draws would
    // miss it a million times running with a chance of about 1 in 22,000.
    for (int i = 0; i < 1'000'000 && !top; ++i) {
      const std::int32_t n = PickUnusedPhrase(table, host.random);
      ASSERT_GE(n, 1);
      ASSERT_LE(n, count);
      top = n == count;
      // Clearing the whole byte is enough, as the phrase just picked holds the only mark.
      ByteOf(n) = 0;
    }
    EXPECT_TRUE(top) << "count " << count;
  }
}

// Above what the bit set holds, only its first 524,280 phrases take part.
TEST_F(Selection, CountsAboveTheBitSetDrawAmongItsPhrases) {
  table.phraseCount = 1'000'000;
  for (int i = 0; i < 500; ++i) {
    const std::int32_t n = PickUnusedPhrase(table, host.random);
    ASSERT_GE(n, 1);
    ASSERT_LE(n, kMaxMarkedPhrases);
  }
  EXPECT_TRUE(std::all_of(host.random.bounds.begin(), host.random.bounds.end(),
                          [](std::uint32_t b) { return b == kMaxMarkedPhrases; }));

  // Also covers the marks left by the 500 picks, leaving just the last phrase free.
  MarkAllBut(kMaxMarkedPhrases, {kMaxMarkedPhrases});
  EXPECT_FALSE(AllUsed(table));
  EXPECT_EQ(PickUnusedPhrase(table, host.random), kMaxMarkedPhrases);
  EXPECT_TRUE(AllUsed(table));
  EXPECT_EQ(CountUsed(table), kMaxMarkedPhrases);
  // A million phrases would need 125,000 bytes; the result stops at the size of the bit set.
  EXPECT_EQ(UsedBytes(table), kUsedBitsSize);
}

}  // namespace
}  // namespace mottario::usage

#include <algorithm>
#include <array>
#include <cstddef>
#include <set>

#include <gtest/gtest.h>

#include "platform/heap.h"
#include "platform/host.h"
#include "platform/random.h"

namespace mottario::platform {
namespace {

TEST(Heap, BlocksComeOutOfTheBudget) {
  Heap heap(100);
  HeapBlock first;
  ASSERT_TRUE(first.Take(heap, 60));
  EXPECT_EQ(heap.LargestFreeBlock(), 40u);
  HeapBlock second;
  EXPECT_FALSE(second.Take(heap, 41));
  EXPECT_FALSE(second.Held());
  EXPECT_TRUE(second.Take(heap, 40));
  EXPECT_EQ(heap.LargestFreeBlock(), 0u);
  for (std::uint8_t b : second.Bytes())
    EXPECT_EQ(b, 0);
  {
    HeapBlock moved = std::move(first);
    EXPECT_FALSE(first.Held());
    EXPECT_EQ(heap.Used(), 100u);
  }
  EXPECT_EQ(heap.LargestFreeBlock(), 60u);  // released when it went out of scope
  second.Release();
  EXPECT_EQ(heap.Used(), 0u);
}

// Small blocks come from the C++ heap, large ones from mapped memory; every block comes
// zeroed, also where the memory was written and given back before.
TEST(Heap, BlocksOfEverySizeComeZeroedAgainAfterUse) {
  Heap heap(1u << 20);
  for (const std::size_t size : {1u, 4095u, 16383u, 16384u, 65500u, 65535u, 200000u}) {
    SCOPED_TRACE(size);
    for (int round = 0; round < 3; ++round) {
      HeapBlock block;
      ASSERT_TRUE(block.Take(heap, size));
      ASSERT_EQ(block.Size(), size);
      const auto bytes = block.Bytes();
      EXPECT_EQ(std::count(bytes.begin(), bytes.end(), std::uint8_t{0}),
                static_cast<std::ptrdiff_t>(size));
      std::fill(bytes.begin(), bytes.end(), std::uint8_t{0xA5});
      EXPECT_EQ(heap.Used(), size);
    }
    EXPECT_EQ(heap.Used(), 0u);
  }
}

// Large blocks held at the same time never share a byte, whether they are cut from the
// memory already mapped or mapped on their own, and one taken while others are held, after
// some were given back, comes zeroed.
TEST(Heap, LargeBlocksHeldTogetherAreApartAndZeroed) {
  Heap heap(std::size_t{4} << 20);
  constexpr std::array<std::size_t, 6> kSizes = {65500, 64000, 65535, 16384, 300000, 70000};
  std::array<HeapBlock, kSizes.size()> blocks;
  const auto fill = [](HeapBlock& block, std::size_t i) {
    const auto bytes = block.Bytes();
    std::fill(bytes.begin(), bytes.end(), static_cast<std::uint8_t>(i + 1));
  };
  const auto expectAll = [](const HeapBlock& block, std::uint8_t value) {
    const auto bytes = block.Bytes();
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), value),
              static_cast<std::ptrdiff_t>(bytes.size()));
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    for (std::size_t i = 0; i < kSizes.size(); ++i) {
      if (round > 0 && i % 2 == 1)
        continue;  // odd blocks still held from the round before
      ASSERT_TRUE(blocks[i].Take(heap, kSizes[i]));
      expectAll(blocks[i], 0);
      fill(blocks[i], i);
    }
    for (std::size_t i = 0; i < kSizes.size(); ++i)
      expectAll(blocks[i], static_cast<std::uint8_t>(i + 1));
    for (std::size_t i = 0; i < kSizes.size(); i += 2)
      blocks[i].Release();
  }
  for (auto& block : blocks)
    block.Release();
  EXPECT_EQ(heap.Used(), 0u);
  HeapBlock again;
  ASSERT_TRUE(again.Take(heap, 200000));
  expectAll(again, 0);
}

// A block taken again where one was written and given back while another is held (as a
// compressed file's buffer is, next to the usage table's bits) comes zeroed, whatever its size.
TEST(Heap, ABlockTakenWhereOneWasGivenBackComesZeroed) {
  Heap heap(std::size_t{1} << 20);
  HeapBlock held;
  ASSERT_TRUE(held.Take(heap, 65535));
  for (const std::size_t size : {64000u, 16384u, 65536u, 100000u, 20000u, 150000u}) {
    SCOPED_TRACE(size);
    HeapBlock block;
    ASSERT_TRUE(block.Take(heap, size));
    const auto bytes = block.Bytes();
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), std::uint8_t{0}),
              static_cast<std::ptrdiff_t>(size));
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0x5A});
  }
  const auto heldBytes = held.Bytes();
  EXPECT_EQ(std::count(heldBytes.begin(), heldBytes.end(), std::uint8_t{0}),
            static_cast<std::ptrdiff_t>(heldBytes.size()));
  EXPECT_EQ(heap.Used(), 65535u);
}

TEST(Heap, TheProgramsBudgetHoldsAllItEverAsksFor) {
  Heap heap(kHostHeapBudget);
  HeapBlock text, compressed, usage;
  EXPECT_TRUE(text.Take(heap, 65500));
  EXPECT_TRUE(compressed.Take(heap, 64000));
  EXPECT_TRUE(usage.Take(heap, 65535));
  EXPECT_GT(heap.LargestFreeBlock(), std::size_t{64} << 20);
}

TEST(Random, BoundsOfZeroAndOneGiveZero) {
  SeededRandom random(7);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(random.Below(1), 0u);
    EXPECT_EQ(random.Below(0), 0u);
  }
}

TEST(Random, DrawsAreSpreadEvenlyBelowTheBound) {
  SeededRandom random(2024);
  std::array<int, 10> counts{};
  constexpr int kDraws = 100000;
  for (int i = 0; i < kDraws; ++i) {
    const std::uint32_t v = random.Below(10);
    ASSERT_LT(v, 10u);
    ++counts[v];
  }
  // About 95 draws of spread for each count: 1000 is more than ten times that.
  for (int count : counts)
    EXPECT_NEAR(count, kDraws / 10, 1000);

  std::set<std::uint32_t> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::uint32_t v = random.Below(65535);
    ASSERT_LT(v, 65535u);
    seen.insert(v);
  }
  EXPECT_GT(seen.size(), 1900u);
  EXPECT_GT(*seen.rbegin(), 60000u);
  EXPECT_LT(*seen.begin(), 5000u);
}

TEST(Random, SeedsOfTwoStartsDiffer) {
  const std::uint64_t first = StartUpSeed();
  const std::uint64_t second = StartUpSeed();
  EXPECT_NE(first, second);
  SeededRandom a(first), b(second);
  int same = 0;
  for (int i = 0; i < 20; ++i)
    same += a.Below(1000) == b.Below(1000) ? 1 : 0;
  EXPECT_LT(same, 5);
}

}  // namespace
}  // namespace mottario::platform

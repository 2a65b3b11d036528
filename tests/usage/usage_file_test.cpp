#include "usage/usage_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform_testing/forwarding_files.h"
#include "usage/phrase_selection.h"
#include "usage/usage_table.h"
#include "usage_test_support.h"

namespace mottario::usage {
namespace {

using test::UsageBytes;
using test::UsageRun;

bool AllBitsClear(const UsageTable& table) {
  const auto bits = table.usedBits.Bytes();
  return std::all_of(bits.begin(), bits.end(), [](std::uint8_t b) { return b == 0; });
}

// The file descriptors this process holds open.
std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(std::distance(
      std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{}));
}

TEST(UsageFile, NoUsageFileGivesAnEmptyStaleTable) {
  UsageRun run;
  run.table.phraseCount = 77;
  run.table.fileSize = 5;
  run.table.fileStamp = 9;
  run.Load();
  EXPECT_EQ(run.table.usedBits.Size(), kUsedBitsSize);
  EXPECT_EQ(run.table.phraseCount, 0);
  EXPECT_EQ(run.table.fileSize, 0);
  EXPECT_EQ(run.table.fileStamp, 0u);
  EXPECT_TRUE(AllBitsClear(run.table));
  EXPECT_FALSE(run.host.files.ErrorPending());
  EXPECT_TRUE(run.Stale());
}

TEST(UsageFile, UsedBytesRoundsUpAndStaysInsideTheBitSet) {
  const struct {
    std::int32_t count;
    std::uint16_t bytes;
  } cases[] = {{0, 0},          {1, 1},
               {8, 1},          {9, 2},
               {16, 2},         {17, 3},
               {65535, 8192},   {65536, 8192},
               {524279, 65535}, {524280, 65535},
               {524281, 65535}, {std::numeric_limits<std::int32_t>::max(), 65535},
               {-1, 0},         {std::numeric_limits<std::int32_t>::min(), 0}};
  UsageRun run;
  for (const auto& c : cases) {
    run.table.phraseCount = c.count;
    EXPECT_EQ(UsedBytes(run.table), c.bytes) << "count " << c.count;
  }
}

// The saved file, byte for byte, for counts whose bit bytes end differently.
TEST(UsageFile, SaveWritesHeaderAndTheBytesInUse) {
  const struct {
    std::int32_t count;
    std::vector<std::int32_t> marked;  // 1-based
    std::string bits;                  // expected bit bytes
  } cases[] = {
      {10, {1, 10, 17}, std::string("\x01\x02", 2)},  // 17 lies beyond the count: dropped
      {8, {8}, std::string("\x80", 1)},
      {0, {3}, std::string()},
  };
  for (const auto& c : cases) {
    UsageRun run;
    run.Load();
    run.table.phraseCount = c.count;
    run.TakeStamp();
    for (std::int32_t n : c.marked)
      MarkUsed(run.table, n - 1);
    run.Save();

    const std::string expected = UsageBytes(c.count, run.PhraseSize(), run.StampOf("FRASI.MOT"),
                                            static_cast<std::uint32_t>(c.bits.size()), c.bits);
    EXPECT_EQ(run.dir.Read("FRASI.USO"), expected) << "count " << c.count;
    EXPECT_EQ(run.dir.Read("FRASI.USO").size(), 16 + c.bits.size());
    EXPECT_EQ(run.table.fileSize, run.PhraseSize());
    EXPECT_EQ(run.table.fileStamp, run.StampOf("FRASI.MOT"));
    EXPECT_NE(run.table.fileStamp, 0u);
  }
}

TEST(UsageFile, SavedTableLoadsBackAndMatches) {
  UsageRun run;
  run.Load();
  run.table.phraseCount = 2;
  run.TakeStamp();
  MarkUsed(run.table, 1);
  run.Save();
  run.Release();
  EXPECT_FALSE(run.table.usedBits.Held());

  UsageTable next;
  ASSERT_TRUE(LoadUsageTable(next, run.host.files, run.host.heap, run.Names()));
  EXPECT_EQ(next.phraseCount, 2);
  EXPECT_EQ(IsUsed(next, 0), 0);
  EXPECT_EQ(IsUsed(next, 1), 1);
  EXPECT_FALSE(UsageTableStale(next, TakePhraseFileStamp(run.host.files, run.phrasePath)));
  ReleaseUsageTable(next, run.host.files);
}

// A count made without its whole index is saved with its marks but without the phrase file's
// size and date, so that the next run counts again; the next load makes a whole save again.
TEST(UsageFile, CountWithoutItsIndexIsSavedStale) {
  UsageRun run;
  run.Load();
  run.table.phraseCount = 2;
  run.TakeStamp();
  run.table.stampWithheld = true;
  MarkUsed(run.table, 1);
  run.Save();
  run.Release();
  EXPECT_EQ(run.dir.Read("FRASI.USO"), UsageBytes(2, 0, 0, 1, "\x02"));

  run.Load();
  EXPECT_FALSE(run.table.stampWithheld);
  EXPECT_TRUE(run.Stale());
  EXPECT_EQ(IsUsed(run.table, 1), 1);
  run.TakeStamp();
  run.Save();
  run.Load();
  EXPECT_FALSE(run.Stale());
}

// The saved file carries the phrase file's date and time, for either kind of phrase file.
TEST(UsageFile, SavedFileCarriesThePhraseFileStamp) {
  for (const bool compressed : {false, true}) {
    UsageRun run(compressed);
    const std::uint32_t phraseStamp = run.StampOf(run.phraseName);
    ASSERT_NE(phraseStamp, 0u);
    const std::size_t open = OpenDescriptors();
    const PhraseFileStamp taken = TakePhraseFileStamp(run.host.files, run.phrasePath);
    EXPECT_EQ(taken.stamp, phraseStamp);
    EXPECT_EQ(taken.size, run.PhraseSize());
    EXPECT_EQ(OpenDescriptors(), open) << "phrase file left open";

    run.Load();
    run.table.phraseCount = 2;
    run.TakeStamp();
    run.Save();
    EXPECT_EQ(run.StampOf("FRASI.USO"), phraseStamp) << (compressed ? "CMP" : "MOT");
  }
}

TEST(UsageFile, MatchingStampNeedsACountTheBitSetMarks) {
  const struct {
    std::int32_t count;
    bool stale;
  } cases[] = {{0, true},
               {-1, true},
               {std::numeric_limits<std::int32_t>::min(), true},
               {1, false},
               {2, false},
               // More than the bit set marks: no run wrote it.
               {kMaxMarkedPhrases, false},
               {kMaxMarkedPhrases + 1, true},
               {std::numeric_limits<std::int32_t>::max(), true}};
  for (const auto& c : cases) {
    UsageRun run;
    run.WriteMatching(c.count, 1, std::string(1, '\0'));
    run.Load();
    EXPECT_EQ(run.table.phraseCount, c.count);
    EXPECT_EQ(run.Stale(), c.stale) << "count " << c.count;
  }
}

TEST(UsageFile, StoredSizeOrStampThatDiffersIsStale) {
  UsageRun run;
  const std::uint32_t stamp = run.StampOf("FRASI.MOT");
  const std::int32_t size = run.PhraseSize();
  const struct {
    const char* name;
    std::int32_t size;
    std::uint32_t stamp;
  } cases[] = {{"size", size + 1, stamp}, {"older", size, stamp - 1}, {"newer", size, stamp + 1}};
  for (const auto& c : cases) {
    run.dir.Write("FRASI.USO", UsageBytes(2, c.size, c.stamp, 1, std::string(1, '\0')));
    run.Load();
    EXPECT_TRUE(run.Stale()) << c.name;
  }
}

TEST(UsageFile, TouchedPhraseFileIsStaleAndTheMarksSurvive) {
  UsageRun run;
  run.Load();
  run.table.phraseCount = 2;
  MarkUsed(run.table, 1);
  run.Save();

  test::SetModified(run.phrasePath, test::kPhraseTime - 86400);
  run.Load();
  EXPECT_TRUE(run.Stale());
  EXPECT_EQ(IsUsed(run.table, 1), 1);

  // What the run does with a stale table: count again, take the new stamp, keep the bits.
  run.TakeStamp();
  run.Save();
  run.Load();
  EXPECT_FALSE(run.Stale());
  EXPECT_EQ(IsUsed(run.table, 1), 1);
  EXPECT_EQ(run.StampOf("FRASI.USO"), run.StampOf("FRASI.MOT"));
}

// The save writes the size and the date and time the count was made for: a phrase file
// changed while the run lasted is found stale by the next run, with the marks kept.
TEST(UsageFile, PhraseFileChangedWhileTheRunLastsIsFoundStaleByTheNext) {
  UsageRun run;
  run.WriteMatching(2, 1, "\x01");
  const std::int32_t countedSize = run.PhraseSize();
  const std::uint32_t countedStamp = run.StampOf("FRASI.MOT");
  run.Load();
  ASSERT_FALSE(run.Stale());
  MarkUsed(run.table, 1);

  run.dir.Write("FRASI.MOT", "Zero (Z)\r\nUno (A)\r\nDue (B)\r\n");
  test::SetModified(run.phrasePath, test::kPhraseTime + 3600);
  run.Save();
  EXPECT_EQ(run.dir.Read("FRASI.USO"), UsageBytes(2, countedSize, countedStamp, 1, "\x03"));

  run.Load();
  EXPECT_TRUE(run.Stale());
  EXPECT_EQ(IsUsed(run.table, 0), 1);
  EXPECT_EQ(IsUsed(run.table, 1), 1);
}

// Whether another opening of the phrase file could take the lock now.
bool LockFree(UsageRun& run) {
  auto& files = run.host.files;
  const auto other = files.Open(run.phrasePath, platform::OpenMode::Read);
  const bool free = files.Lock(other, true, 0);
  files.Close(other);
  files.FetchError();
  return free;
}

// Given the reader's opening of the phrase file, the lock is taken through a second handle of
// it: no new opening, and it holds after the reader has closed its handle, until the save.
TEST(UsageFile, LockTakenThroughTheReadersOpeningHoldsUntilTheSave) {
  UsageRun run;
  auto& files = run.host.files;
  const auto reader = files.Open(run.phrasePath, platform::OpenMode::Read);
  ASSERT_NE(reader, platform::Files::kNoHandle);
  UsageFiles names = run.Names();
  names.phraseHandle = reader;
  ASSERT_TRUE(LoadUsageTable(run.table, files, run.host.heap, names));
  EXPECT_NE(run.table.lockHandle, platform::Files::kNoHandle);
  EXPECT_NE(run.table.lockHandle, reader);
  EXPECT_FALSE(LockFree(run));
  // One opening: the two handles share its position.
  ASSERT_EQ(files.Seek(reader, 5, platform::SeekFrom::Start), 5);
  EXPECT_EQ(files.Seek(run.table.lockHandle, 0, platform::SeekFrom::Current), 5);
  files.Close(reader);
  EXPECT_FALSE(LockFree(run)) << "the reader's close let the lock go";
  // The stamp, taken through the lock's handle, is the file's.
  const PhraseFileStamp throughLock = TakePhraseFileStamp(run.table, files, run.phrasePath);
  const PhraseFileStamp byName = TakePhraseFileStamp(files, run.phrasePath);
  EXPECT_EQ(throughLock.size, run.PhraseSize());
  EXPECT_EQ(throughLock.size, byName.size);
  EXPECT_EQ(throughLock.stamp, byName.stamp);
  SaveUsageTable(run.table, files, names);
  EXPECT_TRUE(LockFree(run));
  run.Release();
  EXPECT_FALSE(files.ErrorPending());
}

// A normal run of the phrase file as the program makes it, on a table of its own: load, a new
// cycle when every phrase is marked, one phrase drawn and marked, save.
void NormalRun(UsageRun& run) {
  UsageTable table;
  ASSERT_TRUE(LoadUsageTable(table, run.host.files, run.host.heap, run.Names()));
  ASSERT_FALSE(UsageTableStale(table, TakePhraseFileStamp(run.host.files, run.phrasePath)));
  if (AllUsed(table))
    ClearUsedBits(table);
  ASSERT_GT(PickUnusedPhrase(table, run.host.random), 0);
  SaveUsageTable(table, run.host.files, run.Names());
  ReleaseUsageTable(table, run.host.files);
}

// A test-mode session writes its table early and lets go of the lock; normal runs take their
// turns meanwhile. Its save at the end leaves the usage file exactly as they left it: when
// they ended the cycle and began another, none of the old cycle's marks comes back, whether
// the session found the table in step or counted it again before its early write.
TEST(UsageFile, SaveAfterTheLockWasLetGoLeavesTheMarksOfOtherRuns) {
  constexpr std::int32_t kCount = 16;
  const struct {
    const char* what;
    bool staleOnDisk;  // the session counts the phrases again before it writes early
    int runsMeanwhile;
    std::int32_t marksAfter;
  } cases[] = {
      {"the cycle goes on", false, 3, 8},
      {"a new cycle begun", false, kCount - 5 + 2, 2},
      {"a new cycle begun after a count", true, kCount - 5 + 2, 2},
      {"exactly one cycle ended", false, kCount - 5, kCount},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UsageRun run;
    // Phrases 1 to 5 shown.
    const std::string shown("\x1F\x00", 2);
    run.WriteMatching(kCount, 2, shown);
    if (c.staleOnDisk)
      test::SetModified(run.phrasePath, test::kPhraseTime + 3600);
    run.Load();
    ASSERT_EQ(run.Stale(), c.staleOnDisk);
    if (c.staleOnDisk) {
      run.table.phraseCount = kCount;
      run.TakeStamp();
    }
    run.ReleaseLock();
    ASSERT_EQ(run.dir.Read("FRASI.USO"),
              UsageBytes(kCount, run.PhraseSize(), run.StampOf("FRASI.MOT"), 2, shown));

    for (int i = 0; i < c.runsMeanwhile; ++i)
      NormalRun(run);
    const std::string afterThem = run.dir.Read("FRASI.USO");
    run.Save();
    EXPECT_EQ(run.dir.Read("FRASI.USO"), afterThem);
    run.Release();

    run.Load();
    EXPECT_FALSE(run.Stale());
    EXPECT_EQ(CountUsed(run.table), c.marksAfter);
    run.Release();
    EXPECT_FALSE(run.host.files.ErrorPending());
  }
}

// A save that changes bytes of one 512-byte block only (a normal run's one new mark) writes
// them where they are; any other save puts a new file in place of the old one. Either way the
// file ends up with exactly the bytes of the table and the phrase file's date and time.
TEST(UsageFile, SaveChangesOneBlockInPlaceAndReplacesTheFileOtherwise) {
  constexpr std::int32_t kCount = 8000;  // 1,000 bytes of marks: two blocks of the file
  const struct {
    const char* what;
    std::string bitsOnDisk;
    bool newCycle;                   // the marks cleared after loading
    std::vector<std::int32_t> mark;  // 0-based phrases marked after loading
    bool inPlace;
  } cases[] = {
      {"one new mark", std::string(1000, '\x11'), false, {4000}, true},
      {"two new marks in one block", std::string(1000, '\0'), false, {8, 8 * 400}, true},
      {"new marks in two blocks", std::string(1000, '\0'), false, {8 * 10, 8 * 600}, false},
      {"nothing new", std::string(1000, '\x22'), false, {}, true},
      {"a new cycle", std::string(1000, '\xFF'), true, {3}, false},
      {"a shorter file on disk", std::string(999, '\0'), false, {1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UsageRun run;
    run.WriteMatching(kCount, 1000, c.bitsOnDisk);
    const auto inode = [&] {
      struct stat st {};
      return stat(run.dir.File("FRASI.USO").c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const ino_t before = inode();
    run.Load();
    run.Stale();  // as a run does: fetches the short read of the shorter file
    if (c.newCycle)
      ClearUsedBits(run.table);
    for (const std::int32_t n : c.mark)
      MarkUsed(run.table, n);
    const auto loaded = run.table.usedBits.Bytes().first(1000);
    const std::string bits(loaded.begin(), loaded.end());
    run.Save();

    EXPECT_EQ(run.dir.Read("FRASI.USO"),
              UsageBytes(kCount, run.PhraseSize(), run.StampOf("FRASI.MOT"), 1000, bits));
    EXPECT_EQ(run.StampOf("FRASI.USO"), run.StampOf("FRASI.MOT"));
    EXPECT_EQ(inode() == before, c.inPlace);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(run.dir.Path()),
                            std::filesystem::directory_iterator{}),
              2)
        << "nothing left beside the phrase and usage files";
    EXPECT_FALSE(run.host.files.ErrorPending());
  }
}

// File services that refuse the first locks asked for, as to a run that waits for its turn
// in vain while another run keeps it.
class TurnRefusedFiles : public testing::ForwardingFiles {
 public:
  TurnRefusedFiles(platform::Files& inner, int refusals)
      : ForwardingFiles(inner), refusals_(refusals) {}
  bool Lock(Handle handle, bool exclusive, int timeoutMs) override {
    if (refusals_ > 0) {
      --refusals_;
      RecordError(platform::fileerror::kLockViolation);
      return false;
    }
    return ForwardingFiles::Lock(handle, exclusive, timeoutMs);
  }
  Handle CreateReplacement(std::string_view name) override {
    return Mirror(inner_.CreateReplacement(name));
  }
  bool CommitReplacement(Handle handle, std::string_view name) override {
    return Mirror(inner_.CommitReplacement(handle, name));
  }

 private:
  int refusals_;
};

// A run writes the usage file only in its turn. One that went on without it takes it at its
// save when it can, and then adds its mark to the file in place, as a run that had the turn
// all along does; one that never gets it writes nothing and says its mark is left unsaved
// (a run without a mark of its own has nothing to say). The early write of a test-mode
// session is made so too, and its save at the end writes nothing more.
TEST(UsageFile, SaveIsMadeOnlyInTheRunsTurn) {
  constexpr int kNever = 1000;
  const struct {
    const char* what;
    int refusals;  // locks refused: the load's, then the save's
    bool marks;    // the run marks phrase 2
    bool saved;    // what the save returns
    const char* bitsAfter;
  } cases[] = {
      {"the turn from the load on", 0, true, true, "\x03"},
      {"the turn taken at the save", 1, true, true, "\x03"},
      {"no turn", kNever, true, false, "\x01"},
      {"no turn, no mark", kNever, false, true, "\x01"},
  };
  for (const bool early : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(early ? "written early" : "saved at the end");
      UsageRun run;
      run.WriteMatching(2, 1, std::string(1, '\x01'));
      const auto inode = [&] {
        struct stat st {};
        return stat(run.usagePath.c_str(), &st) == 0 ? st.st_ino : 0;
      };
      const ino_t before = inode();
      TurnRefusedFiles files(run.host.files, c.refusals);
      ASSERT_TRUE(LoadUsageTable(run.table, files, run.host.heap, run.Names()));
      EXPECT_EQ(run.table.lockHandle != platform::Files::kNoHandle, c.refusals == 0);
      ASSERT_FALSE(
          UsageTableStale(run.table, TakePhraseFileStamp(run.table, files, run.phrasePath)));
      if (c.marks)
        MarkUsed(run.table, 1);
      if (early) {
        ReleaseUsageLock(run.table, files, run.Names());
        EXPECT_TRUE(LockFree(run));
      }
      EXPECT_EQ(SaveUsageTable(run.table, files, run.Names()), early || c.saved);
      EXPECT_TRUE(LockFree(run));
      ReleaseUsageTable(run.table, files);
      EXPECT_EQ(run.dir.Read("FRASI.USO"),
                UsageBytes(2, run.PhraseSize(), run.StampOf("FRASI.MOT"), 1, c.bitsAfter));
      EXPECT_EQ(inode(), before) << "changed in place or not at all";
      std::set<std::string> entries;
      for (const auto& entry : std::filesystem::directory_iterator(run.dir.Path()))
        entries.insert(entry.path().filename().string());
      EXPECT_EQ(entries, (std::set<std::string>{"FRASI.MOT", "FRASI.USO"}));
      EXPECT_FALSE(files.ErrorPending());
    }
}

// A first run (no usage file yet) that goes on without its turn and takes it at its save
// writes its table when there is still none; when a run that had the turn wrote one
// meanwhile, it adds its mark to that one.
TEST(UsageFile, FirstRunWithoutTheTurnWritesOnlyWhereNoOtherRunDid) {
  for (const bool othersSaved : {false, true}) {
    SCOPED_TRACE(othersSaved ? "another run saved meanwhile" : "no usage file meanwhile");
    UsageRun run;
    TurnRefusedFiles files(run.host.files, 1);
    ASSERT_TRUE(LoadUsageTable(run.table, files, run.host.heap, run.Names()));
    ASSERT_EQ(run.table.lockHandle, platform::Files::kNoHandle);
    ASSERT_TRUE(UsageTableStale(run.table, TakePhraseFileStamp(run.table, files, run.phrasePath)));
    files.FetchError();  // as the run does once it has looked for the usage file
    // Counted: two phrases.
    run.table.phraseCount = 2;
    run.TakeStamp();
    MarkUsed(run.table, 0);
    if (othersSaved)
      run.WriteMatching(2, 1, "\x02");
    EXPECT_TRUE(SaveUsageTable(run.table, files, run.Names()));
    ReleaseUsageTable(run.table, files);
    EXPECT_EQ(run.dir.Read("FRASI.USO"), UsageBytes(2, run.PhraseSize(), run.StampOf("FRASI.MOT"),
                                                    1, othersSaved ? "\x03" : "\x01"));
  }
}

TEST(UsageFile, FileCutShortInItsBitsIsStaleAndKeepsWhatWasRead) {
  UsageRun run;
  run.WriteMatching(20, 3, std::string("\xFF\x0F", 2));  // announces 3 bytes, holds 2
  run.Load();
  EXPECT_EQ(run.table.phraseCount, 20);
  const auto bits = run.table.usedBits.Bytes();
  EXPECT_EQ(bits[0], 0xFF);
  EXPECT_EQ(bits[1], 0x0F);
  EXPECT_EQ(bits[2], 0x00);
  EXPECT_TRUE(run.Stale());
  EXPECT_FALSE(run.host.files.ErrorPending()) << "the size test fetches the short read";
}

TEST(UsageFile, FileCutShortInItsHeaderIsStale) {
  UsageRun run;
  const std::string whole = UsageBytes(2, run.PhraseSize(), run.StampOf("FRASI.MOT"), 1, "\x01");
  for (std::size_t length = 0; length < 16; ++length) {
    run.dir.Write("FRASI.USO", whole.substr(0, length));
    run.Load();
    EXPECT_TRUE(run.Stale()) << "length " << length;
    EXPECT_TRUE(AllBitsClear(run.table));
  }
}

TEST(UsageFile, OnlyTheLowHalfOfByteCountCounts) {
  UsageRun run;
  // Three more bytes follow the two announced by the low half; they must not be read.
  run.WriteMatching(10, 0x00050002, std::string("\x01\x02\xFF\xFF\xFF", 5));
  run.Load();
  const auto bits = run.table.usedBits.Bytes();
  EXPECT_EQ(bits[0], 0x01);
  EXPECT_EQ(bits[1], 0x02);
  EXPECT_EQ(bits[2], 0x00);
  EXPECT_FALSE(run.Stale());
}

// Short of the bit set and its margin, the load takes nothing (the run then ends with its
// message); with just enough it takes the bit set and gives it all back.
TEST(UsageFile, TooLittleMemoryTakesNothing) {
  {
    UsageRun run(false, kUsedBitsSize + 9);
    run.WriteMatching(2, 1, "\x01");
    const std::size_t open = OpenDescriptors();
    EXPECT_FALSE(LoadUsageTable(run.table, run.host.files, run.host.heap, run.Names()));
    EXPECT_FALSE(run.table.usedBits.Held());
    EXPECT_EQ(run.host.heap.Used(), 0u);
    EXPECT_EQ(run.table.lockHandle, platform::Files::kNoHandle) << "no lock taken";
    EXPECT_EQ(OpenDescriptors(), open);
    EXPECT_EQ(run.table.phraseCount, 0) << "the usage file is not read";
    EXPECT_FALSE(run.host.files.ErrorPending());
    EXPECT_TRUE(mottario::testing::ScreenRows(run.host.console).empty());
  }
  {
    UsageRun run(false, kUsedBitsSize + 10);
    EXPECT_TRUE(LoadUsageTable(run.table, run.host.files, run.host.heap, run.Names()));
    EXPECT_TRUE(run.table.usedBits.Held());
    EXPECT_TRUE(mottario::testing::ScreenRows(run.host.console).empty());
    run.Release();
    EXPECT_EQ(run.host.heap.Used(), 0u);
  }
}

TEST(UsageFile, ReadOnlyUsageFileLoadsEmptyAndIsNotReplaced) {
  UsageRun run;
  run.WriteMatching(2, 1, "\x03");
  const std::string before = run.dir.Read("FRASI.USO");
  std::filesystem::permissions(run.dir.File("FRASI.USO"), std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::group_read |
                                                              std::filesystem::perms::others_read);
  run.Load();
  EXPECT_EQ(run.table.phraseCount, 0);
  EXPECT_TRUE(AllBitsClear(run.table));
  EXPECT_TRUE(run.Stale());

  run.table.phraseCount = 2;
  MarkUsed(run.table, 0);
  run.Save();
  EXPECT_EQ(run.dir.Read("FRASI.USO"), before);
}

TEST(UsageFile, SaveIntoAMissingDirectoryIsSilent) {
  UsageRun run;
  run.usagePath = run.dir.File("NOWHERE/FRASI.USO");
  run.Load();
  run.table.phraseCount = 2;
  run.Save();
  EXPECT_FALSE(std::filesystem::exists(run.dir.File("NOWHERE")));
  EXPECT_TRUE(mottario::testing::ScreenRows(run.host.console).empty());
}

TEST(UsageFile, PhraseFileSizeIsZeroWhenItCannotBeTaken) {
  UsageRun run;
  auto& files = run.host.files;
  const auto sizeOf = [&](const std::string& name) {
    return TakePhraseFileStamp(files, name).size;
  };
  EXPECT_EQ(sizeOf(run.phrasePath), run.PhraseSize());
  EXPECT_FALSE(files.ErrorPending());
  EXPECT_EQ(sizeOf(run.dir.File("MISSING.MOT")), 0);
  EXPECT_EQ(files.FetchError(), platform::fileerror::kFileNotFound);
  EXPECT_EQ(sizeOf(run.dir.Path().string()), 0) << "a directory is no file";
  files.FetchError();
  files.RecordError(platform::fileerror::kReadFault);
  EXPECT_EQ(sizeOf(run.phrasePath), 0);
  EXPECT_FALSE(files.ErrorPending());
}

TEST(UsageFile, MissingPhraseFileHasNoStamp) {
  for (const bool compressed : {false, true}) {
    UsageRun run(compressed);
    std::filesystem::remove(run.phrasePath);
    const PhraseFileStamp taken = TakePhraseFileStamp(run.host.files, run.phrasePath);
    EXPECT_EQ(taken.size, 0);
    EXPECT_EQ(taken.stamp, 0u);
    // The failed opening for the date and time leaves its error, as any failed open does.
    EXPECT_EQ(run.host.files.FetchError(), platform::fileerror::kFileNotFound);
  }
}

// An error pending before (a usage file cut short) makes the size 0, so that the table is
// found stale; the error is cleared and the date and time are still taken.
TEST(UsageFile, ErrorPendingBeforeMakesTheSizeZero) {
  for (const bool compressed : {false, true}) {
    UsageRun run(compressed);
    run.host.files.RecordError(platform::fileerror::kReadFault);
    const PhraseFileStamp taken = TakePhraseFileStamp(run.host.files, run.phrasePath);
    EXPECT_EQ(taken.size, 0);
    EXPECT_EQ(taken.stamp, run.StampOf(run.phraseName));
    EXPECT_FALSE(run.host.files.ErrorPending());
  }
}

TEST(UsageFile, SizeBeyondTheSignedFieldIsItsLargestValue) {
  UsageRun run;
  std::error_code ec;
  std::filesystem::resize_file(run.phrasePath, (std::uintmax_t{1} << 32) + 5, ec);
  if (ec)
    GTEST_SKIP() << "no large sparse file here: " << ec.message();
  EXPECT_EQ(TakePhraseFileStamp(run.host.files, run.phrasePath).size,
            std::numeric_limits<std::int32_t>::max());
}

// Usage files of any bytes: whatever they announce, loading, testing, picking and saving stay
// inside the bit set, and the file written back is always 16 + UsedBytes bytes.
TEST(UsageFile, UsageFilesOfAnyBytesAreHandledSafely) {
  std::mt19937 gen(20240611);
  const std::int32_t counts[] = {0,
                                 1,
                                 -1,
                                 9,
                                 65535,
                                 65536,
                                 524279,
                                 524280,
                                 524281,
                                 std::numeric_limits<std::int32_t>::max(),
                                 std::numeric_limits<std::int32_t>::min()};
  const std::uint32_t byteCounts[] = {0, 1, 2, 8192, 65534, 65535, 65536, 0xFFFFFFFFu, 0x8000FFFFu};
  UsageRun run;
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    const std::size_t length = round % 3 == 0 ? gen() % 24 : gen() % (16 + 70000);
    for (std::size_t i = 0; i < length; ++i)
      bytes.push_back(static_cast<char>(gen()));
    if (round % 2 == 0 && bytes.size() >= 16) {
      // A header the phrase file matches, so the table counts as valid.
      const std::int32_t count = counts[gen() % std::size(counts)];
      const std::uint32_t byteCount = byteCounts[gen() % std::size(byteCounts)];
      bytes.replace(0, 16,
                    UsageBytes(count, run.PhraseSize(), run.StampOf("FRASI.MOT"), byteCount, ""));
    }
    run.dir.Write("FRASI.USO", bytes);

    run.Load();
    run.Stale();
    const std::uint16_t used = UsedBytes(run.table);
    EXPECT_LE(CountUsed(run.table), used * 8);
    if (!AllUsed(run.table)) {
      const std::int32_t limit = std::min(run.table.phraseCount, kMaxMarkedPhrases);
      const std::int32_t n = PickUnusedPhrase(run.table, run.host.random);
      ASSERT_GE(n, 1);
      ASSERT_LE(n, limit);
    }
    run.Save();
    EXPECT_EQ(run.dir.Read("FRASI.USO").size(), 16u + used) << "round " << round;
    run.host.files.FetchError();
  }
  run.Release();
}

}  // namespace
// The usage file changed between this run's load and its save: the run loaded without the
// turn and took it at its save while others saved their marks meanwhile, or (the same save
// for a run that held the turn all along) another program wrote the file. The save keeps their
// marks and adds its own, in the same cycle and across a new cycle that both began; a file full
// of the cycle it ended is not taken. A file that describes the phrase file otherwise is left
// as it is, and the run's mark is reported unsaved: writing the table would lose theirs.
TEST(UsageFile, SaveMergesItsMarkWithWhatOthersSavedSinceItsLoad) {
  struct Case {
    const char* what;
    std::string loaded;  // the bits this run loaded (10 phrases: 2 bytes)
    bool newCycle;       // this run found every phrase marked and began a new cycle
    std::string theirs;  // what the others saved meanwhile
    bool sameStamp;      // their file describes the phrase file as this run's table does
    std::string after;   // the bits on disk after this run's save of its mark of phrase 4
  };
  const Case cases[] = {
      {"same cycle", std::string("\x01\x00", 2), false, std::string("\x03\x00", 2), true,
       std::string("\x0B\x00", 2)},
      {"their new cycle", std::string("\xF7\x03", 2), false, std::string("\x20\x00", 2), true,
       std::string("\x28\x00", 2)},
      {"both began a new cycle", std::string("\xFF\x03", 2), true, std::string("\x40\x00", 2), true,
       std::string("\x48\x00", 2)},
      {"nobody else began it", std::string("\xFF\x03", 2), true, std::string("\xFF\x03", 2), true,
       std::string("\x08\x00", 2)},
      {"their file of another stamp", std::string("\x01\x00", 2), false, std::string("\x03\x00", 2),
       false, std::string("\x03\x00", 2)},
  };
  // Their file written over the one this run loaded, or put in its place as a new file; this
  // run's turn from its load on, or from its save.
  for (const bool lateTurn : {false, true})
    for (const bool putInPlace : {false, true})
      for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(putInPlace ? "a new file put in place" : "written over");
        SCOPED_TRACE(lateTurn ? "the turn taken at the save" : "the turn from the load on");
        UsageRun run;
        run.dir.Write(run.phraseName,
                      "Uno (A)\r\nDue (B)\r\nTre (C)\r\nQuattro (D)\r\n"
                      "Cinque (E)\r\nSei (F)\r\nSette (G)\r\nOtto (H)\r\n"
                      "Nove (I)\r\nDieci (J)\r\n");
        run.WriteMatching(10, 2, c.loaded);
        TurnRefusedFiles files(run.host.files, lateTurn ? 1 : 0);
        ASSERT_TRUE(LoadUsageTable(run.table, files, run.host.heap, run.Names()));
        ASSERT_FALSE(
            UsageTableStale(run.table, TakePhraseFileStamp(run.table, files, run.phrasePath)));
        if (c.newCycle)
          ClearUsedBits(run.table);
        MarkUsed(run.table, 3);  // phrase 4, shown by this run
        const std::uint32_t stamp = run.StampOf("FRASI.MOT") + (c.sameStamp ? 0 : 1);
        const std::string theirs = UsageBytes(10, run.PhraseSize(), stamp, 2, c.theirs);
        if (putInPlace) {
          run.dir.Write("NUOVO.USO", theirs);
          std::filesystem::rename(run.dir.File("NUOVO.USO"), run.dir.File("FRASI.USO"));
        } else {
          run.dir.Write("FRASI.USO", theirs);
        }
        EXPECT_EQ(SaveUsageTable(run.table, files, run.Names()), c.sameStamp);
        ReleaseUsageTable(run.table, files);
        EXPECT_EQ(run.dir.Read("FRASI.USO"), UsageBytes(10, run.PhraseSize(), stamp, 2, c.after));
      }
}

}  // namespace mottario::usage

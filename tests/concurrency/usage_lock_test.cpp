// The usage table's lock and the save of a table written early, against the fake host.
#include <gtest/gtest.h>

#include <string>

#include "concurrency/child_runs.h"
#include "usage/phrase_selection.h"
#include "usage/usage_file.h"
#include "usage/usage_test_support.h"

namespace mottario::usage {
namespace {

using test::UsageBytes;
using test::UsageRun;

bool LockFree(const UsageRun& run) {
  return mottario::testing::HeldLock(run.dir.File(run.phraseName)).Held();
}

TEST(UsageLock, HeldFromTheLoadToTheEndOfTheSave) {
  UsageRun run;
  run.WriteMatching(2, 1, "\x01");
  ASSERT_TRUE(LockFree(run));
  run.Load();
  EXPECT_FALSE(LockFree(run));
  EXPECT_FALSE(run.Stale());
  run.Save();
  EXPECT_TRUE(LockFree(run));
  run.Release();

  // A table released unsaved lets go of it too.
  run.Load();
  EXPECT_FALSE(LockFree(run));
  run.Release();
  EXPECT_TRUE(LockFree(run));
}

TEST(UsageLock, LeavesThePendingErrorAsItFoundIt) {
  // An error left by the reset's deletions still makes the table empty.
  UsageRun run;
  run.WriteMatching(2, 1, "\x01");
  run.host.files.RecordError(platform::fileerror::kFileNotFound);
  run.Load();
  EXPECT_EQ(run.table.phraseCount, 0);
  EXPECT_FALSE(run.host.files.ErrorPending());
  run.Release();

  // And with none pending, taking the lock leaves none.
  run.Load();
  EXPECT_EQ(run.table.phraseCount, 2);
  EXPECT_FALSE(run.host.files.ErrorPending());
  run.Release();
}

// A table written early and saved at the end leaves whatever the usage file holds by then,
// the same phrase file's marks or not, whole or not: another run saved it after the early
// write. A table saved without an early write is written as it stands.
TEST(UsageLock, SaveAfterAnEarlyWriteLeavesWhatOthersSaved) {
  struct Case {
    const char* what;
    bool earlyWrite;
    bool changeStamp;
    std::uint32_t byteCount;
    std::string bits;
  };
  const Case cases[] = {
      {"same phrase file", true, false, 1, "\x02"},
      {"another date and time", true, true, 1, "\x02"},
      {"cut short", true, false, 1, ""},
      {"byteCount of another count", true, false, 2, "\x02\x00"},
      {"no early write", false, false, 1, "\x02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UsageRun run;
    run.WriteMatching(2, 1, "\x01");
    run.Load();
    ASSERT_FALSE(run.Stale());
    if (c.earlyWrite) {
      run.ReleaseLock();
      EXPECT_TRUE(LockFree(run)) << "let go after the early write";
      EXPECT_EQ(run.dir.Read("FRASI.USO"),
                UsageBytes(2, run.PhraseSize(), run.StampOf("FRASI.MOT"), 1, "\x01"));
    }
    // What another run saved in the meantime.
    const std::uint32_t stamp = run.StampOf("FRASI.MOT") + (c.changeStamp ? 1 : 0);
    const std::string theirs = UsageBytes(2, run.PhraseSize(), stamp, c.byteCount, c.bits);
    run.dir.Write("FRASI.USO", theirs);
    run.Save();
    // A run that let go early leaves the file to the others; one that kept its turn adds the
    // marks it made (none here) to what is on disk when that describes the same phrase file.
    EXPECT_EQ(run.dir.Read("FRASI.USO"), theirs);
    EXPECT_TRUE(LockFree(run));
    EXPECT_EQ(mottario::testing::DirectoryEntries(run.dir.Path().string()),
              (std::set<std::string>{"FRASI.MOT", "FRASI.USO"}));
    run.Release();
  }
}

}  // namespace
}  // namespace mottario::usage

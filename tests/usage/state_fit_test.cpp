#include "usage/state_fit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "phrases/phrase_reader.h"
#include "usage/phrase_selection.h"
#include "usage/usage_test_support.h"

namespace mottario::usage::test {
namespace {

// Three sayings whose start lines lie at bytes 0, 9 and 18.
constexpr std::string_view kThree = "Uno (A)\r\nDue (B)\r\nTre (C)\r\n";

// An index file of these entries, as BuildPhraseIndex writes them.
std::string IndexBytes(const std::vector<std::uint32_t>& entries) {
  std::string bytes;
  for (const std::uint32_t entry : entries)
    bytes += LE32(entry);
  return bytes;
}

// A run's hold on FRASI.MOT (three sayings): its text source, its usage table, its index
// FRASI.USS.
struct HeldFile {
  HeldFile() {
    run.dir.Write(run.phraseName, kThree);
    SetModified(run.phrasePath, kPhraseTime);
    indexPath = run.dir.File("FRASI.USS");
  }

  PhraseFileState State() {
    return {source, run.phrasePath, run.usagePath, indexPath, run.table, printsPath};
  }
  // Opens the source and loads the table, as a run does before it fits them.
  void Open() {
    source = phrases::TextPhraseSource(run.host.files, run.host.heap, run.phrasePath);
    ASSERT_TRUE(phrases::OpenSourceFile(source, run.host.files));
    ASSERT_TRUE(LoadUsageTable(run.table, run.host.files, run.host.heap, UsageNamesOf(State())));
  }
  void Close(bool save) { ReleasePhraseFileState(State(), run.host.files, save); }
  // A first run's fitting, saved: the usage and index files then fit the phrase file.
  void FitAndSave() {
    Open();
    FitStateToFile(State(), run.host.files, FitFor::Reading);
    ASSERT_TRUE(CountedThisRun(run.table));
    Close(true);
  }
  // The text of the phrase the source reads next.
  std::string NextPhrase() {
    phrases::PhraseBuffer phrase;
    phrases::ReadPhrase(source, phrase);
    return phrases::ShownText(phrase);
  }

  UsageRun run;
  phrases::PhraseSource source;
  std::string indexPath;
  // None by default: the marks stay on their numbers, as without a state folder.
  std::string printsPath;
};

class StateFitTest : public ::testing::Test, protected HeldFile {};

TEST_F(StateFitTest, ATableWithoutAFileIsCountedAndItsIndexWritten) {
  Open();
  FitStateToFile(State(), run.host.files, FitFor::Reading);
  EXPECT_TRUE(CountedThisRun(run.table));
  EXPECT_EQ(run.table.phraseCount, 3);
  EXPECT_EQ(run.table.fileSize, static_cast<std::int32_t>(kThree.size()));
  EXPECT_EQ(run.table.fileStamp, run.StampOf(run.phraseName));
  EXPECT_FALSE(run.table.stampWithheld);
  EXPECT_EQ(run.dir.Read("FRASI.USS"), IndexBytes({0, 9, 18}));
  Close(false);
}

// What fits is kept as it is; what does not is counted again, the marks kept, for reading and
// for a count alike, except the index, which only a fitting for reading looks at.
TEST_F(StateFitTest, EachMisfitIsCountedAgainAndAFitIsLeftAlone) {
  struct Case {
    const char* name;
    // Done to the files after a first run's fitting and save.
    void (*spoil)(HeldFile&);
    bool countedForReading;
    bool countedForCounting;
    std::int32_t count;  // once counted again
  };
  const Case cases[] = {
      {"fits", [](HeldFile&) {}, false, false, 3},
      {"stale stamp", [](HeldFile& t) { SetModified(t.run.phrasePath, kPhraseTime + 3600); }, true,
       true, 3},
      {"another size",
       [](HeldFile& t) {
         t.run.dir.Write(t.run.phraseName, std::string(kThree) + "Quattro (D)\r\n");
         SetModified(t.run.phrasePath, kPhraseTime);
       },
       true, true, 4},
      {"wrong count",
       [](HeldFile& t) {
         t.run.WriteMatching(2, 1, std::string(1, '\x01'));
         t.run.dir.Write("FRASI.USS", IndexBytes({0, 9}));
       },
       true, false, 3},
      {"index cut short",
       [](HeldFile& t) {
         t.run.dir.Write("FRASI.USS", IndexBytes({0, 9}));
       },
       true, false, 3},
      {"last entry off its saying",
       [](HeldFile& t) {
         t.run.dir.Write("FRASI.USS", IndexBytes({0, 9, 20}));
       },
       true, false, 3},
  };
  for (const Case& c : cases) {
    for (const FitFor purpose : {FitFor::Reading, FitFor::Counting}) {
      SCOPED_TRACE(std::string(c.name) + (purpose == FitFor::Reading ? ", reading" : ", count"));
      HeldFile held;
      held.FitAndSave();
      // The first saying marked, then the files spoilt.
      held.Open();
      MarkUsed(held.run.table, 0);
      held.Close(true);
      c.spoil(held);
      held.Open();
      const std::int32_t countBefore = held.run.table.phraseCount;
      FitStateToFile(held.State(), held.run.host.files, purpose);
      const bool counted = purpose == FitFor::Reading ? c.countedForReading : c.countedForCounting;
      EXPECT_EQ(CountedThisRun(held.run.table), counted);
      EXPECT_EQ(held.run.table.phraseCount, counted ? c.count : countBefore);
      if (counted) {
        EXPECT_EQ(held.run.table.fileStamp, held.run.StampOf(held.run.phraseName));
      }
      EXPECT_EQ(IsUsed(held.run.table, 0), 1) << "the marks survive";
      held.Close(false);
    }
  }
}

// An entry off its saying, where the index holds together at its end: the fitting does not
// see it; the look for the saying does, counts again once, and then reaches it.
TEST_F(StateFitTest, AnEntryOffItsSayingIsRecountedOnceThenTheSayingStartsThere) {
  FitAndSave();
  run.dir.Write("FRASI.USS", IndexBytes({0, 5, 18}));
  Open();
  FitStateToFile(State(), run.host.files, FitFor::Reading);
  ASSERT_FALSE(CountedThisRun(run.table));
  EXPECT_EQ(GoToSaying(State(), run.host.files, 3), SayingPlace::StartsHere);
  EXPECT_EQ(NextPhrase(), "Tre (C)");
  EXPECT_EQ(GoToSaying(State(), run.host.files, 2), SayingPlace::Recounted);
  EXPECT_TRUE(CountedThisRun(run.table));
  EXPECT_EQ(run.dir.Read("FRASI.USS"), IndexBytes({0, 9, 18}));
  EXPECT_EQ(GoToSaying(State(), run.host.files, 2), SayingPlace::StartsHere);
  EXPECT_EQ(NextPhrase(), "Due (B)");
  Close(false);
}

// A saying the count does not have: counted again when the count was not this run's; after
// this run's count it is missing, and nothing is counted again.
TEST_F(StateFitTest, ASayingBeyondTheCountIsRecountedOnlyOnce) {
  FitAndSave();
  Open();
  FitStateToFile(State(), run.host.files, FitFor::Reading);
  ASSERT_FALSE(CountedThisRun(run.table));
  EXPECT_EQ(GoToSaying(State(), run.host.files, 4), SayingPlace::Recounted);
  EXPECT_EQ(run.table.phraseCount, 3);
  const std::string indexAfter = run.dir.Read("FRASI.USS");
  run.dir.Write("FRASI.USS", IndexBytes({0, 5, 18}));
  EXPECT_EQ(GoToSaying(State(), run.host.files, 2), SayingPlace::Missing);
  EXPECT_EQ(GoToSaying(State(), run.host.files, 4), SayingPlace::Missing);
  EXPECT_EQ(run.dir.Read("FRASI.USS"), IndexBytes({0, 5, 18})) << "not written again";
  EXPECT_EQ(indexAfter, IndexBytes({0, 9, 18}));
  Close(false);
}

// The release saves when asked and leaves nothing pending, whatever was pending before.
TEST_F(StateFitTest, TheReleaseLeavesNoErrorPending) {
  Open();
  FitStateToFile(State(), run.host.files, FitFor::Reading);
  run.host.files.RecordError(platform::fileerror::kReadFault);
  Close(true);
  EXPECT_FALSE(run.host.files.ErrorPending());
  EXPECT_EQ(run.dir.Read("FRASI.USO").size(), 17u);
}

}  // namespace
}  // namespace mottario::usage::test

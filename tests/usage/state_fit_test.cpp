#include "usage/state_fit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "phrases/phrase_reader.h"
#include "platform/byte_hash.h"
#include "usage/phrase_selection.h"
#include "usage/saying_prints.h"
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

// A held file whose prints are kept in a folder of their own, made by the first count.
struct FollowedFile : HeldFile {
  FollowedFile() { printsPath = run.dir.File("stato/frasi.ump"); }

  // The file's text replaced, its date put back: only the prints tell the change. Written as a
  // new file put in the old one's place, so that the change is told by the file's number too,
  // whatever the tick of the clock that dates a change of status (two writes within one tick
  // may leave it as it was).
  void Edit(std::string_view text) {
    run.dir.Write("nuovo", text);
    SetModified(run.dir.File("nuovo"), kPhraseTime);
    std::filesystem::rename(run.dir.File("nuovo"), run.phrasePath);
  }
  // A fitting that marks these sayings (from 0) and saves.
  void FitMarkAndSave(const std::vector<std::int32_t>& marks) {
    Open();
    FitStateToFile(State(), run.host.files, FitFor::Reading);
    for (const std::int32_t r : marks)
      MarkUsed(run.table, r);
    Close(true);
  }
  // The marked sayings (from 0) after the next fitting.
  std::vector<std::int32_t> MarksAfterFit() {
    Open();
    FitStateToFile(State(), run.host.files, FitFor::Reading);
    std::vector<std::int32_t> marks;
    for (std::int32_t r = 0; r < run.table.phraseCount; ++r) {
      if (IsUsed(run.table, r) != 0)
        marks.push_back(r);
    }
    Close(true);
    return marks;
  }
};

// The marks go with their sayings' prints: moved, duplicated (as many marked as were), removed
// (forgotten) or new (unmarked), whatever the size and the date say. A print is of the bytes
// from a saying's start line to the next one's: other line ends, or a note after a saying,
// make it new; notes before the first saying are not its own.
TEST(FollowedMarks, GoWithTheirSayings) {
  struct Case {
    const char* name;
    std::string_view before;
    std::vector<std::int32_t> marked;
    std::string_view after;
    std::vector<std::int32_t> expected;
  };
  const Case cases[] = {
      {"last to the top", kThree, {2}, "Tre (C)\r\nUno (A)\r\nDue (B)\r\n", {0}},
      {"one inserted before all",
       kThree,
       {0, 2},
       "Zero\r\nUno (A)\r\nDue (B)\r\nTre (C)\r\n",
       {1, 3}},
      {"one removed", kThree, {0, 2}, "Due (B)\r\nTre (C)\r\n", {1}},
      {"the marked one removed", kThree, {1}, "Uno (A)\r\nTre (C)\r\n", {}},
      {"changed at the same size", kThree, {0, 1, 2}, "Uno (A)\r\nDUE (B)\r\nTre (C)\r\n", {0, 2}},
      {"other line ends", kThree, {0, 1, 2}, "Tre (C)\nDue (B)\nUno (A)\n", {}},
      {"a note after a saying", kThree, {0, 2}, "Uno (A)\r\n; nota\r\nDue (B)\r\nTre (C)\r\n", {2}},
      {"a note and an empty line before the first",
       kThree,
       {0, 2},
       "; nota\r\n\r\nTre (C)\r\nUno (A)\r\nDue (B)\r\n",
       {0, 1}},
      {"the first one's notes gone",
       "; nota\r\n\r\nUno (A)\r\nDue (B)\r\n",
       {0},
       "Due (B)\r\nUno (A)\r\n",
       {1}},
      {"a Ctrl-Z after the last", kThree, {2}, "Tre (C)\r\n\x1A; dopo\r\nUno (A)\r\n", {0}},
      {"a duplicate, one of two marked", "A\r\nB\r\nA\r\n", {2}, "B\r\nA\r\nA\r\nA\r\n", {1}},
      {"a duplicate, both marked", "A\r\nB\r\nA\r\n", {0, 2}, "A\r\nC\r\nA\r\nA\r\n", {0, 2}},
      {"a continuation line makes two one", "Uno\r\nDue\r\n", {0, 1}, "Uno\r\n^Due\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FollowedFile held;
    held.Edit(c.before);
    held.FitMarkAndSave(c.marked);
    ASSERT_TRUE(held.run.dir.Exists("stato/frasi.ump"));
    held.Edit(c.after);
    EXPECT_EQ(held.MarksAfterFit(), c.expected);
    // The prints are those of the new text: a fitting without a change keeps the marks.
    EXPECT_EQ(held.MarksAfterFit(), c.expected);
  }
}

// Writes the header's hash of a prints file afresh over its first 80 bytes.
void SealHeader(std::string& prints) {
  const std::uint64_t hash = platform::HashBytes(std::string_view(prints).substr(0, 80), 0);
  for (std::size_t i = 0; i < 8; ++i)
    prints[80 + i] = static_cast<char>((hash >> (8 * i)) & 0xFF);
}

// A prints file that is not ours whole, or not of the table's count, is no guide: the marks of
// a changed file stay on their numbers, as without one; the count writes it afresh, and the
// next change is followed again.
TEST(FollowedMarks, ADamagedOrForeignPrintsFileKeepsTheMarksOnTheirNumbers) {
  struct Case {
    const char* name;
    void (*spoil)(std::string& prints);
  };
  const Case cases[] = {
      {"empty", [](std::string& prints) { prints.clear(); }},
      {"cut short in the header", [](std::string& prints) { prints.resize(40); }},
      {"cut short in the prints", [](std::string& prints) { prints.resize(prints.size() - 3); }},
      {"another magic", [](std::string& prints) { prints[0] = 'X'; }},
      // Another version with a header hash of its own: the version alone tells it.
      {"the version of prints of decoded sayings",
       [](std::string& prints) {
         prints[4] = 1;
         SealHeader(prints);
       }},
      {"a later version",
       [](std::string& prints) {
         prints[4] = 3;
         SealHeader(prints);
       }},
      {"a bit of the header flipped", [](std::string& prints) { prints[20] ^= 0x10; }},
      {"a bit of a print flipped", [](std::string& prints) { prints[90] ^= 0x01; }},
      {"another count",
       [](std::string& prints) {
         prints[56] = 2;
         prints.resize(prints.size() - 8);
       }},
      {"text", [](std::string& prints) { prints = "Uno (A)\nDue (B)\nTre (C)\n"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FollowedFile held;
    held.Edit(kThree);
    held.FitMarkAndSave({2});
    std::string prints = held.run.dir.Read("stato/frasi.ump");
    c.spoil(prints);
    held.run.dir.Write("stato/frasi.ump", prints);
    held.Edit("Zero\r\nUno (A)\r\nDue (B)\r\nTre (C)\r\n");
    EXPECT_EQ(held.MarksAfterFit(), (std::vector<std::int32_t>{2}));
    held.Edit("Tre (C)\r\nZero\r\nUno (A)\r\nDue (B)\r\n");
    EXPECT_EQ(held.MarksAfterFit(), (std::vector<std::int32_t>{3}));
  }
}

// A usage file of the phrase file's size and date without prints (one kept before they
// were): the first fitting counts again to make them, every mark kept on its number, and the
// next change is followed.
TEST(FollowedMarks, AUsageFileWithoutPrintsKeepsItsMarksAndGetsThem) {
  FollowedFile held;
  held.printsPath.clear();
  held.FitMarkAndSave({0, 2});
  held.printsPath = held.run.dir.File("stato/frasi.ump");
  held.Open();
  FitStateToFile(held.State(), held.run.host.files, FitFor::Reading);
  EXPECT_TRUE(CountedThisRun(held.run.table));
  EXPECT_EQ(IsUsed(held.run.table, 0), 1);
  EXPECT_EQ(IsUsed(held.run.table, 1), 0);
  EXPECT_EQ(IsUsed(held.run.table, 2), 1);
  held.Close(true);
  EXPECT_TRUE(held.run.dir.Exists("stato/frasi.ump"));
  held.Edit("Due (B)\r\nUno (A)\r\nTre (C)\r\n");
  EXPECT_EQ(held.MarksAfterFit(), (std::vector<std::int32_t>{1, 2}));
}

// A fitting of a file whose prints fit it changes nothing and writes nothing.
TEST(FollowedMarks, AFitWithItsPrintsIsNotCountedAgain) {
  FollowedFile held;
  held.FitMarkAndSave({1});
  const std::string prints = held.run.dir.Read("stato/frasi.ump");
  held.Open();
  FitStateToFile(held.State(), held.run.host.files, FitFor::Reading);
  EXPECT_FALSE(CountedThisRun(held.run.table));
  held.Close(true);
  EXPECT_EQ(held.run.dir.Read("stato/frasi.ump"), prints);
}

// The record tells another version of the phrase file by any one of its fields.
TEST(FollowedMarks, ARecordFitsOnlyTheVersionItWasMadeOf) {
  PrintsRecord record;
  record.phraseFile = {3, 77, 120, 1000, 5, 900, 7};
  EXPECT_TRUE(RecordFitsVersion(record, record.phraseFile));
  const auto with = [&](auto change) {
    platform::FileVersion other = record.phraseFile;
    change(other);
    return RecordFitsVersion(record, other);
  };
  EXPECT_FALSE(with([](platform::FileVersion& v) { v.device = 4; }));
  EXPECT_FALSE(with([](platform::FileVersion& v) { v.number = 78; }));
  EXPECT_FALSE(with([](platform::FileVersion& v) { v.size = 121; }));
  EXPECT_FALSE(with([](platform::FileVersion& v) { v.changedSeconds = 1001; }));
  EXPECT_FALSE(with([](platform::FileVersion& v) { v.changedNanoseconds = 6; }));
  EXPECT_FALSE(with([](platform::FileVersion& v) { v.modifiedSeconds = 901; }));
  EXPECT_FALSE(with([](platform::FileVersion& v) { v.modifiedNanoseconds = 8; }));
}

// The count keeps the encoding of the file's head, deciding it itself where it decoded no
// line (a head of ASCII alone reads as code page 437); a fitting of the same version of the
// file gives it to the source, and one of another version does not.
TEST(FollowedMarks, TheHeadsEncodingIsKeptForTheSameVersion) {
  struct Case {
    const char* name;
    std::string_view text;
    std::optional<phrases::TextEncoding> encoding;
  };
  const Case cases[] = {
      {"code page 437", "Citt\x85 (A)\r\nDue (B)\r\n", phrases::TextEncoding::Cp437},
      {"UTF-8", "Citt\xC3\xA0 (A)\r\nDue (B)\r\n", phrases::TextEncoding::Utf8},
      {"ASCII alone", "Uno (A)\r\nDue (B)\r\n", phrases::TextEncoding::Cp437},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FollowedFile held;
    held.Edit(c.text);
    held.FitMarkAndSave({});
    const std::optional<PrintsRecord> record =
        LoadPrintsRecord(held.run.host.files, held.printsPath);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->encoding, c.encoding);
    held.Open();
    FitStateToFile(held.State(), held.run.host.files, FitFor::Reading);
    EXPECT_FALSE(CountedThisRun(held.run.table));
    EXPECT_EQ(held.source.lines->DecidedEncoding(), c.encoding);
    held.Close(false);
    // Another version: nothing is taken from the record, and the count decides anew.
    held.Edit(std::string(c.text) + "Tre (C)\r\n");
    held.Open();
    FitStateToFile(held.State(), held.run.host.files, FitFor::Reading);
    EXPECT_TRUE(CountedThisRun(held.run.table));
    held.Close(true);
    EXPECT_EQ(LoadPrintsRecord(held.run.host.files, held.printsPath)->encoding, c.encoding);
  }
}

}  // namespace
}  // namespace mottario::usage::test

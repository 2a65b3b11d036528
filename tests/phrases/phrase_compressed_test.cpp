// The phrase reader and the index build over compressed phrase files.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "compressed/char_coder.h"
#include "phrases/phrase_index.h"
#include "phrases/phrase_reader.h"
#include "phrases_test_support.h"

namespace mottario::phrases {
namespace {

using test::Phrase;
using test::PhraseRun;
using test::ReadAllPhrases;
using test::Repeat;

struct CodedCase {
  const char* name;
  std::vector<std::string> lines;  // each coded with a carriage return after it
  std::vector<Phrase> phrases;
};

std::vector<CodedCase> CodedCases() {
  std::vector<std::string> longPhrase{"L1"};
  Phrase kept{"L1"};
  for (int i = 2; i <= 25; ++i) {
    const std::string line = std::string("L") + std::to_string(i);
    longPhrase.push_back("^" + line);
    kept.push_back(line);
  }
  longPhrase.push_back("Next (A)");
  return {
      {"NotesAndEmptiesFirst", {";note", "", "A (x)"}, {{"A (x)"}}},
      {"TwoStartLines", {"A", "B"}, {{"A"}, {"B"}}},
      {"ContinuationAfterNotes", {"A", ";n", "", "^b (x)"}, {{"A", "b (x)"}}},
      {"LeadingContinuation", {"^a", "B"}, {{"a"}, {"B"}}},
      {"CaretAlone", {"A", "^", "^b"}, {{"A", "", "b"}}},
      {"Line80", {Repeat('x', 80), "B"}, {{Repeat('x', 80)}, {"B"}}},
      {"Line255Whole", {Repeat('x', 255), "^c"}, {{Repeat('x', 255), "c"}}},
      // The coder reads at most 255 characters of a line.
      {"Line300CutTo255", {Repeat('y', 300), "B"}, {{Repeat('y', 255)}, {"B"}}},
      {"Phrase25Whole", longPhrase, {kept, {"Next (A)"}}},
      // Every byte of a line shows its code page 437 glyph, line ends and controls too.
      {"LineFeedIsACharacter", {"A\n^b"}, {{"A◙^b"}}},
      {"CtrlZIsACharacter",
       {"A\x1A"
        "B",
        "^c"},
       {{"A→B", "c"}}},
      {"NotesOnly", {";a", "", ";b"}, {{}}},
      {"EmptyText", {}, {}},
      {"LineOfSpaces", {"   ", "^b"}, {{"   ", "b"}}},
      {"OtherBytes", {"citt\x85 (Autore)", "perch\x8A"}, {{"città (Autore)"}, {"perchè"}}},
  };
}

class CodedTable : public ::testing::TestWithParam<std::tuple<CodedCase, int>> {};

TEST_P(CodedTable, ReadsThePhrases) {
  const auto& [c, method] = GetParam();
  PhraseRun run;
  run.UseCompressedLines(c.lines, static_cast<std::uint8_t>(method));
  EXPECT_EQ(ReadAllPhrases(run.source), c.phrases);
  EXPECT_EQ(run.source.lines->CodingMethod(), method);
  EXPECT_TRUE(run.source.lines->AtEnd());
}

// The count is of phrases with lines; the compressed index gets 8 bytes for each, and a text
// index beside (of a text file of the same name) is left as it was. Without phrases no index
// is written: the one there stays as it was.
TEST_P(CodedTable, CountsPhrasesAndLinesAndWritesItsOwnIndex) {
  const auto& [c, method] = GetParam();
  PhraseRun run;
  run.UseCompressedLines(c.lines, static_cast<std::uint8_t>(method));
  run.dir.Write("FRASI.USS", "old index");
  run.dir.Write("FRASI.UCS", "stale");
  const auto withLines = std::count_if(c.phrases.begin(), c.phrases.end(),
                                       [](const Phrase& phrase) { return !phrase.empty(); });
  EXPECT_EQ(BuildIndex(run.source, run.host.files, run.dir.File("FRASI.UCS")),
            static_cast<std::int32_t>(withLines));
  EXPECT_EQ(run.dir.Read("FRASI.USS"), "old index");
  if (withLines == 0) {
    EXPECT_EQ(run.dir.Read("FRASI.UCS"), "stale");
  } else {
    EXPECT_EQ(run.dir.Read("FRASI.UCS").size(), 8u * static_cast<std::size_t>(withLines));
  }
  EXPECT_EQ(CountLines(run.source), static_cast<std::int32_t>(c.lines.size()));
  EXPECT_TRUE(run.source.lookAhead.empty());
}

// Going to phrase n reads the phrases before it: the next one read is the nth.
TEST_P(CodedTable, PhraseNIsTheNthRead) {
  const auto& [c, method] = GetParam();
  PhraseRun run;
  run.UseCompressedLines(c.lines, static_cast<std::uint8_t>(method));
  PhraseBuffer buffer;
  for (std::size_t n = c.phrases.size(); n >= 1; --n) {
    GoToPhrase(run.source, run.host.files, run.indexName, static_cast<std::int32_t>(n));
    ReadPhrase(run.source, buffer);
    EXPECT_EQ(test::Lines(buffer), c.phrases[n - 1]) << n;
  }
  // Without an index file nothing is made: the phrases are read through.
  EXPECT_FALSE(run.dir.Exists("FRASI.USS"));
  EXPECT_FALSE(run.host.files.ErrorPending());
}

// Through the index each phrase is reached with one move, in any order, and is the one read in
// order; the index holds together with its own count only.
TEST_P(CodedTable, PhraseNThroughTheIndexIsTheNthRead) {
  const auto& [c, method] = GetParam();
  PhraseRun run;
  run.UseCompressedLines(c.lines, static_cast<std::uint8_t>(method));
  const std::string index = run.dir.File("FRASI.UCS");
  const std::int32_t count = BuildIndex(run.source, run.host.files, index);
  if (count == 0) {
    EXPECT_FALSE(IndexHoldsTogether(run.source, run.host.files, index, count));
    return;
  }
  EXPECT_TRUE(IndexHoldsTogether(run.source, run.host.files, index, count));
  EXPECT_FALSE(IndexHoldsTogether(run.source, run.host.files, index, count - 1));
  EXPECT_FALSE(IndexHoldsTogether(run.source, run.host.files, index, count + 1));
  PhraseBuffer buffer;
  for (std::int32_t n = count; n >= 1; --n) {
    EXPECT_TRUE(GoToPhrase(run.source, run.host.files, index, n)) << n;
    ReadPhrase(run.source, buffer);
    EXPECT_EQ(test::Lines(buffer), c.phrases[static_cast<std::size_t>(n) - 1]) << n;
  }
  EXPECT_FALSE(GoToPhrase(run.source, run.host.files, index, count + 1));
  EXPECT_FALSE(run.host.files.ErrorPending());
}

INSTANTIATE_TEST_SUITE_P(Compressed, CodedTable,
                         ::testing::Combine(::testing::ValuesIn(CodedCases()),
                                            ::testing::Values(0, 1)),
                         [](const auto& named) {
                           return std::string(std::get<0>(named.param).name) + "_Method" +
                                  std::to_string(std::get<1>(named.param));
                         });

// A file of many phrases, longer than the coder's buffer: phrases with continuation lines,
// notes between them, lines longer than kept.
std::vector<std::string> ManyLines() {
  std::vector<std::string> lines{";intestazione", ""};
  for (int k = 1; k <= 3000; ++k) {
    lines.push_back("Detto numero " + std::to_string(k) + " con un po' di testo");
    if (k % 7 == 0)
      lines.push_back("^seguito del detto " + std::to_string(k));
    if (k % 11 == 0)
      lines.push_back(";nota " + std::to_string(k));
    if (k % 13 == 0)
      lines.push_back("^" + Repeat('w', 120) + std::to_string(k));
    lines.push_back("^(Autore " + std::to_string(k) + ")");
  }
  return lines;
}

// What is done to the index file before a run uses it.
enum class Damage { None, Short, Long, Random, Empty, Missing, PastTheData };

struct DamageCase {
  const char* name;
  Damage damage;
};

class DamagedIndex : public ::testing::TestWithParam<std::tuple<DamageCase, int>> {};

// A damaged index does not hold together; each phrase is still the one read in order (read
// through where its entry fails), and the count made again mends the index.
TEST_P(DamagedIndex, FallsBackAndIsBuiltAgain) {
  const auto& [c, method] = GetParam();
  PhraseRun run;
  run.UseCompressedLines(ManyLines(), static_cast<std::uint8_t>(method));
  ASSERT_GT(run.dir.Read("FRASI.CMP").size(), compressed::kCoderBufferSize);
  const std::vector<Phrase> inOrder = ReadAllPhrases(run.source);
  const std::string index = run.dir.File("FRASI.UCS");
  const std::int32_t count = BuildIndex(run.source, run.host.files, index);
  ASSERT_EQ(count, 3000);
  ASSERT_EQ(inOrder.size(), 3000u);
  const std::string whole = run.dir.Read("FRASI.UCS");
  ASSERT_EQ(whole.size(), 8u * 3000u);

  std::string damaged = whole;
  std::mt19937 random(1234);
  switch (c.damage) {
    case Damage::None:
      break;
    case Damage::Short:
      damaged.resize(whole.size() - 8);
      break;
    case Damage::Long:
      damaged += whole.substr(0, 8);
      break;
    case Damage::Random:
      for (char& byte : damaged)
        byte = static_cast<char>(random() & 0xFF);
      break;
    case Damage::Empty:
      damaged.clear();
      break;
    case Damage::Missing:
      break;
    case Damage::PastTheData:
      // Every entry moved a whole file's bits further on.
      for (std::size_t at = 0; at < damaged.size(); at += 8)
        damaged[at + 3] = static_cast<char>(damaged[at + 3] + 1);
      break;
  }
  if (c.damage == Damage::Missing) {
    std::filesystem::remove(index);
  } else {
    run.dir.Write("FRASI.UCS", damaged);
  }
  EXPECT_EQ(IndexHoldsTogether(run.source, run.host.files, index, count), c.damage == Damage::None);
  PhraseBuffer buffer;
  for (std::int32_t n : {1, 2, 7, 1500, 2999, 3000, 14}) {
    GoToPhrase(run.source, run.host.files, index, n);
    ReadPhrase(run.source, buffer);
    EXPECT_EQ(test::Lines(buffer), inOrder[static_cast<std::size_t>(n) - 1]) << n;
  }
  EXPECT_FALSE(run.host.files.ErrorPending());

  EXPECT_EQ(BuildIndex(run.source, run.host.files, index), count);
  EXPECT_EQ(run.dir.Read("FRASI.UCS"), whole);
  EXPECT_TRUE(IndexHoldsTogether(run.source, run.host.files, index, count));
}

INSTANTIATE_TEST_SUITE_P(Compressed, DamagedIndex,
                         ::testing::Combine(::testing::ValuesIn(std::vector<DamageCase>{
                                                {"None", Damage::None},
                                                {"Short", Damage::Short},
                                                {"Long", Damage::Long},
                                                {"Random", Damage::Random},
                                                {"Empty", Damage::Empty},
                                                {"Missing", Damage::Missing},
                                                {"PastTheData", Damage::PastTheData},
                                            }),
                                            ::testing::Values(0, 1)),
                         [](const auto& named) {
                           return std::string(std::get<0>(named.param).name) + "_Method" +
                                  std::to_string(std::get<1>(named.param));
                         });

// An entry that is no place of the file, in an index that otherwise holds together: the
// phrase is read through and the move is told as failed, so that the run counts again.
TEST(CompressedSource, EntryOffTheFileIsReadThroughAndTold) {
  PhraseRun run;
  run.UseCompressedLines({"A (x)", "B (y)", "^b", "C (z)", "D"}, 1);
  const std::string index = run.dir.File("FRASI.UCS");
  ASSERT_EQ(BuildIndex(run.source, run.host.files, index), 4);
  std::string entries = run.dir.Read("FRASI.UCS");
  entries.replace(8, 8, std::string(8, '\xFF'));
  run.dir.Write("FRASI.UCS", entries);
  EXPECT_TRUE(IndexHoldsTogether(run.source, run.host.files, index, 4));
  PhraseBuffer buffer;
  EXPECT_FALSE(GoToPhrase(run.source, run.host.files, index, 2));
  ReadPhrase(run.source, buffer);
  EXPECT_EQ(test::Lines(buffer), (Phrase{"B (y)", "b"}));
  // Record 3 is proven through record 2 as well, so it is refused with it, and read through.
  EXPECT_FALSE(GoToPhrase(run.source, run.host.files, index, 3));
  ReadPhrase(run.source, buffer);
  EXPECT_EQ(test::Lines(buffer), (Phrase{"C (z)"}));
  EXPECT_TRUE(GoToPhrase(run.source, run.host.files, index, 4));
  ReadPhrase(run.source, buffer);
  EXPECT_EQ(test::Lines(buffer), (Phrase{"D"}));
  EXPECT_FALSE(run.host.files.ErrorPending());
}

TEST(CompressedSource, HandMadeFileDropsTheCharacterOfTheLastField) {
  PhraseRun run;
  // Method 0, "a" and "b" without a carriage return: the "b" signals the end.
  run.UseCompressed(std::string("\x03\x00\x00\x00\xD0\x79\x00", 7));
  EXPECT_EQ(ReadAllPhrases(run.source), (std::vector<Phrase>{{"a"}}));
}

TEST(CompressedSource, ShortOrMissingFileHasNoPhrases) {
  for (const char* bytes : {"\x03\x00\x00", static_cast<const char*>(nullptr)}) {
    PhraseRun run;
    if (bytes != nullptr) {
      run.UseCompressed(std::string(bytes, 3));
    } else {
      run.UseCompressedFile(run.dir.File("NONE.CMP"));
    }
    OpenSource(run.source);
    EXPECT_TRUE(run.source.lines->AtEnd());
    EXPECT_EQ(ReadAllPhrases(run.source), std::vector<Phrase>{});
    run.host.files.FetchError();
    EXPECT_EQ(BuildIndex(run.source, run.host.files, run.indexName), 0);
    EXPECT_EQ(CountLines(run.source), 0);
    CloseSource(run.source);
  }
}

// An index that cannot be made leaves the count whole and no error; the build tells it.
TEST(CompressedSource, IndexThatCouldNotBeCreatedIsNotTried) {
  PhraseRun run;
  run.UseCompressedLines({"A (x)", "B (y)", "^b"}, 1);
  const IndexBuild build =
      BuildPhraseIndex(run.source, run.host.files, run.dir.File("NO_SUCH_DIR/FRASI.UCS"));
  EXPECT_EQ(build.phraseCount, 2);
  EXPECT_FALSE(build.indexWhole);
  EXPECT_FALSE(run.host.files.ErrorPending());
}

// A record moved, put inside the header, or followed by one that no index can hold, in an
// index that is otherwise the one built: it is never proven, and the phrase shown is still the
// one read in order. Long runs of one escaped character let a decoding that starts a few bits
// off fall back into step with the code and end where the next record says.
struct RecordDamage {
  const char* name;
  std::size_t record;  // from 0
  // Added to the record's bit; ignored when header is set.
  std::int64_t bits;
  // The record set to the stream's very start, inside the method field.
  bool header = false;
  // The record after it replaced by one of group 3.
  bool unheldNext = false;
};

class DamagedRecord : public ::testing::TestWithParam<std::tuple<RecordDamage, int>> {};

TEST_P(DamagedRecord, IsNeverProvenAndThePhraseIsReadThrough) {
  const auto& [c, method] = GetParam();
  const std::string run83(130, '\x83');
  PhraseRun run;
  run.UseCompressedLines(
      {"Non \x8a tutto oro quel che luccica. (Proverbio)",
       "Citt\x85 e virt\x97 (Anonim" + run83 + "o)", "(Solo autore) " + run83, "Due (a) (b)."},
      static_cast<std::uint8_t>(method));
  const std::vector<Phrase> inOrder = ReadAllPhrases(run.source);
  const std::string index = run.dir.File("FRASI.UCS");
  ASSERT_EQ(BuildIndex(run.source, run.host.files, index), 4);
  std::string records = run.dir.Read("FRASI.UCS");
  ASSERT_EQ(records.size(), 32u);

  const auto at = c.record * 8;
  if (c.header) {
    records.replace(at, 8, std::string(8, '\0'));
  } else {
    std::uint32_t bit = 0;
    for (int i = 3; i >= 0; --i)
      bit = (bit << 8) | static_cast<std::uint8_t>(records[at + static_cast<std::size_t>(i)]);
    bit = static_cast<std::uint32_t>(std::int64_t{bit} + c.bits);
    for (std::size_t i = 0; i < 4; ++i)
      records[at + i] = static_cast<char>((bit >> (8 * i)) & 0xFF);
  }
  if (c.unheldNext) {
    if (records.size() < at + 16)
      records.resize(at + 16, '\0');
    records[at + 15] = static_cast<char>(records[at + 15] | '\xC0');
  }
  run.dir.Write("FRASI.UCS", records);

  const auto n = static_cast<std::int32_t>(c.record + 1);
  EXPECT_FALSE(GoToPhrase(run.source, run.host.files, index, n));
  PhraseBuffer buffer;
  ReadPhrase(run.source, buffer);
  EXPECT_EQ(test::Lines(buffer), inOrder[c.record]);
  EXPECT_FALSE(run.host.files.ErrorPending());
}

std::vector<RecordDamage> RecordDamages() {
  std::vector<RecordDamage> cases = {
      {"SecondInTheHeader", 1, 0, true},
      {"LastInTheHeader", 3, 0, true},
      {"LastInTheHeaderWithAnUnheldNext", 3, 0, true, true},
      {"SecondBeforeAnUnheldRecord", 1, 0, false, true},
  };
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (std::size_t record = 1; record < 4; ++record) {
      for (int bits = -7; bits <= 7; ++bits) {
        if (bits != 0)
          all.push_back("Record" + std::to_string(record + 1) + "Moved" +
                        (bits < 0 ? "Back" : "On") + std::to_string(bits < 0 ? -bits : bits));
      }
    }
    return all;
  }();
  std::size_t name = 0;
  for (std::size_t record = 1; record < 4; ++record) {
    for (int bits = -7; bits <= 7; ++bits) {
      if (bits != 0)
        cases.push_back({names[name++].c_str(), record, bits});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Compressed, DamagedRecord,
                         ::testing::Combine(::testing::ValuesIn(RecordDamages()),
                                            ::testing::Values(0, 1)),
                         [](const auto& named) {
                           return std::string(std::get<0>(named.param).name) + "_Method" +
                                  std::to_string(std::get<1>(named.param));
                         });

}  // namespace
}  // namespace mottario::phrases

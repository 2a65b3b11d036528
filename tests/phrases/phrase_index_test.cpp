#include "phrases/phrase_index.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "phrases/phrase_reader.h"
#include "phrases_test_support.h"
#include "platform/byte_hash.h"
#include "platform_testing/forwarding_files.h"

namespace mottario::phrases {
namespace {

using test::Phrase;
using test::PhraseRun;
using test::ReadAllPhrases;
using test::Repeat;

std::string LE32(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  std::string bytes;
  for (int shift = 0; shift < 32; shift += 8)
    bytes += static_cast<char>((bits >> shift) & 0xFF);
  return bytes;
}

std::string Entries(const std::vector<std::int32_t>& entries) {
  std::string bytes;
  for (std::int32_t e : entries)
    bytes += LE32(e);
  return bytes;
}

struct IndexCase {
  const char* name;
  std::string bytes;
  std::int32_t phraseCount;
  std::vector<std::int32_t> entries;
};

const IndexCase kIndexCases[] = {
    {"ThreeCrLfPhrases", "A (x)\r\nBB (y)\r\nCCC (z)\r\n", 3, {0, 7, 15}},
    {"ContinuationLines", "A\r\n^a (x)\r\n;n\r\nB (y)\r\n^b\r\n", 2, {0, 15}},
    {"LeadingNotesAndEmpties", ";n\r\n\r\nA\r\nB\r\n", 2, {0, 9}},
    // Each entry is the offset of its start line, whatever the line's length or line end.
    {"LongStartLine", "A\r\n" + Repeat('s', 100) + "\r\n", 2, {0, 3}},
    {"LongStartLinesEachLineEnd",
     "A\n" + Repeat('s', 100) + "\r" + Repeat('t', 90) + "\r\n" + Repeat('u', 85) + "\nV",
     5,
     {0, 2, 103, 195, 281}},
    {"CrOnlyLines", "A\rB\r^b\rC\r", 3, {0, 2, 7}},
    {"LfOnlyLines", "A\nB\n^b\n;n\n\nC\n", 3, {0, 2, 11}},
    {"MixedLineEnds", "A\r\nB\n^b\rC\r\n\nD", 4, {0, 3, 8, 12}},
    {"LastLineWithoutLineEnd", "A\r\nB", 2, {0, 3}},
    // The first entry is where reading begins: the file's start, behind a byte-order mark.
    {"ByteOrderMark",
     "\xEF\xBB\xBF"
     "A\nB\n",
     2,
     {3, 5}},
    {"Utf8LongStartLine",
     []() {
       std::string line;
       for (int i = 0; i < 90; ++i)
         line += "\xC3\xA0";
       return "A\n" + line + "\nB\n";
     }(),
     3,
     {0, 2, 183}},
    // A phrase needs a line: notes and empty lines alone make none.
    {"NotesOnly", ";a\r\n\r\n;b\r\n", 0, {}},
    {"NotesOnlyLfAndCr", ";a\n\n\r;b", 0, {}},
    {"EmptyFile", "", 0, {}},
    {"CtrlZFirst",
     "\x1A"
     "A\r\n",
     0,
     {}},
    {"CtrlZEnds",
     "A\r\nB\r\n\x1A"
     "C\r\n",
     2,
     {0, 3}},
};

class IndexTable : public ::testing::TestWithParam<IndexCase> {};

TEST_P(IndexTable, WritesTheEntries) {
  const IndexCase& c = GetParam();
  PhraseRun run;
  run.UseText(c.bytes);
  EXPECT_EQ(BuildIndex(run.source, run.host.files, run.indexName), c.phraseCount);
  // A file without phrases gets no index at all: no empty file is left behind.
  ASSERT_EQ(run.dir.Exists("FRASI.USS"), c.phraseCount > 0);
  if (c.phraseCount > 0) {
    EXPECT_EQ(run.dir.Read("FRASI.USS"), Entries(c.entries));
  }
  EXPECT_FALSE(PhraseFollows(run.source));
  EXPECT_FALSE(run.host.files.ErrorPending());
}

INSTANTIATE_TEST_SUITE_P(Index, IndexTable, ::testing::ValuesIn(kIndexCases),
                         [](const auto& named) { return std::string(named.param.name); });

TEST(PhraseIndex, ReplacesAnOlderIndex) {
  PhraseRun run;
  run.dir.Write("FRASI.USS", std::string(64, '\xEE'));
  run.UseText("A\r\nB\r\n");
  BuildIndex(run.source, run.host.files, run.indexName);
  EXPECT_EQ(run.dir.Read("FRASI.USS"), Entries({0, 3}));
}

// What the reader keeps of a line of the file: all of it, without a leading "^".
std::string Kept(const std::string& line) {
  std::string kept = line;
  if (!kept.empty() && kept[0] == '^')
    kept.erase(0, 1);
  return kept;
}

// A file of many phrases of varied shape, and the offset of each start line.
struct BigFile {
  std::string bytes;
  std::vector<std::int32_t> offsets;
  std::vector<Phrase> phrases;
};

BigFile MakeBigFile(int phrases) {
  BigFile file;
  file.bytes = ";; a file of many sayings\r\n\r\n";
  for (int i = 1; i <= phrases; ++i) {
    std::vector<std::string> lines{"Saying " + std::to_string(i) +
                                   Repeat('.', static_cast<std::size_t>(i % 50))};
    for (int k = 0; k < i % 4; ++k)
      lines.push_back("^" + Repeat('m', static_cast<std::size_t>((i * 7 + k) % 140)));
    lines.back() += " (Author " + std::to_string(i) + ")";
    file.offsets.push_back(i == 1 ? 0 : static_cast<std::int32_t>(file.bytes.size()));
    Phrase phrase;
    for (std::size_t j = 0; j < lines.size(); ++j) {
      if (j == 2)
        file.bytes += ";note\r\n\r\n";
      file.bytes += lines[j] + "\r\n";
      phrase.push_back(Kept(lines[j]));
    }
    file.phrases.push_back(phrase);
  }
  return file;
}

TEST(PhraseIndex, ManyPhrasesWrittenInBlocksKeepEveryEntry) {
  const BigFile file = MakeBigFile(5000);
  PhraseRun run;
  run.UseText(file.bytes);
  EXPECT_EQ(BuildIndex(run.source, run.host.files, run.indexName), 5000);
  EXPECT_EQ(run.dir.Read("FRASI.USS"), Entries(file.offsets));
}

// The prints a count hands, in order.
std::vector<std::uint64_t> CountedPrints(PhraseRun& run) {
  std::vector<std::uint64_t> prints;
  BuildPhraseIndex(run.source, run.host.files, run.indexName,
                   [&](std::uint64_t print) { prints.push_back(print); });
  return prints;
}

// The prints of these byte ranges of the file, each [from, to).
std::vector<std::uint64_t> PrintsOf(
    std::string_view bytes, const std::vector<std::pair<std::size_t, std::size_t>>& ranges) {
  std::vector<std::uint64_t> prints;
  for (const auto& [from, to] : ranges)
    prints.push_back(platform::HashBytes(bytes.substr(from, to - from), 0));
  return prints;
}

struct BytePrintCase {
  const char* name;
  std::string bytes;
  bool cookies;
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
};

const BytePrintCase kBytePrintCases[] = {
    // Notes and empty lines after a saying are its own; those before the first are not.
    {"NotesBetweenAndBefore",
     ";n\r\n\r\nA (x)\r\n;m\r\n\r\nB\r\n^b\r\n",
     false,
     {{6, 19}, {19, 27}}},
    {"ByteOrderMarkAndLfEnds", "\xEF\xBB\xBF;n\nA\nB\n", false, {{6, 8}, {8, 10}}},
    // Lines whose first byte is to be decoded, which the count's scan leaves to the reader.
    {"DecodedLines",
     "\x85 uno\r\n\x8A due\r\nTre\r\n\x97 quattro",
     false,
     {{0, 7}, {7, 14}, {14, 19}, {19, 28}}},
    {"EndedByCtrlZ", "A\r\nB\r\n\x1A;dopo\r\nC\r\n", false, {{0, 3}, {3, 6}}},
    {"CookiesWithTheirSeparators",
     "uno\n%\ndue\n\t-- A\n%\ntre\n",
     true,
     {{0, 6}, {6, 18}, {18, 22}}},
};

class BytePrints : public ::testing::TestWithParam<BytePrintCase> {};

// A text or cookie file's prints are of its bytes as stored, the same whatever read buffer
// the count passes over them with.
TEST_P(BytePrints, AreOfEachSayingsBytes) {
  const BytePrintCase& c = GetParam();
  for (const std::size_t heap : {test::kLargeHeap, std::size_t{0}}) {
    SCOPED_TRACE(heap);
    PhraseRun run(heap);
    run.dir.Write("detti", c.bytes);
    if (c.cookies)
      run.source = CookiePhraseSource(run.host.files, run.host.heap, run.dir.File("detti"));
    else
      run.UseTextFile(run.dir.File("detti"));
    EXPECT_EQ(CountedPrints(run), PrintsOf(c.bytes, c.ranges));
    EXPECT_FALSE(run.host.files.ErrorPending());
  }
}

INSTANTIATE_TEST_SUITE_P(Index, BytePrints, ::testing::ValuesIn(kBytePrintCases),
                         [](const auto& named) { return std::string(named.param.name); });

// Sayings that span the blocks the prints are read in have the prints of their bytes whole.
TEST(BytePrints, ManySayingsAcrossReadBlocks) {
  const BigFile file = MakeBigFile(5000);
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (std::size_t i = 0; i < file.offsets.size(); ++i) {
    const auto from = i == 0 ? std::size_t{29} : static_cast<std::size_t>(file.offsets[i]);
    const std::size_t to = i + 1 < file.offsets.size()
                               ? static_cast<std::size_t>(file.offsets[i + 1])
                               : file.bytes.size();
    ranges.emplace_back(from, to);
  }
  PhraseRun run;
  run.UseText(file.bytes);
  EXPECT_EQ(CountedPrints(run), PrintsOf(file.bytes, ranges));
}

struct PositionBudget {
  const char* name;
  std::size_t heap;
};

class Positioning : public ::testing::TestWithParam<PositionBudget> {};

TEST_P(Positioning, EveryPhraseIsReachedThroughItsEntry) {
  const BigFile file = MakeBigFile(300);
  PhraseRun run(GetParam().heap);
  run.UseText(file.bytes);
  ASSERT_EQ(ReadAllPhrases(run.source), file.phrases);
  ASSERT_EQ(BuildIndex(run.source, run.host.files, run.indexName), 300);
  PhraseBuffer buffer;
  for (std::int32_t n = 300; n >= 1; --n) {
    OpenSource(run.source);
    const std::int32_t entry = ReadIndexEntry(run.host.files, run.indexName, n);
    EXPECT_EQ(entry, file.offsets[static_cast<std::size_t>(n - 1)]);
    run.Text().MoveTo(entry);
    ReadPhrase(run.source, buffer);
    ASSERT_EQ(test::Lines(buffer), file.phrases[static_cast<std::size_t>(n - 1)]) << n;
  }
  EXPECT_FALSE(run.host.files.ErrorPending());
}

TEST_P(Positioning, CrOnlyFileReadsEachPhraseFromTheCrBefore) {
  PhraseRun run(GetParam().heap);
  std::string bytes;
  std::vector<Phrase> phrases;
  for (int i = 1; i <= 200; ++i) {
    const std::string start = "Line " + std::to_string(i);
    const std::string more = "^more " + Repeat('x', static_cast<std::size_t>(i % 90)) + " (A)";
    bytes += start + "\r" + more + "\r";
    phrases.push_back({start, Kept(more)});
  }
  run.UseText(bytes);
  BuildIndex(run.source, run.host.files, run.indexName);
  PhraseBuffer buffer;
  for (std::int32_t n = 1; n <= 200; ++n) {
    GoToPhrase(run.source, run.host.files, run.indexName, n);
    ReadPhrase(run.source, buffer);
    ASSERT_EQ(test::Lines(buffer), phrases[static_cast<std::size_t>(n - 1)]) << n;
  }
}

TEST_P(Positioning, TextPositionCountsTheBytesDelivered) {
  for (const std::string& rest : {std::string("B\r\n"), Repeat('y', 70000)}) {
    PhraseRun run(GetParam().heap);
    run.UseText("abc\r\n" + rest);
    OpenSource(run.source);
    EXPECT_EQ(run.Text().Position(), 0);
    run.source.lines->ReadLine(run.source.lookAhead);
    EXPECT_EQ(run.source.lookAhead, "abc");
    EXPECT_EQ(run.Text().Position(), 5);
    // Seeking moves the next byte delivered, whatever the buffer held.
    run.Text().MoveTo(1);
    EXPECT_EQ(run.Text().Position(), 1);
    run.source.lines->ReadLine(run.source.lookAhead);
    EXPECT_EQ(run.source.lookAhead, "bc");
  }
}

// Lines of every length from 0 to 300 and every ending (CR LF, CR alone, LF inside a line),
// over more than two of the largest buffers; an end-of-file byte near the end when asked.
std::string MixedFile(unsigned seed, bool endOfFileByte) {
  std::mt19937 random(seed);
  std::string bytes;
  while (bytes.size() < 150000) {
    const std::size_t length = random() % 4 == 0 ? random() % 301 : random() % 90;
    for (std::size_t i = 0; i < length; ++i)
      bytes += random() % 40 == 0 ? '\n' : static_cast<char>('a' + random() % 26);
    bytes += random() % 3 == 0 ? "\r" : "\r\n";
  }
  if (endOfFileByte)
    bytes.insert(bytes.size() - 1000, 1, '\x1A');
  return bytes;
}

// The position kept while reading equals the offset of the next byte a read delivers, line
// after line across the loads of the buffer and after seeks to anywhere in the file or
// beyond it.
TEST_P(Positioning, TextPositionIsTheOffsetOfTheNextByteAfterLoadsAndSeeks) {
  for (const bool endOfFileByte : {false, true}) {
    SCOPED_TRACE(endOfFileByte);
    const std::string bytes = MixedFile(endOfFileByte ? 11 : 7, endOfFileByte);
    PhraseRun run(GetParam().heap);
    run.UseText(bytes);
    OpenSource(run.source);
    test::ModelReader model{bytes};
    int lines = 0;
    while (!model.AtEnd()) {
      ASSERT_EQ(run.Text().Position(), static_cast<std::int32_t>(model.pos)) << lines;
      ASSERT_FALSE(run.source.lines->AtEnd());
      run.source.lines->ReadLine(run.source.lookAhead);
      ASSERT_EQ(run.source.lookAhead, model.ReadLine()) << lines;
      ++lines;
    }
    EXPECT_TRUE(run.source.lines->AtEnd());
    EXPECT_EQ(run.Text().Position(), static_cast<std::int32_t>(model.pos));

    std::mt19937 random(3);
    for (int seek = 0; seek < 300; ++seek) {
      const std::size_t target = random() % (bytes.size() + 100);
      run.Text().MoveTo(static_cast<std::int32_t>(target));
      model.pos = target;
      ASSERT_EQ(run.Text().Position(), static_cast<std::int32_t>(target));
      // Now and then on to the end of the file, through the loads after a seek, which start
      // small and grow to the buffer's size.
      const bool toTheEnd = seek % 50 == 0;
      for (int k = 0; k < 3 || (toTheEnd && !model.AtEnd()); ++k) {
        ASSERT_EQ(run.source.lines->AtEnd(), model.AtEnd()) << target;
        run.source.lines->ReadLine(run.source.lookAhead);
        ASSERT_EQ(run.source.lookAhead, model.AtEnd() ? "" : model.ReadLine()) << target;
        ASSERT_EQ(run.Text().Position(), static_cast<std::int32_t>(model.pos)) << target;
      }
    }
    // A new opening starts from 0 again, however far the last one had gone.
    OpenSource(run.source);
    EXPECT_EQ(run.Text().Position(), 0);
    EXPECT_FALSE(run.host.files.ErrorPending());
  }
}

INSTANTIATE_TEST_SUITE_P(Buffers, Positioning,
                         ::testing::Values(PositionBudget{"LargeBuffer", test::kLargeHeap},
                                           PositionBudget{"MidBuffer", 3000},
                                           PositionBudget{"OwnBuffer", 1535}),
                         [](const auto& named) { return std::string(named.param.name); });

TEST(PhraseIndex, ReadIndexEntryReadsLittleEndianRecordN) {
  PhraseRun run;
  run.dir.Write("FRASI.USS", std::string("\x01\x02\x03\x04\x05\x06\x07\x88", 8));
  EXPECT_EQ(ReadIndexEntry(run.host.files, run.indexName, 1), 0x04030201);
  EXPECT_EQ(ReadIndexEntry(run.host.files, run.indexName, 2),
            static_cast<std::int32_t>(0x88070605u));
  EXPECT_FALSE(run.host.files.ErrorPending());
}

// An entry that cannot be read, or that lies off its phrase, is not followed: the phrase is
// read through from the start of the file instead, and GoToPhrase says the index failed.
class UnreadableEntry : public ::testing::Test {
 protected:
  void SetUp() override { run.UseText("A (x)\r\nB (y)\r\n"); }
  // Positions at phrase n as a run does and reads it: the phrase's lines, and whether it was
  // reached through the index.
  std::pair<Phrase, bool> PositionAt(std::int32_t n) {
    const bool throughIndex = GoToPhrase(run.source, run.host.files, run.indexName, n);
    PhraseBuffer buffer;
    ReadPhrase(run.source, buffer);
    EXPECT_FALSE(run.host.files.ErrorPending());
    return {test::Lines(buffer), throughIndex};
  }
  PhraseRun run;
};

const Phrase kFirst{"A (x)"};
const Phrase kSecond{"B (y)"};

TEST_F(UnreadableEntry, MissingIndexReadsThePhraseThrough) {
  EXPECT_EQ(PositionAt(1), std::make_pair(kFirst, false));
  EXPECT_EQ(PositionAt(2), std::make_pair(kSecond, false));
  EXPECT_FALSE(run.dir.Exists("FRASI.USS"));
}

TEST_F(UnreadableEntry, ShortIndexReadsThroughBeyondItsEnd) {
  run.dir.Write("FRASI.USS", Entries({0, 7}) + "\x01\x02");
  EXPECT_EQ(PositionAt(2), std::make_pair(kSecond, true));
  // No phrase 3 or 4 in the file: nothing is read, and the failure is told.
  EXPECT_EQ(PositionAt(3), std::make_pair(Phrase{}, false));
  EXPECT_EQ(PositionAt(4), std::make_pair(Phrase{}, false));
}

TEST_F(UnreadableEntry, NumbersOutsideTheIndexReadNothing) {
  run.dir.Write("FRASI.USS", Entries({0, 7}));
  for (std::int32_t n : {0, -1, -5, std::numeric_limits<std::int32_t>::min(),
                         std::numeric_limits<std::int32_t>::max(), 1 << 30}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(PositionAt(n), std::make_pair(Phrase{}, false));
  }
  EXPECT_EQ(run.dir.Read("FRASI.USS"), Entries({0, 7}));
}

TEST_F(UnreadableEntry, ReadOnlyIndexIsReadAsAnyOther) {
  run.dir.Write("FRASI.USS", Entries({0, 7}));
  ASSERT_EQ(chmod(run.dir.File("FRASI.USS").c_str(), 0444), 0);
  EXPECT_EQ(PositionAt(2), std::make_pair(kSecond, true));
}

TEST_F(UnreadableEntry, EntriesOffTheirPhrasesReadThrough) {
  // Beyond the end, negative, 0 for a phrase after the first, inside a line, on the LF of a
  // CR LF, on the CR LF itself of a line that is not the one before the start line.
  run.dir.Write("FRASI.USS", Entries({1000, -1}));
  EXPECT_EQ(PositionAt(1), std::make_pair(kFirst, false));
  EXPECT_EQ(PositionAt(2), std::make_pair(kSecond, false));
  for (std::int32_t entry : {-16, 0, 3, 6, 13, 14, std::numeric_limits<std::int32_t>::max()}) {
    SCOPED_TRACE(entry);
    run.dir.Write("FRASI.USS", Entries({0, entry}));
    EXPECT_EQ(PositionAt(2), std::make_pair(kSecond, false));
  }
}

// Where a valid entry may lie, and where not, byte by byte.
struct EntryCase {
  const char* name;
  std::string bytes;
  std::int32_t entry;
  std::int32_t n;
  bool valid;
};

const EntryCase kEntryCases[] = {
    {"FirstPhraseAtZero", ";n\r\nA\r\n", 0, 1, true},
    {"LaterPhraseAtZero", "A\r\nB\r\n", 0, 2, false},
    {"AfterCrLf", "A\r\nB\r\n", 3, 2, true},
    {"AfterCrAlone", "A\rB\r", 2, 2, true},
    {"AfterLfAlone", "A\nB\n", 2, 2, true},
    {"FirstPhraseBehindAByteOrderMark", "\xEF\xBB\xBF;n\nA\n", 3, 1, true},
    {"FirstPhraseBehindNoByteOrderMark", "abc\nA\n", 3, 1, false},
    {"LaterPhraseBehindAByteOrderMark",
     "\xEF\xBB\xBF"
     "A\nB\n",
     3, 2, false},
    {"AfterCrLfAtOne", "\r\nB\r\n", 2, 2, true},
    {"OnCrBeforeStartLine", "A\rB\r", 1, 2, true},
    {"OnCrLfBeforeStartLine", "A\r\nB", 1, 2, true},
    {"OnLfOfCrLf", "A\r\nB\r\n", 2, 2, false},
    {"InsideALine", "AAAA\r\nBBBB\r\n", 8, 2, false},
    {"AtANote", "A\r\n;n\r\nB\r\n", 3, 2, false},
    {"AtAContinuation", "A\r\n^a\r\nB\r\n", 3, 2, false},
    {"OnAnEmptyLineBeforeTheStartLine", "A\r\n\r\nB\r\n", 3, 2, true},
    {"AtTwoEmptyLines", "A\r\n\r\n\r\nB\r\n", 3, 2, false},
    {"OnCrBeforeAnEmptyLine", "A\r\rB\r", 1, 2, false},
    {"AtEndOfFileByte", "A\r\n\x1A", 3, 2, false},
    {"AtTheEnd", "A\r\n", 3, 2, false},
    {"PastTheEnd", "A\r\n", 40, 2, false},
    {"Negative", "A\r\nB\r\n", -1, 2, false},
};

class EntryPlaces : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryPlaces, AreTold) {
  const EntryCase& c = GetParam();
  PhraseRun run;
  run.UseText(c.bytes);
  EXPECT_EQ(EntryAtPhraseStart(run.host.files, run.dir.File("FRASI.TXT"), c.entry, c.n), c.valid);
  EXPECT_FALSE(run.host.files.ErrorPending());
}

INSTANTIATE_TEST_SUITE_P(PhraseIndex, EntryPlaces, ::testing::ValuesIn(kEntryCases),
                         [](const auto& named) { return std::string(named.param.name); });

// Every entry BuildIndex writes passes the check, whatever the lines and their ends.
TEST(EntryPlaces, EveryEntryBuiltPassesTheCheck) {
  for (const IndexCase& c : kIndexCases) {
    SCOPED_TRACE(c.name);
    PhraseRun run;
    run.UseText(c.bytes);
    BuildIndex(run.source, run.host.files, run.indexName);
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      const auto n = static_cast<std::int32_t>(i + 1);
      EXPECT_TRUE(EntryAtPhraseStart(run.host.files, run.dir.File("FRASI.TXT"), c.entries[i], n))
          << n;
    }
    if (c.phraseCount > 0) {
      EXPECT_TRUE(IndexHoldsTogether(run.source, run.host.files, run.indexName, c.phraseCount));
    }
  }
}

// The index and a count hold together only when both fit the file.
class HoldingTogether : public ::testing::Test {
 protected:
  void SetUp() override {
    run.UseText(kText);
    ASSERT_EQ(BuildIndex(run.source, run.host.files, run.indexName), 3);
  }
  bool Holds(std::int32_t count) {
    const bool holds = IndexHoldsTogether(run.source, run.host.files, run.indexName, count);
    EXPECT_FALSE(run.host.files.ErrorPending());
    return holds;
  }
  static constexpr std::string_view kText = "A (x)\r\nBB (y)\r\n^b\r\nCCC (z)\r\n;end\r\n";
  PhraseRun run;
};

TEST_F(HoldingTogether, TheBuiltIndexAndItsCount) {
  EXPECT_TRUE(Holds(3));
}

TEST_F(HoldingTogether, NotACountTooLowOrTooHigh) {
  // Too low with an index cut to it: the phrase after its last entry gives it away.
  run.dir.Write("FRASI.USS", Entries({0, 7}));
  EXPECT_FALSE(Holds(2));
  // Too high with an index of that length: its last entry lies off the file.
  run.dir.Write("FRASI.USS", Entries({0, 7, 19, 19 + 9}));
  EXPECT_FALSE(Holds(4));
  // Too high with its last entries repeated: the entries no longer rise.
  run.dir.Write("FRASI.USS", Entries({0, 7, 19, 19}));
  EXPECT_FALSE(Holds(4));
  for (std::int32_t count : {0, -1, kMaxCountedPhrases + 1}) {
    SCOPED_TRACE(count);
    EXPECT_FALSE(Holds(count));
  }
}

TEST_F(HoldingTogether, NotAnIndexMissingEmptyShortLongOrOffItsPhrases) {
  const std::string built = run.dir.Read("FRASI.USS");
  const std::string cases[] = {"", built.substr(0, 10), built + "\x01", Entries({0, 7, 8})};
  for (const std::string& bytes : cases) {
    run.dir.Write("FRASI.USS", bytes);
    EXPECT_FALSE(Holds(3));
  }
  std::filesystem::remove(run.dir.File("FRASI.USS"));
  EXPECT_FALSE(Holds(3));
}

// The check's opening of the index serves the GoToPhrase that follows it, and that one alone:
// an index put in place of it meanwhile is read by the next one.
TEST_F(HoldingTogether, TheCheckSharesItsOpeningWithTheNextGoToPhraseAlone) {
  ASSERT_TRUE(Holds(3));
  // Entry 2 of the new index lies off its phrase.
  run.dir.Write("NUOVO.USS", Entries({0, 8, 19}));
  std::filesystem::rename(run.dir.File("NUOVO.USS"), run.dir.File("FRASI.USS"));
  EXPECT_TRUE(GoToPhrase(run.source, run.host.files, run.indexName, 2));
  PhraseBuffer phrase;
  ReadPhrase(run.source, phrase);
  EXPECT_EQ(test::Lines(phrase), (Phrase{"BB (y)", "b"}));
  EXPECT_FALSE(GoToPhrase(run.source, run.host.files, run.indexName, 2));
  // Counted again, the index written afresh is the one read.
  ASSERT_TRUE(Holds(3));
  ASSERT_EQ(BuildIndex(run.source, run.host.files, run.indexName), 3);
  EXPECT_TRUE(GoToPhrase(run.source, run.host.files, run.indexName, 3));
}

TEST_F(HoldingTogether, ALeftOverPendingErrorStaysAndChangesNothing) {
  run.host.files.RecordError(platform::fileerror::kAccessDenied);
  EXPECT_TRUE(IndexHoldsTogether(run.source, run.host.files, run.indexName, 3));
  EXPECT_EQ(run.host.files.FetchError(), platform::fileerror::kAccessDenied);
}

// Phrases beyond the 524,280 the usage table marks are neither counted nor indexed, and the
// count of those left out is told.
TEST(PhraseIndex, PhrasesBeyondTheBitSetAreLeftOut) {
  for (const std::int32_t extra : {0, 1, 3}) {
    SCOPED_TRACE(extra);
    PhraseRun run;
    std::string text;
    for (std::int32_t i = 0; i < kMaxCountedPhrases + extra; ++i)
      text += i % 2 == 0 ? "a\r\n" : "b\r\n^c\r\n";
    run.UseText(text);
    const IndexBuild build = BuildPhraseIndex(run.source, run.host.files, run.indexName);
    EXPECT_EQ(build.phraseCount, kMaxCountedPhrases);
    EXPECT_TRUE(build.indexWhole);
    EXPECT_EQ(run.dir.Read("FRASI.USS").size(), 4u * kMaxCountedPhrases);
    EXPECT_EQ(CountPhrasesLeftOut(run.source), extra);
    EXPECT_TRUE(IndexHoldsTogether(run.source, run.host.files, run.indexName, kMaxCountedPhrases));
    EXPECT_TRUE(GoToPhrase(run.source, run.host.files, run.indexName, kMaxCountedPhrases));
    PhraseBuffer last;
    ReadPhrase(run.source, last);
    EXPECT_EQ(test::Lines(last), (Phrase{"b", "c"}));
  }
}

TEST(PhraseIndex, NothingIsLeftOutOfAFileWithinTheLimits) {
  PhraseRun run;
  run.UseText("A\r\n;n\r\nB\r\n");
  EXPECT_EQ(CountPhrasesLeftOut(run.source), 0);
}

TEST(PhraseIndex, IndexThatCannotBeCreatedStillCounts) {
  PhraseRun run;
  run.UseText("A\r\nB\r\n");
  const IndexBuild build =
      BuildPhraseIndex(run.source, run.host.files, run.dir.File("NO_SUCH_DIR/FRASI.USS"));
  EXPECT_EQ(build.phraseCount, 2);
  EXPECT_FALSE(build.indexWhole);
  EXPECT_FALSE(run.host.files.ErrorPending());
  EXPECT_TRUE(BuildPhraseIndex(run.source, run.host.files, run.indexName).indexWhole);
}

TEST(PhraseIndex, TextPositionOfAClosedFileIsUnknownAndLeavesNoError) {
  PhraseRun run;
  run.UseText("abc\r\n");
  EXPECT_EQ(run.Text().Position(), -1);
  EXPECT_FALSE(run.host.files.ErrorPending());
}

// File services on which no file has a position, as on a pipe: every seek fails.
class UnseekableFiles : public testing::ForwardingFiles {
 public:
  using ForwardingFiles::ForwardingFiles;

  std::optional<std::int64_t> Seek(Handle, std::int64_t, platform::SeekFrom) override {
    ++seeks;
    RecordError(platform::fileerror::kSeekError);
    return std::nullopt;
  }

  int seeks = 0;
};

TEST(PhraseIndex, PhrasesOfAFileWithoutPositionsAreRecordedAsUnknown) {
  testing::TempDir dir;
  testing::FakeHost host;
  UnseekableFiles files(host.files);
  dir.Write("FRASI.TXT", "A (x)\r\nBB (y)\r\n^b\r\nCCC (z)\r\n");
  PhraseSource source = TextPhraseSource(files, host.heap, dir.File("FRASI.TXT"));
  EXPECT_EQ(BuildIndex(source, files, dir.File("FRASI.USS")), 3);
  EXPECT_EQ(dir.Read("FRASI.USS"), Entries({-1, -1, -1}));
  // Asked for every phrase: a failed answer is never taken as known.
  EXPECT_EQ(files.seeks, 3);
  EXPECT_FALSE(files.ErrorPending());
  // The seek fails as well and leaves the reading where it was.
  OpenSource(source);
  source.lines->ReadLine(source.lookAhead);
  source.lines->MoveTo(0);
  EXPECT_EQ(source.lines->Position(), -1);
  source.lines->ReadLine(source.lookAhead);
  EXPECT_EQ(source.lookAhead, "BB (y)");
  CloseSource(source);
}

TEST(PhraseIndex, FailedSeekChangesNothing) {
  PhraseRun run;
  run.UseText("abc\r\ndef\r\n");
  OpenSource(run.source);
  run.source.lines->ReadLine(run.source.lookAhead);
  const platform::Files::Handle handle = run.Text().file.handle;
  const std::size_t pos = run.Text().file.read.pos;
  const std::size_t end = run.Text().file.read.end;
  run.Text().file.handle = platform::Files::kNoHandle;
  run.Text().MoveTo(0);
  EXPECT_EQ(run.Text().file.read.pos, pos);
  EXPECT_EQ(run.Text().file.read.end, end);
  EXPECT_FALSE(run.host.files.ErrorPending());
  run.Text().file.handle = handle;
  run.source.lines->ReadLine(run.source.lookAhead);
  EXPECT_EQ(run.source.lookAhead, "def");
}

}  // namespace
}  // namespace mottario::phrases

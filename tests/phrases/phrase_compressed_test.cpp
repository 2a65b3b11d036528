// The phrase reader and the index build over compressed phrase files.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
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
    if (i <= 23)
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
      {"Line255CutTo80", {Repeat('x', 255), "^c"}, {{Repeat('x', 80), "c"}}},
      {"Line300CutTo80", {Repeat('y', 300), "B"}, {{Repeat('y', 80)}, {"B"}}},
      {"Phrase25KeepsFirst23", longPhrase, {kept, {"Next (A)"}}},
      {"LineFeedIsACharacter", {"A\n^b"}, {{"A\n^b"}}},
      {"CtrlZIsACharacter",
       {"A\x1A"
        "B",
        "^c"},
       {{"A\x1A"
         "B",
         "c"}}},
      {"NotesOnly", {";a", "", ";b"}, {{}}},
      {"EmptyText", {}, {}},
      {"LineOfSpaces", {"   ", "^b"}, {{"   ", "b"}}},
      {"OtherBytes", {"citt\x85 (Autore)", "perch\x8A"}, {{"citt\x85 (Autore)"}, {"perch\x8A"}}},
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

// The count is of phrases with lines; an index file of the name (of a text file beside) is
// left as it was.
TEST_P(CodedTable, CountsPhrasesAndLinesAndWritesNoIndex) {
  const auto& [c, method] = GetParam();
  PhraseRun run;
  run.UseCompressedLines(c.lines, static_cast<std::uint8_t>(method));
  run.dir.Write("FRASI.USS", "old index");
  const auto withLines = std::count_if(c.phrases.begin(), c.phrases.end(),
                                       [](const Phrase& phrase) { return !phrase.empty(); });
  EXPECT_EQ(BuildIndex(run.source, run.host.files, run.indexName),
            static_cast<std::int32_t>(withLines));
  EXPECT_EQ(run.dir.Read("FRASI.USS"), "old index");
  EXPECT_EQ(CountLines(run.source), static_cast<std::int32_t>(c.lines.size()));
  EXPECT_TRUE(run.source.lookAhead.Empty());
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
  // No index file is looked at.
  EXPECT_FALSE(run.dir.Exists("FRASI.USS"));
  EXPECT_FALSE(run.host.files.ErrorPending());
}

INSTANTIATE_TEST_SUITE_P(Compressed, CodedTable,
                         ::testing::Combine(::testing::ValuesIn(CodedCases()),
                                            ::testing::Values(0, 1)),
                         [](const auto& named) {
                           return std::string(std::get<0>(named.param).name) + "_Method" +
                                  std::to_string(std::get<1>(named.param));
                         });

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

// No index is tried where none could be made: the count comes without an error.
TEST(CompressedSource, IndexThatCouldNotBeCreatedIsNotTried) {
  PhraseRun run;
  run.UseCompressedLines({"A (x)", "B (y)", "^b"}, 1);
  EXPECT_EQ(BuildIndex(run.source, run.host.files, run.dir.File("NO_SUCH_DIR/FRASI.USS")), 2);
  EXPECT_FALSE(run.host.files.ErrorPending());
}

}  // namespace
}  // namespace mottario::phrases

/*
 * Checks what ScanReaderNotes reports about a phrase file: encoding, byte-order mark, line ends,
 * bytes beyond characters, and the lines or sayings that were cut or hold invalid bytes. Two
 * tables drive it, one for plain phrase text and one for cookie files; a parameterised test feeds
 * each row's bytes to a source, scans it and compares the notes with the row. ListOf turns the
 * scanner's lists into Listed values, which gtest can compare and print. Two single tests cover a
 * compressed source and reading phrases after a scan.
 */
#include "phrases/reader_notes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "phrases_test_support.h"

namespace mottario::phrases {
namespace {

using test::PhraseRun;
using test::Repeat;

// A NoteList in a form the tables can spell out: count is the full number of noted items and first
// the leading ones kept, so {7, {1, 2, 3, 4, 5}} means seven items of which five are listed. A
// plain {} expects none.
struct Listed {
  std::int32_t count = 0;
  std::vector<std::int32_t> first;
};

Listed ListOf(const NoteList& list) {
  Listed listed{list.count, {}};
  // The count may exceed the entries kept, so the loop stops at whichever ends first: a count of 7
  // with 5 slots copies 5, and a count of 1 leaves the unused slots out.
  for (std::int32_t i = 0; i < list.count && i < static_cast<std::int32_t>(list.first.size()); ++i)
    listed.first.push_back(list.first[static_cast<std::size_t>(i)]);
  return listed;
}

bool operator==(const Listed& a, const Listed& b) {
  return a.count == b.count && a.first == b.first;
}
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Listed. A
// failed comparison then shows 7 { 1 2 3 4 5 }.
void PrintTo(const Listed& listed, std::ostream* out) {
  *out << listed.count << " {";
  for (std::int32_t n : listed.first)
    *out << ' ' << n;
  *out << " }";
}

struct NotesCase {
  const char* name;
  std::string bytes;
  TextEncoding encoding;
  bool byteOrderMark;
  std::int32_t crLf, lf, cr;
  // A character of n bytes adds n - 1, so one of two, one of three and one of four bytes give 1 +
  // 2 + 3 = 6. The byte-order mark adds 2; an invalid byte counts as a character and adds nothing.
  std::int64_t bytesBeyondCharacters;
  // cutLines and invalidBytes hold line numbers, cutSayings the sayings' positions in the file,
  // all counted from 1. Lines starting with ';' are expected in neither line list, however long or
  // invalid they are.
  Listed cutLines, cutSayings, invalidBytes;
};

std::string LongSaying(int lines) {
  std::string bytes = "S\r\n";
  // Starts at 2 because the opening S is the first line. The table brackets the limit this way:
  // sayings of 1001 and 1005 lines are noted as cut, one of 1000 is not.
  for (int i = 2; i <= lines; ++i)
    bytes += "^" + std::to_string(i) + "\r\n";
  return bytes;
}

// The bound is inclusive and counts the caret: a line of kLine bytes is whole, while '^' followed
// by kLine more is cut.
constexpr std::size_t kLine = kMaxLineBytes;

const NotesCase kNotesCases[] = {
    {"OldCollection", "A (x)\r\n^b\r\nC\r\n", TextEncoding::Cp437, false, 3, 0, 0, 0, {}, {}, {}},
    {"LastLineWithoutEnd", "A\nB\r\nC\rD", TextEncoding::Cp437, false, 1, 1, 1, 0, {}, {}, {}},
    {"Cp437BoxAndAccentsStayCp437",
     "\xC9\xCD\xCD\xBB\r\n^\xBA Citt\x85 \xBA\r\n",
     TextEncoding::Cp437,
     false,
     2,
     0,
     0,
     0,
     {},
     {},
     {}},
    // One character of two bytes, one of three, one of four.
    {"Utf8WithoutMark",
     "La citt\xC3\xA0 \xE2\x82\xAC \xF0\x9F\x98\x80 (Io)\n",
     TextEncoding::Utf8,
     false,
     0,
     1,
     0,
     6,
     {},
     {},
     {}},
    {"Utf8WithMark",
     "\xEF\xBB\xBF"
     "A\r\n",
     TextEncoding::Utf8,
     true,
     1,
     0,
     0,
     2,
     {},
     {},
     {}},
    {"CutLinesOfEachKind",
     Repeat('x', kLine + 1) + "\n^" + Repeat('y', kLine) + "\n" + Repeat('z', kLine) +
         "\xC3\xA0\n;" + Repeat('n', kLine + 1) + "\n" + Repeat('z', kLine) + "\n",
     TextEncoding::Utf8,
     false,
     0,
     5,
     0,
     1,  // the "à" read at the bound, though not kept
     {3, {1, 2, 3}},
     {},
     {}},
    {"CutSayings",
     LongSaying(1001) + LongSaying(1000) + LongSaying(1005),
     TextEncoding::Cp437,
     false,
     3006,
     0,
     0,
     0,
     {},
     {2, {1, 3}},
     {}},
    {"InvalidBytes",
     "\xEF\xBB\xBF\xE2\x80\x9C"
     "a\xE2\x80\x9D\n;\xFF\nb\xFF\n\xE2\x80\x99x\n",
     TextEncoding::Utf8,
     true,
     0,
     4,
     0,
     2 + 6,
     {},
     {},
     {1, {3}}},
    {"ManyNotedLinesKeepTheFirstFive",
     [] {
       std::string bytes;
       for (int i = 0; i < 7; ++i)
         bytes += Repeat('w', kLine + 5) + "\r\n";
       return bytes;
     }(),
     TextEncoding::Cp437,
     false,
     7,
     0,
     0,
     0,
     {7, {1, 2, 3, 4, 5}},
     {},
     {}},
    {"Empty", "", TextEncoding::Cp437, false, 0, 0, 0, 0, {}, {}, {}},
};

class ReaderNotesTable : public ::testing::TestWithParam<NotesCase> {};

TEST_P(ReaderNotesTable, TellsWhatTheReaderFound) {
  const NotesCase& c = GetParam();
  PhraseRun run;
  run.UseText(c.bytes);
  const ReaderNotes notes = ScanReaderNotes(run.source);
  // The test mode's report takes its line count from the notes' read.
  EXPECT_EQ(notes.lines, CountLines(run.source));
  EXPECT_EQ(notes.encoding, c.encoding);
  EXPECT_EQ(notes.byteOrderMark, c.byteOrderMark);
  EXPECT_EQ(notes.crLfLines, c.crLf);
  EXPECT_EQ(notes.lfLines, c.lf);
  EXPECT_EQ(notes.crLines, c.cr);
  EXPECT_EQ(ListOf(notes.cutLines), c.cutLines);
  EXPECT_EQ(ListOf(notes.cutSayings), c.cutSayings);
  EXPECT_EQ(notes.bytesBeyondCharacters, c.bytesBeyondCharacters);
  EXPECT_EQ(ListOf(notes.invalidBytes), c.invalidBytes);
  EXPECT_FALSE(PhraseFollows(run.source));
  EXPECT_FALSE(run.host.files.ErrorPending());
}

INSTANTIATE_TEST_SUITE_P(Files, ReaderNotesTable, ::testing::ValuesIn(kNotesCases),
                         [](const auto& named) { return std::string(named.param.name); });

TEST(ReaderNotes, CompressedFileGivesTheDefaults) {
  PhraseRun run;
  run.UseCompressedLines({Repeat('x', 90), "^b"}, 0);
  const ReaderNotes notes = ScanReaderNotes(run.source);
  EXPECT_FALSE(notes.lines);  // counted by the report itself
  EXPECT_EQ(notes.crLfLines + notes.lfLines + notes.crLines, 0);
  EXPECT_EQ(notes.cutLines.count, 0);
  EXPECT_EQ(notes.encoding, TextEncoding::Cp437);
}

// A cookie file tells its encoding, line ends and characters too: UTF-8 with LF, or CR LF, or
// code page 437; and the sayings past a saying's bounds.
struct CookieNotesCase {
  const char* name;
  std::string bytes;
  TextEncoding encoding;
  std::int32_t crLf, lf;
  std::int64_t bytesBeyondCharacters;
  Listed cutSayings;
};

std::string ManyLines(int lines) {
  std::string bytes;
  for (int i = 0; i < lines; ++i)
    bytes += "riga\n";
  return bytes;
}

// Separators are lines too: LongCookieCut has 1200 lines in its second cookie plus two short
// cookies and two % lines, which makes 1204 LF.
const CookieNotesCase kCookieNotesCases[] = {
    {"Utf8Lf", "Città è bella.\n%\nЛенин\n\t-- Io\n", TextEncoding::Utf8, 0, 4, 2 + 5, {}},
    {"Utf8CrLf", "Città\r\n%\r\nDue\r\n", TextEncoding::Utf8, 3, 0, 1, {}},
    {"Cp437", "Citt\x85\n%\nDue", TextEncoding::Cp437, 0, 2, 0, {}},
    {"LongCookieCut",
     "Uno\n%\n" + ManyLines(1200) + "%\nTre\n",
     TextEncoding::Cp437,
     0,
     1204,
     0,
     {1, {2}}},
};

class CookieNotes : public ::testing::TestWithParam<CookieNotesCase> {};

TEST_P(CookieNotes, TellWhatTheReaderFound) {
  const CookieNotesCase& c = GetParam();
  testing::FakeHost host;
  testing::TempDir dir;
  dir.Write("biscotti", c.bytes);
  PhraseSource source = CookiePhraseSource(host.files, host.heap, dir.File("biscotti"));
  const ReaderNotes notes = ScanReaderNotes(source);
  EXPECT_EQ(notes.encoding, c.encoding);
  EXPECT_EQ(notes.crLfLines, c.crLf);
  EXPECT_EQ(notes.lfLines, c.lf);
  // A last line without a newline adds no line end but is still a line, so the Cp437 row has two
  // LF and three lines. back() needs at least one byte in every row.
  EXPECT_EQ(notes.lines, c.crLf + c.lf + (c.bytes.back() == '\n' ? 0 : 1));
  EXPECT_EQ(notes.bytesBeyondCharacters, c.bytesBeyondCharacters);
  EXPECT_EQ(ListOf(notes.cutSayings), c.cutSayings);
  EXPECT_FALSE(PhraseFollows(source));
}

INSTANTIATE_TEST_SUITE_P(Files, CookieNotes, ::testing::ValuesIn(kCookieNotesCases),
                         [](const auto& named) { return std::string(named.param.name); });

// After the scan the source reads its phrases from the start as before.
TEST(ReaderNotes, SourceReadsOnAfterTheScan) {
  PhraseRun run;
  run.UseText(
      "\xEF\xBB\xBF"
      "A\n^b\nC\n");
  ScanReaderNotes(run.source);
  EXPECT_EQ(test::ReadAllPhrases(run.source), (std::vector<test::Phrase>{{"A", "b"}, {"C"}}));
}

}  // namespace
}  // namespace mottario::phrases

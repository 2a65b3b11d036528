/*
 * Runs the whole application sequence in test mode on a fake host and checks what it leaves
 * behind: screen rows, colour attributes, sounds and the bytes of the usage file. The fixture
 * writes a phrase file with a fixed date into a temporary folder, queues the keys, runs the
 * sequence and reads the finished screen back. The hint row divides that screen into the report
 * above it and the browser's output below it. Report texts and key scripts are tables that feed
 * two parameterised suites. A usage file, where a test needs one, must be written before the run
 * with the phrase file's own size and stamp.
 */
#include "testmode/test_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/phrase_files.h"
#include "app/run_sequence.h"
#include "cmdline/command_line.h"
#include "platform_testing/fake_host.h"

namespace mottario::testing {
namespace {

using platform::DateTime;
using platform::PackDateTime;
using Rows = std::vector<std::string>;

// Besides being checked as text, this row is the landmark by which BrowserRows and FirstBrowserRow
// find the browser's output, so a change of its wording reaches nearly every test here.
const std::string kHint = "(premi UN TASTO per visualizzare una a una tutte le frasi)";

// The options of a test-mode run on the file.
cmdline::Options TestOptions(std::string_view file, std::int16_t text = 15, std::int16_t author = 7,
                             std::int16_t background = 0) {
  cmdline::Options options;
  options.typedName = file;
  options.fileName = file;
  // With the defaults 15, 7 and 0 the attributes come out as 0x0F for text and 0x07 for the author
  // colour: the background fills the high four bits, the foreground the low four.
  options.textColour = text;
  options.authorColour = author;
  options.backgroundColour = background;
  options.testMode = true;
  return options;
}

// One-digit day, month, hour and minute show that the report does not pad them: the row reads
// "5/1/2024, 9:5".
const DateTime kFifthOfJanuary{2024, 1, 5, 9, 5, 0};

// A row that the 79-dash separator was written on before text.
std::string Over(std::string_view text) {
  std::string row(79, '-');
  // Overwrites the dashes from the left and leaves the rest standing: "--- Frase 1 " has 12
  // characters, so 67 dashes follow it. The min keeps the replaced range within the row; a text
  // longer than 79 characters would replace all the dashes and appear whole.
  row.replace(0, std::min(text.size(), row.size()), text);
  return row;
}
std::string Header(int n) {
  return Over("--- Frase " + std::to_string(n) + " ");
}
// Expected only where S was pressed, directly before a Jump row. After any other key in these
// scripts no prompt is left between one saying and the next header or closing row.
const std::string kPrompt =
    Over("------ (UN TASTO per la successiva; [P]recedente; [S]alta a; [ESC]e) ");
std::string Jump(std::string_view typed) {
  std::string row = "Numero di FRASE a cui SALTARE = ";
  row += typed;
  // Blanks at the end are cut from the expected row, so Jump("") ends in "=" and an entry of
  // blanks alone gives the same row as an empty one. Blanks before or inside the entry stay.
  while (!row.empty() && row.back() == ' ')
    row.pop_back();
  return row;
}
// The upper bound is the number of sayings in kThreeLines and must change with it. Zero, negative
// numbers and a number as large as 99999999999 get this answer, not the one for text that is no
// number.
const std::string kOutOfRange = "Numero Fuori Intervallo (1-3)";
// The byte 0x8A is the accented e of code page 437, in which the expected rows are written. The
// blank after it also ends the hex escape. The answer is given to "abc", "2x" and "$ZZ", while
// "$2" is a valid entry.
const std::string kNotANumber = "Non \x8A un Numero";
const std::string kCompleted = Over("-- Visualizzazione Completata ");
const std::string kAborted = Over("-- Visualizzazione Abortita! ");

// Six lines but three sayings, so that the two counts of the report differ. The line with the
// semicolon belongs to no saying, and the empty line does not end the second one, because the line
// after it starts with ^ and continues it.
const std::vector<std::string> kThreeLines = {"; tre detti",        "Prima frase. (A)",
                                              "Seconda frase,",     "",
                                              "^su due righe. (B)", "Terza frase. (C)"};
const Rows kP1 = {"Prima frase. (A)"};
// As shown on the screen: the empty line between the two parts is dropped and so is the ^ that
// marks the continuation.
const Rows kP2 = {"Seconda frase,", "su due righe. (B)"};
const Rows kP3 = {"Terza frase. (C)"};

std::string TextOf(const std::vector<std::string>& lines) {
  std::string text;
  // The last line gets its line end too, so six lines give the "6 CR LF" of the report. An empty
  // list gives an empty file.
  for (const std::string& line : lines)
    text += line + "\r\n";
  return text;
}

// Lets an expected screen be written as a mix of single rows in braces and the ready-made rows of
// a saying, joined in the order given.
Rows Join(std::initializer_list<Rows> parts) {
  Rows rows;
  for (const Rows& part : parts)
    rows.insert(rows.end(), part.begin(), part.end());
  return rows;
}

// GoogleTest builds a new fixture object for each test, so the folder, the host, its queued keys
// and its screen start afresh and no usage file carries over from one test to another.
class TestModeTest : public ::testing::Test {
 protected:
  void WritePhraseFile(std::string_view name, const std::string& bytes,
                       const DateTime& when = kFifthOfJanuary) {
    // The bytes go in first and the date is set after them, since writing would move the
    // modification time to the present. The reported date, and the stamp by which a usage file
    // fits its phrase file, both rest on this order.
    dir.Write(name, bytes);
    platform::PosixFiles files;
    const auto handle = files.Open(dir.File(name), platform::OpenMode::Read);
    // Fatal assertions need a function that returns void, and they leave only this helper: the
    // calling test goes on after a failure here.
    ASSERT_NE(handle, platform::Files::kNoHandle);
    ASSERT_TRUE(files.SetStamp(handle, PackDateTime(when)));
    files.Close(handle);
  }

  // The three sayings as a text or a compressed phrase file.
  std::string WriteThree(bool compressed) {
    const std::string name = compressed ? "TRE.CMP" : "TRE.TXT";
    WritePhraseFile(name, compressed ? CompressedPhraseFile(kThreeLines) : TextOf(kThreeLines));
    return name;
  }

  // A test-mode run on the file with the keys; the screen's rows.
  Rows RunTest(std::string_view name, std::string_view keys) {
    // The keys must be queued before the run, which reads them while it goes on and returns only
    // at its end.
    host.keys.Add(keys);
    const int exitCode = app::RunSequence(host.services, TestOptions(dir.File(name)));
    // A run ended with Escape must return 0 as well as one that reaches the last saying. Non-fatal
    // checks are used here because the method returns a value.
    EXPECT_EQ(exitCode, 0);
    // Whatever the run took from the host's heap must be given back by its end, on each path the
    // tests take: the end of the sayings, Escape or keys that run out.
    EXPECT_EQ(host.heap.Used(), 0u);
    return ScreenRows(host.console);
  }

  // The rows after the hint that ends the report: the browser's.
  static Rows BrowserRows(const Rows& rows) {
    const auto hint = std::find(rows.begin(), rows.end(), kHint);
    // Without the hint the result is empty, so the comparison in the test fails with a readable
    // difference and hint + 1 is never formed past the end.
    return hint == rows.end() ? Rows{} : Rows(hint + 1, rows.end());
  }
  // The screen row (from 1) of the browser's first row.
  int FirstBrowserRow() const {
    const Rows rows = ScreenRows(host.console);
    // The index counts from 0, so one is added to make it a screen row and one more to step past
    // the hint. In a text file's report the hint has index 16, is screen row 17, and the browser
    // starts at row 18.
    return static_cast<int>(std::find(rows.begin(), rows.end(), kHint) - rows.begin()) + 2;
  }

  TempDir dir;
  FakeHost host{1u << 24, 200};
};

TEST_F(TestModeTest, TitleAndReportOfATextFile) {
  const std::string name = WriteThree(false);
  const std::string given = dir.File(name);
  const Rows rows = RunTest(name, "\x1b");
  // The underline is 17 longer than the name: 15 characters for the words before it with the
  // opening quote, and 2 for the closing quote and colon.
  const Rows expected = {
      "",
      "  - MOTTARIO 3.5 - Un Detto Diverso a Ogni Avvio",
      std::string(40, ' ') + "(Programma Libero per il Terminale)",
      "",
      "",
      "TEST del File \"" + given + "\":",
      std::string(given.size() + 17, '-'),
      " Tipo File: Testo",
      "Data & Ora: 5/1/2024, 9:5",
      "Dimensione: " + std::to_string(TextOf(kThreeLines).size()) + " Byte (o caratteri)",
      " Lunghezza: 6 Linee di Testo",
      " Struttura: 3 Frasi (di una o pi\x97 linee)",
      "  Utilizzo: 0 Frasi gi\x85 Utilizzate",
      "  Codifica: Pagina di Codici 437",
      "Fine Linea: 6 CR LF",
      "",
      kHint,
      kAborted,
  };
  EXPECT_EQ(rows, expected);

  // Title colours: the banner on blue, the report in the text colour, the hint in the
  // author colour, all on the chosen background.
  EXPECT_EQ(host.console.At(1, 1).attr, 0x17);
  // At takes the column first, then the row, both from 1. Two blanks, a dash and a blank come
  // before the M, which puts it in column 5.
  EXPECT_EQ(host.console.At(5, 2).attr, 0x1F);   // "MOTTARIO"
  EXPECT_EQ(host.console.At(41, 3).attr, 0x13);  // "("
  EXPECT_EQ(host.console.At(1, 6).attr, 0x0F);
  EXPECT_EQ(host.console.At(1, 7).attr, 0x07);
  EXPECT_EQ(host.console.At(2, 8).attr, 0x0F);
  EXPECT_EQ(host.console.At(3, 14).attr, 0x0F);  // the reader's notes
  EXPECT_EQ(host.console.At(1, 17).attr, 0x07);
}

// After the report, what the reader found in the file: here a UTF-8 file with LF and CR LF
// line ends, its characters fewer than its bytes, and a line longer than 80 characters, which
// is kept whole and needs no note.
TEST_F(TestModeTest, ReaderNotesFollowTheReport) {
  // The first line has 16 + 70 + 4 = 90 characters. The multi-byte characters add 1 + 2 + 1 + 2 in
  // the second line and 2 in the third, 8 bytes in all beyond the character count.
  const std::string text = "Una riga lunga: " + std::string(70, 'x') + " (A)\n" +
                           "Perch\xC3\xA9 \xE2\x80\x9Cs\xC3\xAC\xE2\x80\x9D (B)\r\n" +
                           "Un segno \xE2\x98\x83 ignoto. (C)\n";
  WritePhraseFile("NOTE.TXT", text);
  const Rows rows = RunTest("NOTE.TXT", "\x1b");
  ASSERT_GE(rows.size(), 13u);
  const auto hint = std::find(rows.begin(), rows.end(), kHint);
  ASSERT_NE(hint, rows.end());
  EXPECT_EQ(Rows(rows.begin() + 13, hint),
            (Rows{"  Codifica: UTF-8", "Fine Linea: 1 CR LF, 2 LF", ""}));
  // For UTF-8 the row gives bytes and characters apart, the second 8 lower, where a code page 437
  // file has one number for both.
  const std::string size = "Dimensione: " + std::to_string(text.size()) + " Byte, " +
                           std::to_string(text.size() - 8) + " Caratteri";
  EXPECT_NE(std::find(rows.begin(), rows.end(), size), rows.end()) << size;
}

// The encoding and line-end rows are missing for a compressed file, so the blank row and the hint
// move up by two, to indexes 13 and 14.
TEST_F(TestModeTest, ReaderNotesNoneForACompressedFile) {
  const Rows rows = RunTest(WriteThree(true), "\x1b");
  ASSERT_GE(rows.size(), 15u);
  EXPECT_EQ(rows[12], "  Utilizzo: 0 Frasi gi\x85 Utilizzate");
  EXPECT_EQ(rows[13], "");
  EXPECT_EQ(rows[14], kHint);
}

TEST_F(TestModeTest, UnderlineFollowsTheGivenName) {
  // A base name of ten letters, longer than the eight of a DOS name, has to appear uncut and
  // stretch the underline with it.
  WritePhraseFile("FRASIBELLE.TXT", TextOf(kThreeLines));
  const Rows rows = RunTest("FRASIBELLE.TXT", "\x1b");
  ASSERT_GE(rows.size(), 7u);
  EXPECT_EQ(rows[5], "TEST del File \"" + dir.File("FRASIBELLE.TXT") + "\":");
  EXPECT_EQ(rows[6].size(), dir.File("FRASIBELLE.TXT").size() + 17);
}

// A name in other scripts is shown in its own characters and underlined to its columns: à
// takes two bytes and one column, 文件 six bytes and four columns.
TEST_F(TestModeTest, UnderlineFollowsTheColumnsOfANameInAnyScript) {
  const std::string name = "citt\u00E0-\u6587\u4EF6.TXT";
  WritePhraseFile(name, TextOf(kThreeLines));
  RunTest(name, "\x1b");
  // Read again as UTF-8, because the rows that RunTest returns cannot be compared with a name
  // holding these characters.
  const Rows rows = ScreenUtf8Rows(host.console);
  ASSERT_GE(rows.size(), 7u);
  EXPECT_EQ(rows[5], "TEST del File \"" + dir.File(name) + "\":");
  // Bytes exceed columns by 1 for the accented letter and by 2 for the two ideographs, hence the 3
  // taken off. The sum holds as long as the folder's path has one column per byte.
  EXPECT_EQ(rows[6], std::string(dir.File(name).size() - 3 + 17, '-'));
}

// The four expected rows are those that vary: they are compared with screen rows 7, 10, 11 and 12,
// counted from 0, while the test works out the date and size rows itself. Bit 0 of marks is the
// first saying: "\x05" is binary 101, the first and third used, so the usage row says 2. For a
// text file the method is not used.
struct ReportCase {
  const char* label;
  bool compressed;
  int method;
  std::vector<std::string> lines;
  std::string marks;  // usage bits written before the run, none when empty
  Rows expected;      // report rows: kind, then lines, phrases, usage
};

class ReportTest : public TestModeTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ReportTest, KindCountsAndPluralEndings) {
  const ReportCase& c = GetParam();
  const std::string name = c.compressed ? "R.CMP" : "R.TXT";
  const std::string bytes =
      c.compressed ? CompressedPhraseFile(c.lines, c.method) : TextOf(c.lines);
  WritePhraseFile(name, bytes, {2031, 12, 25, 23, 59, 58});
  const std::uint32_t stamp = PackDateTime({2031, 12, 25, 23, 59, 58});
  std::string usageBefore;
  if (!c.marks.empty()) {
    // The number of sayings is taken from the expected structure row, whose label with its blanks
    // is 12 characters long; stoi stops at the blank after the digits. Changing that label means
    // changing the 12.
    const int phrases = std::stoi(c.expected[2].substr(12));
    // Size and stamp are those of the phrase file just written, so the usage file fits it and its
    // marks count in the report.
    usageBefore = UsageFileBytes(phrases, static_cast<std::int32_t>(bytes.size()), stamp, c.marks);
    dir.Write("R.USO", usageBefore);
  }

  const Rows rows = RunTest(name, "\x1b");
  ASSERT_GE(rows.size(), 13u);
  EXPECT_EQ(rows[7], c.expected[0]);
  EXPECT_EQ(rows[8], "Data & Ora: 25/12/2031, 23:59");
  EXPECT_EQ(rows[9], "Dimensione: " + std::to_string(bytes.size()) + " Byte (o caratteri)");
  EXPECT_EQ(Rows(rows.begin() + 10, rows.begin() + 13),
            Rows(c.expected.begin() + 1, c.expected.end()));
  // Holds only while a case leaves at least one saying unmarked: a file with all of them marked is
  // cleared by the run and written anew.
  if (!usageBefore.empty()) {
    EXPECT_EQ(dir.Read("R.USO"), usageBefore) << "test mode marks nothing";
  }
}

// Zero, one and several appear for lines, sayings and used sayings, because noun and participle
// change their endings together: "1 Frase" goes with "Utilizzata", "0 Frasi" with "Utilizzate".
const ReportCase kReportCases[] = {
    {"EmptyText",
     false,
     0,
     {},
     "",
     {" Tipo File: Testo", " Lunghezza: 0 Linee di Testo",
      " Struttura: 0 Frasi (di una o pi\x97 linee)", "  Utilizzo: 0 Frasi gi\x85 Utilizzate"}},
    {"OneLineText",
     false,
     0,
     {"Solo. (Io)"},
     "",
     {" Tipo File: Testo", " Lunghezza: 1 Linea di Testo",
      " Struttura: 1 Frase (di una o pi\x97 linee)", "  Utilizzo: 0 Frasi gi\x85 Utilizzate"}},
    {"OneOfTwoUsed",
     false,
     0,
     {"Uno. (A)", "Due. (B)"},
     "\x02",
     {" Tipo File: Testo", " Lunghezza: 2 Linee di Testo",
      " Struttura: 2 Frasi (di una o pi\x97 linee)", "  Utilizzo: 1 Frase gi\x85 Utilizzata"}},
    {"SeveralText",
     false,
     0,
     kThreeLines,
     "\x05",
     {" Tipo File: Testo", " Lunghezza: 6 Linee di Testo",
      " Struttura: 3 Frasi (di una o pi\x97 linee)", "  Utilizzo: 2 Frasi gi\x85 Utilizzate"}},
    {"EmptyCompressed",
     true,
     0,
     {},
     "",
     {" Tipo File: Semi-Compresso, metodo 0", " Lunghezza: 0 Linee di Testo",
      " Struttura: 0 Frasi (di una o pi\x97 linee)", "  Utilizzo: 0 Frasi gi\x85 Utilizzate"}},
    {"OneLineMethod1",
     true,
     1,
     {"Solo. (Io)"},
     "",
     {" Tipo File: Semi-Compresso, metodo 1", " Lunghezza: 1 Linea di Testo",
      " Struttura: 1 Frase (di una o pi\x97 linee)", "  Utilizzo: 0 Frasi gi\x85 Utilizzate"}},
    {"SeveralMethod5",
     true,
     5,
     kThreeLines,
     "\x04",
     {" Tipo File: Semi-Compresso, metodo 5", " Lunghezza: 6 Linee di Testo",
      " Struttura: 3 Frasi (di una o pi\x97 linee)", "  Utilizzo: 1 Frase gi\x85 Utilizzata"}},
};

// The label becomes part of the test's name, so it must be unique in its table and made of letters
// and digits alone, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Files, ReportTest, ::testing::ValuesIn(kReportCases),
                         [](const auto& named) { return std::string(named.param.label); });

TEST(PluralFormTest, SingularOnlyForOne) {
  EXPECT_EQ(testmode::PluralForm(1, "Frase", "Frasi"), "Frase");
  // Only the value 1 itself is singular: 11, which ends in 1, and -1 are not. The last two values
  // lie on either side of the signed 32-bit limit.
  for (std::int64_t count : {0LL, 2LL, 11LL, -1LL, 2147483647LL, 2147483648LL}) {
    EXPECT_EQ(testmode::PluralForm(count, "Frase", "Frasi"), "Frasi") << count;
  }
}

struct BrowseCase {
  const char* label;
  // A hex escape swallows every hex digit behind it, so Escape followed by a digit or a letter
  // from a to f has to be split into two adjacent literals.
  std::string keys;
  Rows expected;  // rows from the first key on
};

class BrowseTest : public TestModeTest,
                   public ::testing::WithParamInterface<std::tuple<BrowseCase, bool>> {};

// The same key scripts on the text and on the compressed form of one file: a jump in a
// compressed file shows what paging to the phrase shows.
TEST_P(BrowseTest, KeysAndScreens) {
  const auto& [c, compressed] = GetParam();
  const std::string name = WriteThree(compressed);
  const Rows rows = RunTest(name, c.keys);
  EXPECT_EQ(BrowserRows(rows), c.expected);
  // The script must be used up exactly: a run that ends too early leaves keys behind and fails
  // here even if its rows look right.
  EXPECT_EQ(host.keys.Remaining(), 0u);
}

// The first key shows the first saying, and a key after the last one completes the run. In "
// s2\r  " three blanks show 1, 2 and 3, the jump shows 2, a blank shows 3 and the last blank
// completes. When the keys run out the run counts as aborted, which is why "x\r\x1b[B", ending in
// the Down key, closes with that row. The table is built from constants such as kPrompt and kP1,
// which must stay above it, since globals of one source file are initialised in order of
// definition.
const BrowseCase kBrowseCases[] = {
    {"AllToTheEnd", "    ",
     Join({{Header(1)}, kP1, {Header(2)}, kP2, {Header(3)}, kP3, {kCompleted}})},
    {"EscapeFirst", "\x1b", {kAborted}},
    {"EscapeInTheMiddle", "  \x1b", Join({{Header(1)}, kP1, {Header(2)}, kP2, {kAborted}})},
    {"OtherKeysGoOn", "x\r\x1b[B",
     Join({{Header(1)}, kP1, {Header(2)}, kP2, {Header(3)}, kP3, {kAborted}})},
    {"JumpToOneFromTheLast", "   S1\r\x1b",
     Join({{Header(1)},
           kP1,
           {Header(2)},
           kP2,
           {Header(3)},
           kP3,
           {kPrompt, Jump("1"), Header(1)},
           kP1,
           {kAborted}})},
    {"JumpToTheLast", " s3\r ",
     Join({{Header(1)}, kP1, {kPrompt, Jump("3"), Header(3)}, kP3, {kCompleted}})},
    {"JumpBackAndOn", "   s2\r  ",
     Join({{Header(1)},
           kP1,
           {Header(2)},
           kP2,
           {Header(3)},
           kP3,
           {kPrompt, Jump("2"), Header(2)},
           kP2,
           {Header(3)},
           kP3,
           {kCompleted}})},
    // A wrong entry is told of and the question comes again, until a good one.
    {"JumpToZeroThenToTwo", " s0\r2\r\x1b",
     Join({{Header(1)},
           kP1,
           {kPrompt, Jump("0"), kOutOfRange, Jump("2"), Header(2)},
           kP2,
           {kAborted}})},
    {"JumpToMinusFiveThenToThree", " s-5\r3\r ",
     Join({{Header(1)},
           kP1,
           {kPrompt, Jump("-5"), kOutOfRange, Jump("3"), Header(3)},
           kP3,
           {kCompleted}})},
    {"JumpBeyondTheCountThenToOne", " s4\r1\r\x1b",
     Join({{Header(1)},
           kP1,
           {kPrompt, Jump("4"), kOutOfRange, Jump("1"), Header(1)},
           kP1,
           {kAborted}})},
    {"JumpTo999ThenToTwo", "   s999\r2\r\x1b",
     Join({{Header(1)},
           kP1,
           {Header(2)},
           kP2,
           {Header(3)},
           kP3,
           {kPrompt, Jump("999"), kOutOfRange, Jump("2"), Header(2)},
           kP2,
           {kAborted}})},
    {"JumpToANumberTooLargeForItsBits", " s99999999999\r\x1b\x1b",
     Join({{Header(1)}, kP1, {kPrompt, Jump("99999999999"), kOutOfRange, Jump(""), kAborted}})},
    {"JumpToLettersThenToThree", " sabc\r3\r ",
     Join({{Header(1)},
           kP1,
           {kPrompt, Jump("abc"), kNotANumber, Jump("3"), Header(3)},
           kP3,
           {kCompleted}})},
    {"JumpToDigitsAndLetters", " s2x\r$ZZ\r2\r\x1b",
     Join({{Header(1)},
           kP1,
           {kPrompt, Jump("2x"), kNotANumber, Jump("$ZZ"), kNotANumber, Jump("2"), Header(2)},
           kP2,
           {kAborted}})},
    {"BlanksAroundTheEntry", " s  3 1\r\x1b",
     Join({{Header(1)}, kP1, {kPrompt, Jump("  3 1"), Header(3)}, kP3, {kAborted}})},
    {"HexadecimalEntry", " s$2\r\x1b",
     Join({{Header(1)}, kP1, {kPrompt, Jump("$2"), Header(2)}, kP2, {kAborted}})},
    // Giving the jump up stays on the saying shown: its prompt comes again, and going back
    // from there reaches the one before it.
    {"EscapeCancelsTheJump", "  s12\x1bp\x1b",
     Join({{Header(1)}, kP1, {Header(2)}, kP2, {kPrompt, Jump("12"), Header(1)}, kP1, {kAborted}})},
    {"EmptyLineCancelsTheJump", "  s\rP\x1b",
     Join({{Header(1)}, kP1, {Header(2)}, kP2, {kPrompt, Jump(""), Header(1)}, kP1, {kAborted}})},
    {"BlankLineCancelsTheJump", "  s  \r  ",
     Join({{Header(1)}, kP1, {Header(2)}, kP2, {kPrompt, Jump(""), Header(3)}, kP3, {kCompleted}})},
    {"EscapeAtTheJumpThenEscapeEnds", " s\x1b\x1b",
     Join({{Header(1)}, kP1, {kPrompt, Jump(""), kAborted}})},
    {"CancelAfterTheLastThenAKeyCompletes", "   s0\r\r ",
     Join({{Header(1)},
           kP1,
           {Header(2)},
           kP2,
           {Header(3)},
           kP3,
           {kPrompt, Jump("0"), kOutOfRange, Jump(""), kCompleted}})},
    {"InputEndsInTheJump", " s3", Join({{Header(1)}, kP1, {kPrompt, Jump("3"), kAborted}})},
    // Back one saying: P, p, Up or Page Up; from the first, the first again.
    {"BackFromThreeToTwo", "   P  ",
     Join({{Header(1)},
           kP1,
           {Header(2)},
           kP2,
           {Header(3)},
           kP3,
           {Header(2)},
           kP2,
           {Header(3)},
           kP3,
           {kCompleted}})},
    {"BackByUpAndPageUpAndAtTheFirst", "  \x1b[A\x1b[5~p\x1b",
     Join({{Header(1)},
           kP1,
           {Header(2)},
           kP2,
           {Header(1)},
           kP1,
           {Header(1)},
           kP1,
           {Header(1)},
           kP1,
           {kAborted}})},
    {"BackBeforeTheFirstShowsTheFirst", "P\x1b", Join({{Header(1)}, kP1, {kAborted}})},
    // Home and End, in the spellings terminals send them.
    {"HomeGoesToTheFirst", "   \x1b[H \x1bOH\x1b[1~\x1b",
     Join({{Header(1)},
           kP1,
           {Header(2)},
           kP2,
           {Header(3)},
           kP3,
           {Header(1)},
           kP1,
           {Header(2)},
           kP2,
           {Header(1)},
           kP1,
           {Header(1)},
           kP1,
           {kAborted}})},
    {"EndGoesToTheLast", " \x1b[F\x1b[4~ ",
     Join({{Header(1)}, kP1, {Header(3)}, kP3, {Header(3)}, kP3, {kCompleted}})},
    {"EndAsTheFirstKey", "\x1bOFP\x1b", Join({{Header(3)}, kP3, {Header(2)}, kP2, {kAborted}})},
};

INSTANTIATE_TEST_SUITE_P(Scripts, BrowseTest,
                         ::testing::Combine(::testing::ValuesIn(kBrowseCases), ::testing::Bool()),
                         [](const auto& named) {
                           // Each script runs twice, so the suffix is needed to keep the two names
                           // apart.
                           return std::string(std::get<0>(named.param).label) +
                                  (std::get<1>(named.param) ? "Compressed" : "Text");
                         });

TEST_F(TestModeTest, NoPhrasesEndAfterTheFirstKey) {
  WritePhraseFile("VUOTO.TXT", "");
  // With no saying to show, the key that would bring up the first one completes the browsing at
  // once, without any header.
  EXPECT_EQ(BrowserRows(RunTest("VUOTO.TXT", "x")), Rows{kCompleted});
}

TEST_F(TestModeTest, MissingAuthorRaisesTheWarning) {
  WritePhraseFile("SENZA.TXT", TextOf({"Un detto senza autore", "Con autore. (X)"}));
  const Rows rows = RunTest("SENZA.TXT", "  \x1b");
  EXPECT_EQ(BrowserRows(rows),
            Join({{Header(1), "Un detto senza autore", "<MANCA IL NOME DELL'AUTORE>", Header(2),
                   "Con autore. (X)", kAborted}}));
  using Event = RecordingSpeaker::Event;
  using Kind = RecordingSpeaker::Kind;
  // The whole list is compared, so it also proves that the second saying, which has its author,
  // makes no sound. The second tone follows the first without a stop between them.
  EXPECT_EQ(host.speaker.events, (std::vector<Event>{{Kind::Start, 1000},
                                                     {Kind::Wait, 150},
                                                     {Kind::Start, 2000},
                                                     {Kind::Wait, 100},
                                                     {Kind::Stop, 0}}));
  // The message blinks in the author colour.
  EXPECT_EQ(host.console.At(1, FirstBrowserRow() + 2).attr, 0x87);
}

TEST_F(TestModeTest, ColoursOfTheBrowser) {
  const std::string name = WriteThree(false);
  FakeHost& h = host;
  h.keys.Add(" \x1b");
  // RunTest always takes the default colours, so the sequence is called directly here. Text 14 on
  // background 1 gives 1 * 16 + 14 = 0x1E, and author colour 3 gives 0x13.
  app::RunSequence(h.services, TestOptions(dir.File(name), 14, 3, 1));
  // Report in the text colour, headers in the author colour, both on the background.
  EXPECT_EQ(h.console.At(2, 8).attr, 0x1E);
  const int first = FirstBrowserRow();
  EXPECT_EQ(h.console.At(1, first).attr, 0x13);
  EXPECT_EQ(h.console.At(1, first + 1).attr, 0x1E);   // "Prima frase. "
  // "Prima frase. " fills 13 columns, so the author's bracket stands in column 14, where the
  // colour changes within the row.
  EXPECT_EQ(h.console.At(14, first + 1).attr, 0x13);  // "(A)"
}

TEST_F(TestModeTest, MarksStayAsTheyWere) {
  const std::string name = WriteThree(false);
  const std::string bytes = TextOf(kThreeLines);
  const std::string usage = UsageFileBytes(3, static_cast<std::int32_t>(bytes.size()),
                                           PackDateTime(kFifthOfJanuary), "\x02");
  dir.Write("TRE.USO", usage);
  // Four keys page through all three sayings to the end, so each has been shown, and still the
  // file must be the same byte for byte.
  RunTest(name, "    ");
  EXPECT_EQ(dir.Read("TRE.USO"), usage);
}

TEST_F(TestModeTest, AllMarkedAreClearedBeforeTheReport) {
  const std::string name = WriteThree(false);
  const std::string bytes = TextOf(kThreeLines);
  const std::uint32_t stamp = PackDateTime(kFifthOfJanuary);
  // The bits of 0x07 mark all three sayings, the one state in which the run changes the usage file
  // in test mode.
  dir.Write("TRE.USO", UsageFileBytes(3, static_cast<std::int32_t>(bytes.size()), stamp, "\x07"));
  const Rows rows = RunTest(name, "\x1b");
  ASSERT_GE(rows.size(), 13u);
  EXPECT_EQ(rows[12], "  Utilizzo: 0 Frasi gi\x85 Utilizzate");
  // Size, stamp and count stay as they were; only the byte of marks becomes zero. It is built with
  // a length because a "\0" literal would convert to an empty string.
  EXPECT_EQ(dir.Read("TRE.USO"), UsageFileBytes(3, static_cast<std::int32_t>(bytes.size()), stamp,
                                                std::string(1, '\0')));
}

}  // namespace
}  // namespace mottario::testing

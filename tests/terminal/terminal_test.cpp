// The program as a person sees it: run in a pseudo-terminal of 80 x 25, its output rendered by
// a terminal emulator, the screen read back cell by cell with its colours and blink.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform_testing/fake_host.h"
#include "platform_testing/help_screen_rows.h"
#include "platform_testing/run_binary.h"
#include "pty_terminal.h"

namespace mottario::testing {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

constexpr int kAnyColour = 99;
constexpr auto kWait = 10s;

std::string Repeat(char c, int n) {
  return std::string(static_cast<std::size_t>(n), c);
}

// Number of code points of a UTF-8 text: the columns it takes on the screen.
int Columns(std::string_view utf8) {
  int n = 0;
  for (const char c : utf8)
    n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The column at which needle begins in a row's text.
int ColumnOf(std::string_view utf8, std::string_view needle) {
  return Columns(utf8.substr(0, utf8.find(needle))) + 1;
}

std::string DescribeCell(const TermCell& c) {
  return "U+" + std::to_string(static_cast<unsigned>(c.ch)) + " fg " + std::to_string(c.fg) +
         " bg " + std::to_string(c.bg) + (c.blink ? " blink" : "") + (c.bold ? " bold" : "") +
         (c.reverse ? " reverse" : "");
}

// Cells from..to of a row all in the colours given (kAnyColour: not checked).
::testing::AssertionResult CellsAre(const PtyTerminal& t, int row, int from, int to, int fg, int bg,
                                    bool blink = false, bool bold = false) {
  for (int column = from; column <= to; ++column) {
    const TermCell c = t.Cell(column, row);
    if ((fg != kAnyColour && c.fg != fg) || (bg != kAnyColour && c.bg != bg) || c.blink != blink ||
        c.bold != bold || c.reverse) {
      return ::testing::AssertionFailure()
             << "row " << row << " column " << column << ": " << DescribeCell(c) << ", wanted fg "
             << fg << " bg " << bg << (blink ? " blink" : "") << (bold ? " bold" : "") << "\n"
             << t.Dump();
    }
  }
  return ::testing::AssertionSuccess();
}

// Cells from the column to the end of the row blank, on the background given.
::testing::AssertionResult BlankFrom(const PtyTerminal& t, int row, int from, int bg) {
  for (int column = from; column <= t.Columns(); ++column) {
    const TermCell c = t.Cell(column, row);
    if (c.ch != U' ' || c.bg != bg) {
      return ::testing::AssertionFailure()
             << "row " << row << " column " << column << ": " << DescribeCell(c)
             << ", wanted a blank on " << bg << "\n"
             << t.Dump();
    }
  }
  return ::testing::AssertionSuccess();
}

// The parameters of every SGR sequence in the output ("0;1;39;49" of ESC[0;1;39;49m).
std::vector<std::string> SgrParameters(std::string_view out) {
  std::vector<std::string> found;
  for (std::size_t at = out.find("\x1b["); at != std::string_view::npos;
       at = out.find("\x1b[", at + 2)) {
    const std::size_t end = out.find_first_not_of("0123456789;", at + 2);
    if (end != std::string_view::npos && out[end] == 'm')
      found.emplace_back(out.substr(at + 2, end - at - 2));
  }
  return found;
}

// The numbers of an SGR's parameters.
std::vector<int> SgrNumbers(const std::string& parameters) {
  std::vector<int> numbers;
  std::size_t from = 0;
  while (from <= parameters.size()) {
    const std::size_t end = std::min(parameters.find(';', from), parameters.size());
    numbers.push_back(end > from ? std::stoi(parameters.substr(from, end - from)) : 0);
    from = end + 1;
  }
  return numbers;
}

// After the program: the emulator's pen, auto-wrap, cursor and keypad modes are its own again,
// and nothing changed its title, screen buffer or other properties.
void ExpectTerminalGivenBack(PtyTerminal& t) {
  EXPECT_TRUE(t.PenIsDefault()) << "the program left its colours in force";
  EXPECT_EQ(t.UpKeyBytes(), "\\x1B[A") << "cursor keys left in application mode";
  EXPECT_EQ(t.KeypadZeroBytes(), "0") << "keypad left in application mode";
  std::string cursorVisible = "cursorvisible=1";
  for (const std::string& prop : t.termProps) {
    if (prop.rfind("cursorvisible=", 0) == 0) {
      cursorVisible = prop;
    } else {
      ADD_FAILURE() << "terminal property changed: " << prop;
    }
  }
  EXPECT_EQ(cursorVisible, "cursorvisible=1") << "cursor left hidden";
  EXPECT_TRUE(t.AutoWrapOn()) << "auto-wrap left off\n" << t.Dump();
}

// After the program the cursor stands at column 1 of a row of its own: that row and every row
// below it are blank, so a shell's prompt written there overwrites nothing.
void ExpectRowOfItsOwn(const PtyTerminal& t) {
  EXPECT_EQ(t.CursorColumn(), 1) << t.Dump();
  for (int row = t.CursorRow(); row <= t.Rows(); ++row)
    EXPECT_EQ(t.RowText(row), "") << "row " << row << " under the prompt\n" << t.Dump();
}

// The checks above see each change a program could leave behind.
TEST(TerminalEmulator, ChecksOfTheGivenBackTerminalSeeWhatIsLeftChanged) {
  struct Leftover {
    const char* sequence;
    bool pen, wrap, cursorKeys, keypad;
  };
  const Leftover leftovers[] = {
      {"", true, true, true, true},          {"\x1b[31m", false, true, true, true},
      {"\x1b[44m", false, true, true, true}, {"\x1b[5m", false, true, true, true},
      {"\x1b[?7l", true, false, true, true}, {"\x1b[?1h", true, true, false, true},
      {"\x1b=", true, true, true, false},
  };
  for (const Leftover& l : leftovers) {
    SCOPED_TRACE(std::string("ESC") + (l.sequence[0] ? l.sequence + 1 : " (nothing)"));
    PtyTerminal t;
    t.Feed(l.sequence);
    EXPECT_EQ(t.PenIsDefault(), l.pen);
    EXPECT_EQ(t.UpKeyBytes() == "\\x1B[A", l.cursorKeys);
    EXPECT_EQ(t.KeypadZeroBytes() == "0", l.keypad);
    EXPECT_EQ(t.AutoWrapOn(), l.wrap);
  }
  PtyTerminal t;
  t.Feed("\x1b]2;title\x07\x1b[?1049h");
  EXPECT_EQ(t.termProps, (std::vector<std::string>{"title=title", "altscreen=1"}));
  t.Feed("\x1b[38;5;200mA\x1b[0;94;42mB");
  EXPECT_EQ(t.Cell(1, 1).fg, kOtherColour);
  EXPECT_EQ(t.Cell(2, 1).fg, 9);  // bright blue
  EXPECT_EQ(t.Cell(2, 1).bg, 2);  // green
}

// A temporary directory with phrase files in it, and the program's path.
struct Workspace {
  TempDir dir;
  // Absolute: the program starts in the temporary directory.
  std::string program = std::filesystem::absolute(MottarioBinary()).string();
};

// --- Normal run -------------------------------------------------------------------------------

struct ExpectedRow {
  int row;
  std::string text;  // UTF-8, as shown
  int authorFrom;    // column where the author colour begins, 0 for a row without author
};

struct NormalRunCase {
  const char* name;
  std::vector<std::string> args;
  std::string phraseFile;  // its bytes: code page 437 and CR LF lines for an old collection
  std::string before;      // what the shell left on the screen
  int textColour, authorColour, background;
  std::vector<ExpectedRow> rows;
  std::vector<ExpectedRow> untouched;  // rows of the shell that must still stand
  int cursorRowAfter;
  std::string fileName = "FRASI.MOT";  // the phrase file's name in the folder
  int columns = 80;                    // the terminal's
};

std::string ScreenOfLines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "riga %02d\r\n", i);
    s += line;
  }
  return s;
}

const std::string kEighty = "Ottanta colonne esatte: " + Repeat('=', 56);

std::vector<NormalRunCase> NormalRunCases() {
  return {
      // Without colour switches the terminal's own colours, which read on any theme: no
      // background is set, the text is in the terminal's foreground and bold.
      {"DefaultColours",
       {"FRASI.MOT"},
       "; proverbi\r\nNon \x8A tutto oro quel che luccica. (Proverbio)\r\n",
       "$ mottario\r\n" + Repeat('X', 78) + "\r",
       kDefaultColour,
       kDefaultColour,
       kDefaultColour,
       {{2, "Non è tutto oro quel che luccica. (Proverbio)", 35}},
       {{1, "$ mottario", 0}},
       3},
      {"ColourSwitches",
       {"frasi.mot", "/CT10", "/ca12", "-CS1"},
       "Chi va piano\r\n^va sano e va lontano. (Detto)\r\n",
       "$ mottario\r\n",
       10,
       12,
       1,
       {{2, "Chi va piano", 0}, {3, "va sano e va lontano. (Detto)", 23}},
       {{1, "$ mottario", 0}},
       4},
      {"BottomRowScrolls",
       {"FRASI.MOT", "/CS4", "/CT14"},
       "Prima riga\r\n^seconda riga (Autore)\r\n",
       ScreenOfLines(24),
       14,
       7,
       4,
       {{23, "Prima riga", 0}, {24, "seconda riga (Autore)", 14}},
       {{1, "riga 03", 0}, {22, "riga 24", 0}},
       25},
      {"EightyColumnLineFollowedDirectlyByTheNext",
       {"FRASI.MOT"},
       kEighty + "\r\n^(Autore)\r\n",
       "$ mottario\r\n",
       kDefaultColour,
       kDefaultColour,
       kDefaultColour,
       {{2, kEighty, 0}, {3, "(Autore)", 1}},
       {{1, "$ mottario", 0}},
       4},
      // A fortune cookie's author line becomes "(Name)" in the author colour: at the end of
      // the last line where it fits, else on a row of its own.
      {"CookieAuthorAtTheEndOfTheLastLine",
       {"biscotti", "/CT14", "/CA11"},
       "Chi va piano\n\t\t-- Proverbio\n%\n",
       "$ mottario biscotti\r\n",
       14,
       11,
       kDefaultColour,
       {{2, "Chi va piano (Proverbio)", 14}},
       {{1, "$ mottario biscotti", 0}},
       3,
       "biscotti"},
      {"CookieAuthorOnARowOfItsOwn",
       {"biscotti", "/CA12", "/CS1"},
       std::string(75, 'x') + "\n\t\t-- Zia Carla\n%\n",
       "$ mottario biscotti\r\n",
       15,
       12,
       1,
       {{2, std::string(75, 'x'), 0}, {3, "                (Zia Carla)", 17}},
       {{1, "$ mottario biscotti", 0}},
       4,
       "biscotti"},
      // The old switches give the old colours exactly.
      {"OldColours",
       {"FRASI.MOT", "/CT14", "/CA10", "/CS1"},
       "Chi dorme non piglia pesci. (Proverbio)\r\n",
       "$ mottario\r\n",
       14,
       10,
       1,
       {{2, "Chi dorme non piglia pesci. (Proverbio)", 29}},
       {{1, "$ mottario", 0}},
       3},
      // A colour switch sets its own colour alone: without /CS the terminal's background and,
      // for the colour not given, its foreground; with /CS alone the old text and author colours.
      {"AuthorColourAlone",
       {"FRASI.MOT", "/CA10"},
       "Chi dorme non piglia pesci. (Proverbio)\r\n",
       "$ mottario\r\n",
       kDefaultColour,
       10,
       kDefaultColour,
       {{2, "Chi dorme non piglia pesci. (Proverbio)", 29}},
       {{1, "$ mottario", 0}},
       3},
      {"BackgroundAlone",
       {"FRASI.MOT", "/CS1"},
       "Chi dorme non piglia pesci. (Proverbio)\r\n",
       "$ mottario\r\n",
       15,
       7,
       1,
       {{2, "Chi dorme non piglia pesci. (Proverbio)", 29}},
       {{1, "$ mottario", 0}},
       3},
      // Text the shell left on the cursor's row without a line end stays: the saying starts on
      // the row below, at 80 columns and at 40, and on the bottom row the screen scrolls.
      {"PromptKept",
       {"FRASI.MOT"},
       "Chi va piano va sano. (Proverbio)\r\n",
       "$ mottario\r\nprompt> ",
       kDefaultColour,
       kDefaultColour,
       kDefaultColour,
       {{3, "Chi va piano va sano. (Proverbio)", 23}},
       {{1, "$ mottario", 0}, {2, "prompt>", 0}},
       4},
      {"PromptKeptAtFortyColumns",
       {"FRASI.MOT"},
       "Chi va piano va sano e va lontano. (Proverbio)\r\n",
       "$ mottario\r\nprompt> ",
       kDefaultColour,
       kDefaultColour,
       kDefaultColour,
       {{3, "Chi va piano va sano e va lontano.", 0}, {4, "(Proverbio)", 1}},
       {{1, "$ mottario", 0}, {2, "prompt>", 0}},
       5,
       "FRASI.MOT",
       40},
      {"PromptKeptOnTheBottomRow",
       {"FRASI.MOT", "/CT14"},
       "Chi va piano va sano. (Proverbio)\r\n",
       ScreenOfLines(24) + "prompt> ",
       14,
       kDefaultColour,
       kDefaultColour,
       {{24, "Chi va piano va sano. (Proverbio)", 23}},
       {{1, "riga 03", 0}, {22, "riga 24", 0}, {23, "prompt>", 0}},
       25},
  };
}

void PrintTo(const NormalRunCase& c, std::ostream* os) {
  *os << c.name;
}

class TerminalNormalRun : public ::testing::TestWithParam<NormalRunCase> {};

TEST_P(TerminalNormalRun, ShowsSayingAndAuthorInTheirColoursAndGivesTheTerminalBack) {
  const NormalRunCase& c = GetParam();
  Workspace ws;
  ws.dir.Write(c.fileName, c.phraseFile);
  PtyTerminal t(25, c.columns);
  t.Feed(c.before);
  ASSERT_TRUE(t.Start(ws.program, c.args, ws.dir.Path().string()));
  ASSERT_EQ(t.WaitExit(kWait), 0) << t.Dump();

  // Text in the terminal's own foreground is bold, to stand out from the author.
  const bool textBold = c.textColour == kDefaultColour;
  for (const ExpectedRow& r : c.rows) {
    SCOPED_TRACE("row " + std::to_string(r.row));
    EXPECT_EQ(t.RowText(r.row), r.text) << t.Dump();
    const int length = Columns(r.text);
    const int textEnd = r.authorFrom ? r.authorFrom - 1 : length;
    EXPECT_TRUE(CellsAre(t, r.row, 1, textEnd, c.textColour, c.background, false, textBold));
    if (r.authorFrom) {
      EXPECT_TRUE(CellsAre(t, r.row, r.authorFrom, length, c.authorColour, c.background));
    }
    // Every row of a saying with an author is cleared to its end in the background.
    EXPECT_TRUE(BlankFrom(t, r.row, length + 1, c.background));
  }
  for (const ExpectedRow& r : c.untouched)
    EXPECT_EQ(t.RowText(r.row), r.text) << t.Dump();
  EXPECT_EQ(t.CursorColumn(), 1);
  EXPECT_EQ(t.CursorRow(), c.cursorRowAfter) << t.Dump();
  EXPECT_EQ(t.bells, 0);
  EXPECT_TRUE(t.cursorQueries.empty()) << "the terminal was asked where its cursor is";
  EXPECT_EQ(t.rawOutput.find("\x1b[6n"), std::string::npos);
  // On the terminal's background no background colour is ever sent, not even for a moment.
  if (c.background == kDefaultColour) {
    for (const std::string& sgr : SgrParameters(t.rawOutput)) {
      for (const int n : SgrNumbers(sgr))
        EXPECT_FALSE(n >= 40 && n <= 47) << "background sent: ESC[" << sgr << "m";
    }
  }
  ExpectRowOfItsOwn(t);
  ExpectTerminalGivenBack(t);
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalNormalRun, ::testing::ValuesIn(NormalRunCases()),
                         [](const auto& test) { return std::string(test.param.name); });

// --- Keys typed ahead ---------------------------------------------------------------------------

// A normal run reads nothing from the terminal: keys typed before it starts and while it runs
// wait, in order, for the next program that reads the terminal (a shell).
TEST(TerminalTypedAhead, KeysTypedBeforeAndDuringANormalRunReachTheNextReader) {
  Workspace ws;
  ws.dir.Write("FRASI.MOT", "Chi ha tempo non aspetti tempo. (Proverbio)\r\n");
  PtyTerminal t;
  t.holdStart = true;
  t.Feed("$ mottario\r\n");
  ASSERT_TRUE(t.Start(ws.program, {"FRASI.MOT"}, ws.dir.Path().string()));
  ASSERT_TRUE(t.OpenNextReader());
  t.Send("ls -l\r");
  // With the terminal's output stopped the program cannot end: its screen waits to go out.
  t.StopOutput();
  t.Release();
  // The index is written before the saying goes out: the program is running, held at its
  // output.
  ASSERT_TRUE(t.WaitUntil([&] { return std::filesystem::exists(ws.dir.File("FRASI.USS")); }, kWait))
      << "the program did not get as far as its index file";
  ASSERT_TRUE(t.Running());
  t.Send("cd /\x1b[A\r");
  t.ResumeOutput();
  ASSERT_EQ(t.WaitExit(kWait), 0) << t.Dump();
  EXPECT_TRUE(std::filesystem::exists(ws.dir.File("FRASI.USO")));

  const std::string typed = "ls -l\ncd /\x1b[A\n";  // Enter as the terminal delivers it
  EXPECT_EQ(t.ReadAsNextReader(typed.size() + 1, 500ms), typed);
  EXPECT_TRUE(t.ScreenContains("Chi ha tempo non aspetti tempo. (Proverbio)")) << t.Dump();
  EXPECT_TRUE(t.cursorQueries.empty()) << "the terminal was asked where its cursor is";
  EXPECT_EQ(t.rawOutput.find("\x1b[6n"), std::string::npos);
  ExpectTerminalGivenBack(t);
}

// --- Narrow and wide terminals ----------------------------------------------------------------

// 80 characters, the author at the end.
const std::string kEightyWithAuthor =
    "Chi va piano va sano e va lontano, chi va forte va incontro alla morte. (Popolo)";

struct WidthCase {
  const char* name;
  int columns;
  std::vector<ExpectedRow> rows;  // from row 2, below the shell's line
};

class TerminalWidth : public ::testing::TestWithParam<WidthCase> {};

// A terminal narrower than 80 columns gets a screen of its own width: the line wraps at its last
// blank within the row, and nothing is cut off. Wider ones keep 80 columns.
TEST_P(TerminalWidth, LongLinesBreakAtTheScreensLastColumnAndLoseNothing) {
  const WidthCase& c = GetParam();
  ASSERT_EQ(kEightyWithAuthor.size(), 80u);
  Workspace ws;
  ws.dir.Write("FRASI.MOT", kEightyWithAuthor + "\r\n");
  PtyTerminal t(25, c.columns);
  t.Feed("$ mottario\r\n");
  ASSERT_TRUE(t.Start(ws.program, {"FRASI.MOT", "/CT14", "/CA11", "/CS1"}, ws.dir.Path().string()));
  ASSERT_EQ(t.WaitExit(kWait), 0) << t.Dump();
  int row = 2;
  for (const ExpectedRow& r : c.rows) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(t.RowText(row), r.text) << t.Dump();
    const int length = Columns(r.text);
    const int textEnd = r.authorFrom ? r.authorFrom - 1 : length;
    EXPECT_TRUE(CellsAre(t, row, 1, textEnd, 14, 1));
    if (r.authorFrom) {
      EXPECT_TRUE(CellsAre(t, row, r.authorFrom, length, 11, 1));
    }
    ++row;
  }
  EXPECT_EQ(t.CursorRow(), row) << t.Dump();
  ExpectRowOfItsOwn(t);
  ExpectTerminalGivenBack(t);
}

INSTANTIATE_TEST_SUITE_P(Columns, TerminalWidth,
                         ::testing::Values(WidthCase{"Fifty",
                                                     50,
                                                     {{0, kEightyWithAuthor.substr(0, 50), 0},
                                                      {0, kEightyWithAuthor.substr(51), 22}}},
                                           // At 80 columns and more the line fills its row, and the
                                           // cursor ends at the start of the next.
                                           WidthCase{"Hundred", 100, {{0, kEightyWithAuthor, 73}}}),
                         [](const auto& test) { return std::string(test.param.name); });

// --- Unicode text on the terminal -------------------------------------------------------------

// A file name in several scripts: 45 Chinese characters (90 columns), then Cyrillic, Greek,
// accented Latin, a combining mark and an emoji.
const std::string kWideFolder = [] {
  std::string folder;
  for (int i = 0; i < 45; ++i)
    folder += "\u6587";
  return folder;
}();
const std::string kScriptsName = kWideFolder +
                                 "/\u041B\u0435\u043D\u0438\u043D-\u0393\u03BD\u1FF6\u03B8\u03B9-"
                                 "citt\u00E0-cafe\u0301-\U0001F600.mot";

class TerminalUnicode : public ::testing::TestWithParam<int> {};

// The -c header shows the name in its own characters: the rows it takes, read back from the
// terminal, hold every character in order, and no wide character is split across two rows.
TEST_P(TerminalUnicode, AFileNameInAnyScriptIsShownWholeInTheTerminalsColumns) {
  const int columns = GetParam();
  Workspace ws;
  std::filesystem::create_directories(ws.dir.Path() / kWideFolder);
  ws.dir.Write(kScriptsName, "Chi va piano va sano. (Proverbio)\r\n");
  PtyTerminal t(25, columns);
  t.Feed("$ mottario\r\n");
  ASSERT_TRUE(t.Start(ws.program, {"-c", kScriptsName}, ws.dir.Path().string()));
  ASSERT_EQ(t.WaitExit(kWait), 0) << t.Dump();
  const std::string header = "(" + kScriptsName + ")";
  std::string shown;
  int row = 2;
  for (; row <= 25 && shown.size() < header.size(); ++row)
    shown += t.RowText(row);
  EXPECT_EQ(shown, header) << t.Dump();
  EXPECT_EQ(t.RowText(row), "%") << t.Dump();
  EXPECT_EQ(t.RowText(row + 1), "Chi va piano va sano. (Proverbio)") << t.Dump();
  // After "(" the Chinese characters leave the row's last column blank: the next one begins
  // the next row.
  EXPECT_EQ(t.Cell(std::min(columns, 80), 2).ch, U' ') << t.Dump();
  EXPECT_EQ(t.Cell(1, 3).ch, U'\u6587') << t.Dump();
  EXPECT_EQ(t.Cell(1, 3).width, 2);
  ExpectTerminalGivenBack(t);
}

INSTANTIATE_TEST_SUITE_P(Columns, TerminalUnicode, ::testing::Values(80, 50, 100),
                         [](const auto& test) { return std::to_string(test.param) + "Columns"; });

// The mark is drawn with its letter, the emoji in two cells.
TEST(TerminalUnicodeCells, AMarkJoinsItsLetterAndAnEmojiTakesTwoCells) {
  Workspace ws;
  const std::string name = "cafe\u0301\U0001F600!.mot";
  ws.dir.Write(name, "Chi va piano va sano. (Proverbio)\r\n");
  PtyTerminal t;
  ASSERT_TRUE(t.Start(ws.program, {"-c", name}, ws.dir.Path().string()));
  ASSERT_EQ(t.WaitExit(kWait), 0) << t.Dump();
  const int row = t.FindRow("(cafe");
  ASSERT_GT(row, 0) << t.Dump();
  EXPECT_EQ(t.RowText(row), "(" + name + ")");
  EXPECT_EQ(t.Cell(5, row).ch, U'e');
  EXPECT_EQ(t.Cell(5, row).marks, U"\u0301");
  EXPECT_EQ(t.Cell(6, row).ch, U'\U0001F600');
  EXPECT_EQ(t.Cell(6, row).width, 2);
  EXPECT_EQ(t.Cell(8, row).ch, U'!');
}

// --- Colour and terminal kind from the environment --------------------------------------------

struct EnvironmentCase {
  const char* name;
  std::map<std::string, std::optional<std::string>> environment;
  bool colour;     // colours written
  bool sequences;  // any escape sequence written
};

class TerminalEnvironment : public ::testing::TestWithParam<EnvironmentCase> {};

// NO_COLOR takes colour and blink away and keeps the text and its layout; a terminal that
// cannot move its cursor gets plain text as a pipe does.
TEST_P(TerminalEnvironment, DecidesColoursAndPlainText) {
  const EnvironmentCase& c = GetParam();
  Workspace ws;
  ws.dir.Write("FRASI.MOT", "Chi trova un amico\r\n^trova un tesoro. (Proverbio)\r\n");
  PtyTerminal t;
  for (const auto& [name, value] : c.environment)
    t.environment[name] = value;
  t.Feed("$ mottario\r\n");
  ASSERT_TRUE(t.Start(ws.program, {"FRASI.MOT", "/CT10", "/CA12", "/CS4"}, ws.dir.Path().string()));
  ASSERT_EQ(t.WaitExit(kWait), 0) << t.Dump();

  EXPECT_EQ(t.RowText(1), "$ mottario");
  EXPECT_EQ(t.RowText(2), "Chi trova un amico") << t.Dump();
  EXPECT_EQ(t.RowText(3), "trova un tesoro. (Proverbio)") << t.Dump();
  if (c.colour) {
    EXPECT_TRUE(CellsAre(t, 3, 1, 17, 10, 4));
    EXPECT_TRUE(CellsAre(t, 3, 18, 28, 12, 4));
  } else {
    EXPECT_TRUE(CellsAre(t, 2, 1, 80, kDefaultColour, kDefaultColour));
    EXPECT_TRUE(CellsAre(t, 3, 1, 80, kDefaultColour, kDefaultColour));
    // No SGR but the reset of the colours to the terminal's own.
    for (std::size_t at = t.rawOutput.find("\x1b["); at != std::string::npos;
         at = t.rawOutput.find("\x1b[", at + 1)) {
      const std::size_t end = t.rawOutput.find_first_of(
          "@ABCDEFGHIJKLMNOPQRSTUVWXYZ"
          "abcdefghijklmnopqrstuvwxyz",
          at + 2);
      ASSERT_NE(end, std::string::npos);
      if (t.rawOutput[end] == 'm') {
        EXPECT_EQ(t.rawOutput.substr(at + 2, end - at - 2), "0") << "an SGR colour was sent";
      }
    }
  }
  EXPECT_EQ(t.rawOutput.find('\x1b') != std::string::npos, c.sequences);
  EXPECT_EQ(t.CursorRow(), 4);
  ExpectRowOfItsOwn(t);
  ExpectTerminalGivenBack(t);
}

INSTANTIATE_TEST_SUITE_P(
    Variables, TerminalEnvironment,
    ::testing::Values(EnvironmentCase{"Xterm256", {{"TERM", "xterm-256color"}}, true, true},
                      EnvironmentCase{"NoColor", {{"NO_COLOR", "1"}}, false, true},
                      EnvironmentCase{"EmptyNoColorIsUnset", {{"NO_COLOR", ""}}, true, true},
                      EnvironmentCase{"Dumb", {{"TERM", "dumb"}}, false, false},
                      EnvironmentCase{"TermUnset", {{"TERM", std::nullopt}}, false, false},
                      EnvironmentCase{"TermEmpty", {{"TERM", ""}}, false, false},
                      EnvironmentCase{"UnknownTerm", {{"TERM", "teletype-33"}}, false, false}),
    [](const auto& test) { return std::string(test.param.name); });

// --- Help screen ------------------------------------------------------------------------------

TEST(TerminalHelpScreen, LaysOutEveryRowInItsColoursAndEndsOnARowOfItsOwn) {
  Workspace ws;
  PtyTerminal t;
  t.Feed("$ mottario /?\r\nold text on the screen\r\n");
  // A missing phrase file and colour switches do not matter to the help screen.
  ASSERT_TRUE(t.Start(ws.program, {"NIENTE.MOT", "/CT3", "/?"}, ws.dir.Path().string()));
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(t.WaitExit(kWait), 0) << t.Dump();
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1400ms) << "no pause before the end";

  std::vector<std::string> rows = testing::kHelpScreenRows;
  ASSERT_EQ(rows.size(), 23u);
  rows[1].clear();      // credits: checked below
  rows.emplace_back();  // rows 24 and 25 stay blank
  rows.emplace_back();

  for (int row = 1; row <= 25; ++row) {
    if (row == 2)
      continue;
    EXPECT_EQ(t.RowText(row), rows[static_cast<std::size_t>(row - 1)]) << "row " << row << "\n"
                                                                       << t.Dump();
  }

  // Rows 1 and 2: a bar on background 1 across the whole width.
  EXPECT_TRUE(CellsAre(t, 1, 1, 80, kAnyColour, 1));
  EXPECT_TRUE(CellsAre(t, 2, 1, 80, kAnyColour, 1));
  EXPECT_TRUE(CellsAre(t, 1, 25, 27, 14, 1));  // ***
  EXPECT_TRUE(CellsAre(t, 1, 29, 36, 15, 1));  // MOTTARIO
  EXPECT_TRUE(CellsAre(t, 1, 38, 40, 14, 1));  // ***
  EXPECT_TRUE(CellsAre(t, 1, 42, 45, 7, 1));   // v3.5
  // The credits from column 13, in colour 2 with a part in colour 10, ending by column 79.
  const std::string credits = t.RowText(2);
  EXPECT_EQ(credits.find_first_not_of(' '), 12u) << t.Dump();
  EXPECT_LE(Columns(credits), 79);
  for (int column = 13; column <= Columns(credits); ++column) {
    const TermCell c = t.Cell(column, 2);
    if (c.ch != U' ') {
      EXPECT_TRUE(c.fg == 2 || c.fg == 10) << "column " << column;
    }
  }

  // The whole screen is the help's: cleared on background 0, which stays from row 3 on but for
  // the two sample marks of row 22.
  for (int row = 3; row <= 25; ++row) {
    if (row == 22)
      continue;
    EXPECT_TRUE(CellsAre(t, row, 1, 80, kAnyColour, 0));
  }
  // Colours of pieces of the text: row, the piece, its colour, its background.
  struct Piece {
    int row;
    std::string text;
    int colour;
    int background = 0;
  };
  const std::vector<Piece> pieces = {
      {3, "SINTASSI:", 14},
      {4, "MOTTARIO", 11},
      {4, "[", 4},
      {4, "NomeFile", 12},
      {4, "/CT", 13},
      {4, "ColTesto", 12},
      {5, "-s", 13},
      {5, "Modello", 12},
      {5, "--daily", 13},
      {6, "NomeFile", 12},
      {6, "è un file di frasi (", 3},
      {6, ".CMP", 15},
      {6, "biscotti della fortuna", 15},
      {7, "cartella", 15},
      {8, "c", 13},
      {11, "/T", 13},
      {11, "TEST", 15},
      {13, "/? -h", 13},
      {14, "-s -l", 13},
      {15, "-e", 13},
      {16, "-m", 13},
      {18, "-a -o", 13},
      {19, "-u", 13},
      {19, "--", 13},
      {20, "--daily", 13},
      {20, "--help -V", 13},
      {21, "DEFAULT:", 14},
      {21, "Mottario", 6},
      {21, "MOTTARIO.MOT nei colori del terminale; con /CS: /CT15 /CA7", 4},
      {22, "Linee:", 14},
      {22, " ^ ", 15, 1},
      {22, " ; ", 15, 1},
      {22, "continua", 11},
      {22, "()", 10},
      {23, "PPS:", 3},
      {23, "man mottario", 10},
  };
  for (const Piece& p : pieces) {
    SCOPED_TRACE(p.text);
    const std::string& row = rows[static_cast<std::size_t>(p.row - 1)];
    const int from = ColumnOf(row, p.text);
    EXPECT_TRUE(CellsAre(t, p.row, from, from + Columns(p.text) - 1, p.colour, p.background));
  }

  // Below the last row of text, which the shell's prompt would otherwise overwrite.
  EXPECT_EQ(t.CursorColumn(), 1);
  EXPECT_EQ(t.CursorRow(), 24);
  ExpectRowOfItsOwn(t);
  ExpectTerminalGivenBack(t);
}

// At 40 columns the rows wrap and the screen scrolls, and every character of the help still
// shows, in order (on a terminal tall enough to hold it all).
TEST(TerminalHelpScreen, AtFortyColumnsEveryCharacterStillShows) {
  Workspace ws;
  PtyTerminal t(60, 40);
  ASSERT_TRUE(t.Start(ws.program, {"-h"}, ws.dir.Path().string()));
  ASSERT_EQ(t.WaitExit(kWait), 0) << t.Dump();
  auto withoutBlanks = [](std::string text) {
    std::erase(text, ' ');
    return text;
  };
  std::string expected;
  for (const std::string& row : testing::kHelpScreenRows)
    expected += withoutBlanks(row);
  std::string shown;
  for (int row = 1; row <= t.Rows(); ++row)
    shown += withoutBlanks(t.RowText(row));
  EXPECT_EQ(shown, expected) << t.Dump();
  for (int row = 1; row <= t.Rows(); ++row)
    EXPECT_LE(Columns(t.RowText(row)), 40) << t.Dump();
  ExpectRowOfItsOwn(t);
  ExpectTerminalGivenBack(t);
}

// --- Test mode --------------------------------------------------------------------------------

// The phrase file of the test-mode runs: a note, a saying with author, one without; last
// changed on 5 January 2021 at 09:05 local time.
const std::string kTestFile =
    "; nota\r\nChi dorme non piglia pesci. (Proverbio)\r\nUna frase senza autore\r\n";

void WriteTestFile(const Workspace& ws) {
  ws.dir.Write("FRASI.MOT", kTestFile);
  std::tm when{};
  when.tm_year = 2021 - 1900;
  when.tm_mon = 0;
  when.tm_mday = 5;
  when.tm_hour = 9;
  when.tm_min = 5;
  when.tm_isdst = -1;
  const timespec times[2] = {{std::mktime(&when), 0}, {std::mktime(&when), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, ws.dir.File("FRASI.MOT").c_str(), times, 0), 0);
}

// The browser's prompt stands on the row below the last phrase shown.
bool PromptBelow(const PtyTerminal& t, std::string_view text) {
  const int row = t.FindRow(text);
  return row > 0 && row < t.Rows() &&
         t.RowText(row + 1).find("(UN TASTO per la successiva") != std::string::npos;
}

TEST(TerminalTestMode, ShowsHeaderReportAndBlinkingMissingAuthorWarning) {
  Workspace ws;
  WriteTestFile(ws);
  PtyTerminal t;
  ASSERT_TRUE(t.Start(ws.program, {"/T", "FRASI.MOT"}, ws.dir.Path().string()));
  ASSERT_TRUE(t.WaitForText("(premi UN TASTO", kWait)) << t.Dump();
  t.Send(" ");
  ASSERT_TRUE(t.WaitUntil([&] { return PromptBelow(t, "(Proverbio)"); }, kWait)) << t.Dump();
  t.Send(" ");
  ASSERT_TRUE(t.WaitUntil([&] { return PromptBelow(t, "<MANCA IL NOME"); }, kWait)) << t.Dump();
  t.Send(" ");
  ASSERT_EQ(t.WaitExit(kWait), 0) << t.Dump();

  const std::string dashes79 = Repeat('-', 79);
  const std::vector<std::string> rows = {
      "",
      "",  // title: checked below
      "",  // credits: checked below
      "",
      "",
      "TEST del File \"FRASI.MOT\":",
      Repeat('-', 26),
      " Tipo File: Testo",
      "Data & Ora: 5/1/2021, 9:5",
      "Dimensione: " + std::to_string(kTestFile.size()) + " Byte (o caratteri)",
      " Lunghezza: 3 Linee di Testo",
      " Struttura: 2 Frasi (di una o più linee)",
      "  Utilizzo: 0 Frasi già Utilizzate",
      "  Codifica: Pagina di Codici 437",
      "Fine Linea: 3 CR LF",
      "",
      "(premi UN TASTO per visualizzare una a una tutte le frasi)",
      "--- Frase 1 " + dashes79.substr(12),
      "Chi dorme non piglia pesci. (Proverbio)",
      "--- Frase 2 " + dashes79.substr(12),
      "Una frase senza autore",
      "<MANCA IL NOME DELL'AUTORE>",
      "-- Visualizzazione Completata " + dashes79.substr(30),
      "",
      "",
  };
  for (int row = 1; row <= static_cast<int>(rows.size()); ++row) {
    if (row == 2 || row == 3)
      continue;
    EXPECT_EQ(t.RowText(row), rows[static_cast<std::size_t>(row - 1)]) << "row " << row << "\n"
                                                                       << t.Dump();
  }
  // The title bar: rows 1 to 4 on background 1, the name in colour 15 on row 2.
  for (int row = 1; row <= 4; ++row)
    EXPECT_TRUE(CellsAre(t, row, 1, 80, kAnyColour, 1));
  EXPECT_EQ(t.RowText(2).rfind("  - MOTTARIO 3.5 - ", 0), 0u) << t.Dump();
  EXPECT_TRUE(CellsAre(t, 2, 2, 3, 9, 1));     // -
  EXPECT_TRUE(CellsAre(t, 2, 5, 12, 15, 1));   // MOTTARIO
  EXPECT_TRUE(CellsAre(t, 2, 14, 16, 11, 1));  // 3.5
  EXPECT_EQ(t.RowText(3).find('('), 40u) << "second credits from column 41\n" << t.Dump();
  EXPECT_TRUE(CellsAre(t, 3, 41, 41, 3, 1));

  // Below the title bar, without colour switches, the terminal's own colours: what is in the
  // text colour in bold, what is in the author colour without.
  const int own = kDefaultColour;
  EXPECT_TRUE(CellsAre(t, 6, 1, 26, own, own, false, true));     // TEST del File "FRASI.MOT":
  EXPECT_TRUE(CellsAre(t, 7, 1, 26, own, own));                  // its underline
  EXPECT_TRUE(CellsAre(t, 8, 1, 17, own, own, false, true));     // the report
  EXPECT_TRUE(CellsAre(t, 14, 1, 32, own, own, false, true));    // the reader's notes too
  EXPECT_TRUE(CellsAre(t, 17, 1, Columns(rows[16]), own, own));  // (premi UN TASTO ...)
  EXPECT_TRUE(CellsAre(t, 18, 1, 79, own, own));                 // --- Frase 1 ---
  EXPECT_TRUE(CellsAre(t, 19, 1, 28, own, own, false, true));    // the saying
  EXPECT_TRUE(CellsAre(t, 19, 29, 39, own, own));                // (Proverbio)
  EXPECT_TRUE(CellsAre(t, 21, 1, 22, own, own, false, true));    // the saying without author
  EXPECT_TRUE(CellsAre(t, 22, 1, 27, own, own, /*blink=*/true));
  EXPECT_TRUE(CellsAre(t, 23, 1, 79, own, own));  // the closing line
  EXPECT_EQ(t.CursorColumn(), 1);
  EXPECT_EQ(t.CursorRow(), 25);
  ExpectRowOfItsOwn(t);
  ExpectTerminalGivenBack(t);
}

TEST(TerminalTestMode, JumpsToAPhraseTypedWithEchoAndAbortsOnEscape) {
  Workspace ws;
  WriteTestFile(ws);
  PtyTerminal t;
  ASSERT_TRUE(t.Start(ws.program, {"/t", "frasi.mot", "/CA14", "/CS2"}, ws.dir.Path().string()));
  ASSERT_TRUE(t.WaitForText("(premi UN TASTO", kWait)) << t.Dump();
  t.Send(" ");
  ASSERT_TRUE(t.WaitUntil([&] { return PromptBelow(t, "(Proverbio)"); }, kWait)) << t.Dump();
  t.Send("s");
  ASSERT_TRUE(t.WaitForText("Numero di FRASE a cui SALTARE =", kWait)) << t.Dump();
  t.Send("2\r");
  ASSERT_TRUE(t.WaitUntil([&] { return PromptBelow(t, "<MANCA IL NOME"); }, kWait)) << t.Dump();
  t.Send("\x1b");
  ASSERT_EQ(t.WaitExit(kWait), 0) << t.Dump();

  const int jump = t.FindRow("Numero di FRASE a cui SALTARE = 2");
  ASSERT_GT(jump, 0) << "the typed number is echoed\n" << t.Dump();
  EXPECT_EQ(t.RowText(jump - 1).rfind("------ (UN TASTO per la successiva", 0), 0u) << t.Dump();
  EXPECT_EQ(t.RowText(jump + 1).rfind("--- Frase 2 ---", 0), 0u) << t.Dump();
  EXPECT_EQ(t.RowText(jump + 2), "Una frase senza autore");
  EXPECT_EQ(t.RowText(jump + 3), "<MANCA IL NOME DELL'AUTORE>");
  EXPECT_TRUE(CellsAre(t, jump + 3, 1, 27, 14, 2, /*blink=*/true));
  EXPECT_EQ(t.RowText(jump + 4).rfind("-- Visualizzazione Abortita! ---", 0), 0u) << t.Dump();
  ExpectRowOfItsOwn(t);
  ExpectTerminalGivenBack(t);
}

// --- Stop and continue ------------------------------------------------------------------------

struct StopCase {
  const char* name;
  bool ctrlZ;  // typed at the terminal; otherwise SIGTSTP sent to the program
};

void PrintTo(const StopCase& c, std::ostream* os) {
  *os << c.name;
}

class TerminalStop : public ::testing::TestWithParam<StopCase> {};

// Stopped in the browser, the terminal has its own modes (whole lines with echo, auto-wrap,
// its own colours) for the shell; continued by `fg`, the program has its key mode again, so one
// key without Enter goes on, and its colours are sent again.
TEST_P(TerminalStop, GivesTheTerminalBackWhileStoppedAndTakesItAgainOnContinue) {
  Workspace ws;
  WriteTestFile(ws);
  PtyTerminal t;
  t.jobControl = true;
  ASSERT_TRUE(t.Start(ws.program, {"/T", "FRASI.MOT"}, ws.dir.Path().string()));
  const PtyTerminal::InputMode own = t.TerminalInputMode();
  ASSERT_TRUE(own.lines && own.echo) << "the terminal starts with its line mode";
  ASSERT_TRUE(t.WaitForText("(premi UN TASTO", kWait)) << t.Dump();
  t.Send(" ");
  ASSERT_TRUE(t.WaitUntil([&] { return PromptBelow(t, "(Proverbio)"); }, kWait)) << t.Dump();
  ASSERT_FALSE(t.TerminalInputMode().lines) << "the browser reads single keys";

  if (GetParam().ctrlZ) {
    t.Send("\x1a");
  } else {
    ASSERT_GT(t.ProgramPid(), 0);
    ASSERT_EQ(kill(t.ProgramPid(), SIGTSTP), 0);
  }
  ASSERT_TRUE(t.WaitJobStopped(0, kWait)) << "the program did not stop\n" << t.Dump();
  const PtyTerminal::InputMode stopped = t.TerminalInputMode();
  EXPECT_TRUE(stopped.lines) << "line mode not given back while stopped";
  EXPECT_TRUE(stopped.echo) << "echo not given back while stopped";
  EXPECT_TRUE(t.PenIsDefault()) << "the program's colours left in force while stopped";
  EXPECT_TRUE(t.AutoWrapOn()) << "auto-wrap left off while stopped\n" << t.Dump();
  // The shell writes on the screen meanwhile.
  t.Feed("\r\n[1]+  Stopped    mottario /T FRASI.MOT\r\n$ fg\r\nmottario /T FRASI.MOT\r\n");
  const std::size_t beforeContinue = t.rawOutput.size();

  t.ForegroundJob();
  ASSERT_TRUE(t.WaitJobContinued(0, kWait)) << t.Dump();
  ASSERT_TRUE(t.WaitUntil(
      [&] {
        return !t.TerminalInputMode().lines &&
               t.rawOutput.find("\x1b[?7l", beforeContinue) != std::string::npos;
      },
      kWait))
      << "key mode and auto-wrap off not set again after the continue";
  EXPECT_FALSE(t.TerminalInputMode().echo);
  EXPECT_FALSE(t.AutoWrapOn()) << "auto-wrap not switched off again";

  t.Send(" ");  // no Enter after it
  ASSERT_TRUE(t.WaitUntil([&] { return PromptBelow(t, "<MANCA IL NOME"); }, kWait))
      << "one key did not reach the browser after the continue\n"
      << t.Dump();
  const int header = t.FindRow("--- Frase 2 ");
  ASSERT_GT(header, 0) << t.Dump();
  // Without colour switches: the terminal's own colours, the saying in bold.
  const int ownColour = kDefaultColour;
  EXPECT_TRUE(CellsAre(t, header, 1, 79, ownColour, ownColour))
      << "colours not sent again after the continue";
  EXPECT_EQ(t.RowText(header + 1), "Una frase senza autore") << t.Dump();
  EXPECT_TRUE(CellsAre(t, header + 1, 1, 22, ownColour, ownColour, false, /*bold=*/true));
  EXPECT_TRUE(CellsAre(t, header + 2, 1, 27, ownColour, ownColour, /*blink=*/true));

  t.Send("\x1b");
  ASSERT_EQ(t.WaitExit(kWait), 0) << t.Dump();
  EXPECT_EQ(t.JobStops(), 1);
  EXPECT_TRUE(t.ScreenContains("-- Visualizzazione Abortita!")) << t.Dump();
  const PtyTerminal::InputMode after = t.TerminalInputMode();
  EXPECT_TRUE(after.lines && after.echo) << "the terminal's line mode not given back at the end";
  ExpectRowOfItsOwn(t);
  ExpectTerminalGivenBack(t);
}

INSTANTIATE_TEST_SUITE_P(Ways, TerminalStop,
                         ::testing::Values(StopCase{"CtrlZ", true}, StopCase{"Signal", false}),
                         [](const auto& test) { return std::string(test.param.name); });

// --- Control bytes ----------------------------------------------------------------------------

TEST(TerminalControlBytes, PhraseBytesShowAsGlyphsAndLeaveTheTerminalAlone) {
  Workspace ws;
  // Escape sequences that would set the title, switch screens, change colours, reset or clear
  // the terminal and switch keypad and cursor modes, and other control bytes, in a saying.
  const std::string saying =
      "A\x1b]0;PWNED\x1b\\B\x1b[?1049hC\x1b[31mD\x1b"
      "cE\x1b[2JF\x1b=\x1b[?1hG\x01\x08\x09\x0c\x0e\x18\x7f\x9b\xff\x00H"s;
  ws.dir.Write("FRASI.MOT", saying + " (Autore\x1b[0m)\r\n");
  PtyTerminal t;
  t.Feed("$ mottario\r\n");
  ASSERT_TRUE(t.Start(ws.program, {"FRASI.MOT"}, ws.dir.Path().string()));
  ASSERT_EQ(t.WaitExit(kWait), 0) << t.Dump();

  // The tab moves on to the next multiple of 8 columns.
  const std::string shown =
      "A←]0;PWNED←\\B←[?1049hC←[31mD←cE←[2JF←=←[?1hG☺◘  ♀♫↑⌂¢\u00a0 H (Autore←[0m)";
  EXPECT_EQ(t.RowText(1), "$ mottario") << t.Dump();
  EXPECT_EQ(t.RowText(2), shown) << t.Dump();
  const int length = Columns(shown);
  // Up to the blank before "(" in the terminal's colours, bold; then (Autore←[0m).
  EXPECT_TRUE(CellsAre(t, 2, 1, length - 12, kDefaultColour, kDefaultColour, false, true));
  EXPECT_TRUE(CellsAre(t, 2, length - 11, length, kDefaultColour, kDefaultColour));
  EXPECT_EQ(t.CursorRow(), 3);
  for (const std::string& seq : t.unknownSequences)
    ADD_FAILURE() << "sequence sent: " << seq;
  // None of the saying's sequences reached the terminal as bytes.
  for (std::string_view raw : {"\x1b]", "\x1b\\",
                               "\x1b"
                               "c",
                               "\x1b=", "\x1b[?1049h", "\x1b[31m", "\x1b[?1h"}) {
    EXPECT_EQ(t.rawOutput.find(raw), std::string::npos) << "sent raw: " << raw.substr(1);
  }
  ExpectTerminalGivenBack(t);
}

TEST(TerminalControlBytes, FileNameInTheErrorMessageShowsAsGlyphs) {
  Workspace ws;
  PtyTerminal t;
  t.Feed("$ mottario\r\n");
  ASSERT_TRUE(t.Start(ws.program, {"\x1b[2J\x1b]2;pwned\x1b\\x.mot"}, ws.dir.Path().string()));
  ASSERT_EQ(t.WaitExit(kWait), 2) << t.Dump();
  EXPECT_EQ(t.RowText(1), "$ mottario") << t.Dump();
  const std::string message = "ERRORE: File \"←[2J←]2;pwned←\\x.mot\" Non Trovato";
  EXPECT_EQ(t.RowText(2), message) << t.Dump();
  // The message's colours on the terminal's own background.
  EXPECT_TRUE(CellsAre(t, 2, 1, 8, 13, kDefaultColour));
  EXPECT_TRUE(CellsAre(t, 2, 9, 14, 12, kDefaultColour));
  EXPECT_TRUE(CellsAre(t, 2, 15, Columns(message) - 13, 11, kDefaultColour));
  EXPECT_EQ(t.CursorColumn(), 1);
  EXPECT_EQ(t.CursorRow(), 3);
  for (const std::string& seq : t.unknownSequences)
    ADD_FAILURE() << "sequence sent: " << seq;
  ExpectRowOfItsOwn(t);
  ExpectTerminalGivenBack(t);
}

// An error whose message leaves the cursor on a row that holds text: the end moves it below.
TEST(TerminalErrorExit, LeavesTheCursorBelowTheMessage) {
  Workspace ws;
  PtyTerminal t;
  t.Feed("$ mottario\r\n");
  // The message ends inside its second row, without a line break of its own.
  ASSERT_TRUE(t.Start(ws.program, {Repeat('n', 90) + ".mot"}, ws.dir.Path().string()));
  ASSERT_EQ(t.WaitExit(kWait), 2) << t.Dump();
  EXPECT_EQ(t.FindRow("ERRORE: File"), 2) << t.Dump();
  EXPECT_EQ(t.RowText(3), std::string(24, 'n') + ".mot\" Non Trovato") << t.Dump();
  EXPECT_EQ(t.CursorRow(), 4) << t.Dump();
  ExpectRowOfItsOwn(t);
  ExpectTerminalGivenBack(t);
}

// --- Sayings in any script ----------------------------------------------------------------------

class TerminalWideText : public ::testing::TestWithParam<int> {};

// A row's text without the emulator's mark of the second cell of a wide character.
std::string WideRowText(const PtyTerminal& t, int row) {
  std::string text = t.RowText(row);
  constexpr std::string_view kSecondCell = "\xFF\xBF\xBF\xBF";
  for (std::size_t at = text.find(kSecondCell); at != std::string::npos;
       at = text.find(kSecondCell, at))
    text.erase(at, kSecondCell.size());
  return text;
}

// A Chinese saying of 45 wide characters and its author: no row wider than the terminal, every
// character kept in order, the author in its colour.
TEST_P(TerminalWideText, ChineseFillsTheRowsAndLosesNothing) {
  const int columns = GetParam();
  std::string saying;
  for (int i = 0; i < 45; ++i)
    saying += i % 2 == 0 ? "中" : "文";
  Workspace ws;
  ws.dir.Write("FRASI.TXT", saying + " (李白)\n");
  PtyTerminal t(25, columns);
  t.environment["LANG"] = "C.UTF-8";
  t.environment["LC_ALL"] = std::nullopt;
  t.Feed("$ mottario\r\n");
  ASSERT_TRUE(t.Start(ws.program, {"FRASI.TXT", "/CT14", "/CA11"}, ws.dir.Path().string()));
  ASSERT_EQ(t.WaitExit(kWait), 0) << t.Dump();
  std::string shown;
  for (int row = 2; row < t.CursorRow(); ++row) {
    const std::string text = WideRowText(t, row);
    EXPECT_LE(Columns(text), columns) << t.Dump();
    shown += text;
  }
  EXPECT_EQ(shown, saying + " (李白)") << t.Dump();
  const int last = t.CursorRow() - 1;
  // The "(" of the author, and the saying's first character.
  int authorFrom = 1;
  while (authorFrom < columns && t.Cell(authorFrom, last).ch != U'(')
    ++authorFrom;
  EXPECT_TRUE(CellsAre(t, last, authorFrom, authorFrom, 11, kDefaultColour)) << t.Dump();
  EXPECT_TRUE(CellsAre(t, 2, 1, 1, 14, kDefaultColour)) << t.Dump();
  ExpectTerminalGivenBack(t);
}

INSTANTIATE_TEST_SUITE_P(Columns, TerminalWideText, ::testing::Values(80, 50),
                         [](const auto& test) { return std::to_string(test.param) + "Columns"; });

// A cookie's own colour sequences show as its colours within the saying's; its overstrikes as
// bold and underlined characters. Under NO_COLOR the colours go, the text stays.
struct StyledCookieCase {
  const char* name;
  bool noColour;
};

class TerminalCookieStyles : public ::testing::TestWithParam<StyledCookieCase> {};

TEST_P(TerminalCookieStyles, ColoursBoldAndUnderlineOfTheCookie) {
  const StyledCookieCase& c = GetParam();
  Workspace ws;
  ws.dir.Write("biscotti",
               "Uno \x1b[32mverde\x1b[m e B\bBo\bol\bld\bd e _\bs_\bo_\bt_\bt_\bo.\n%\n");
  PtyTerminal t(25, 80);
  if (c.noColour)
    t.environment["NO_COLOR"] = "1";
  t.Feed("$ mottario\r\n");
  ASSERT_TRUE(t.Start(ws.program, {"biscotti", "/CT14"}, ws.dir.Path().string()));
  ASSERT_EQ(t.WaitExit(kWait), 0) << t.Dump();
  const std::string text = "Uno verde e Bold e sotto.";
  ASSERT_EQ(t.RowText(2), text) << t.Dump();
  EXPECT_EQ(t.rawOutput.find("\xE2\x86\x90["), std::string::npos);  // no "←[" shown
  const auto at = [&](std::string_view word) { return static_cast<int>(text.find(word)) + 1; };
  if (!c.noColour) {
    // Without /CS the saying stands on the terminal's own background.
    EXPECT_TRUE(CellsAre(t, 2, 1, 4, 14, kDefaultColour)) << t.Dump();
    EXPECT_TRUE(CellsAre(t, 2, at("verde"), at("verde") + 4, 2, kDefaultColour)) << t.Dump();
    EXPECT_TRUE(CellsAre(t, 2, at(" e B"), at(" e B") + 2, 14, kDefaultColour)) << t.Dump();
  } else {
    for (int column = 1; column <= static_cast<int>(text.size()); ++column)
      EXPECT_EQ(t.Cell(column, 2).fg, kDefaultColour) << column;
  }
  // Under NO_COLOR the console sends no styles at all: the overstruck letters stay plain.
  for (int column = at("Bold"); column < at("Bold") + 4; ++column) {
    EXPECT_EQ(t.Cell(column, 2).bold, !c.noColour) << column;
    EXPECT_FALSE(t.Cell(column, 2).underline) << column;
  }
  for (int column = at("sotto"); column < at("sotto") + 5; ++column)
    EXPECT_EQ(t.Cell(column, 2).underline, !c.noColour) << column;
  EXPECT_FALSE(t.Cell(at("verde"), 2).bold);
  ExpectTerminalGivenBack(t);
}

INSTANTIATE_TEST_SUITE_P(Cookies, TerminalCookieStyles,
                         ::testing::Values(StyledCookieCase{"Colours", false},
                                           StyledCookieCase{"NoColor", true}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace mottario::testing

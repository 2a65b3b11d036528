#include "cmdline/help_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cmdline/option_table.h"
#include "platform_testing/fake_host.h"

namespace mottario::cmdline {
namespace {

using platform::Cell;
using testing::RecordingSpeaker;
using testing::RowText;

// The few accented letters of the help text, from UTF-8 to code page 437.
std::string Cp437(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const std::string_view rest = utf8.substr(i);
    if (rest.starts_with("\xC3\xA8")) {
      out += '\x8A';  // e grave
    } else if (rest.starts_with("\xC3\xA0")) {
      out += '\x85';  // a grave
    } else if (rest.starts_with("\xC3\xB2")) {
      out += '\x95';  // o grave
    } else if (rest.starts_with("\xC3\xB9")) {
      out += '\x97';  // u grave
    } else {
      // Any other byte goes over unchanged, and continue avoids the extra step below, which would
      // drop the next character. An accented letter outside these four would come out as its
      // separate UTF-8 bytes and shift the rest of its row, so a new one in the rows needs a
      // branch above.
      out += utf8[i];
      continue;
    }
    // Steps over the second byte of the pair: " è il " goes in as seven bytes and comes out as six
    // characters, one for each cell.
    ++i;
  }
  return out;
}

// A run of text in one attribute. Pieces of a row follow each other without a gap, so the blanks
// between words must be part of some piece.
struct Piece {
  std::uint8_t attr;
  std::string text;  // UTF-8 in the test, code page 437 on the screen
};

struct ExpectedRow {
  int row;
  int column;         // where the first piece starts
  std::uint8_t fill;  // attribute of the cells no piece covers; 0 keeps the cleared screen's (7)
  std::vector<Piece> pieces;
};

// The help screen as a person sees it: per row, runs of text in one attribute.
std::vector<ExpectedRow> HelpScreenRows() {
  constexpr std::uint8_t kMark = 0x1F;  // a sample mark: colour 15 on background 1
  return {
      {1, 25, 0x1E, {{0x1E, "*** "}, {0x1F, "MOTTARIO"}, {0x1E, " *** "}, {0x17, "v3.5"}}},
      {2,
       13,
       0x12,
       {{0x12, "Edizione per terminali Linux, a cura degli autori di "}, {0x1A, "MOTTARIO"}}},
      {3, 1, 0, {{14, "SINTASSI:"}}},
      {4,
       1,
       0,
       {{11, "MOTTARIO "},
        {4, "["},
        {12, "NomeFile"},
        {4, "] ["},
        {13, "/CT"},
        {12, "ColTesto"},
        {4, "] ["},
        {13, "/CA"},
        {12, "ColAutore"},
        {4, "] ["},
        {13, "/CS"},
        {12, "ColSfondo"},
        {4, "] ["},
        {13, "/T"},
        {4, "] ["},
        {13, "/R"},
        {4, "] ["},
        {13, "/?"},
        {4, "]"}}},
      {5, 1, 0, {{4, "         ["}, {13, "-s"},  {4, "|"},        {13, "-l"},       {4, "] ["},
                 {13, "-n "},       {12, "N"},   {4, "] ["},      {13, "-c"},       {4, "] ["},
                 {13, "-f"},        {4, "] ["},  {13, "-m "},     {12, "Modello "}, {4, "["},
                 {13, "-i"},        {4, "]] ["}, {13, "--daily"}, {4, "] ["},       {13, "--help"},
                 {4, "] ["},        {13, "-V"},  {4, "]"}}},
      {6,
       1,
       0,
       {{12, "   NomeFile"},
        {3, " è un file di frasi ("},
        {15, ".TXT"},
        {3, ", "},
        {15, ".MOT"},
        {3, ", "},
        {15, ".CMP"},
        {3, ") o di "},
        {15, "biscotti della fortuna"},
        {3, ","}}},
      {7,
       1,
       0,
       {{3, "            o una "},
        {15, "cartella"},
        {3, " di tali file; "},
        {13, "N%"},
        {3, " prima di un nome: "},
        {15, "N%"},
        {3, " delle volte;"}}},
      {8,
       1,
       0,
       {{12, "   ColTesto"},
        {3, " è il "},
        {13, "c"},
        {3, "olore del carattere del "},
        {13, "t"},
        {3, "esto ("},
        {15, "tra 0 e 15"},
        {3, ");"}}},
      {9,
       1,
       0,
       {{12, "  ColAutore"},
        {3, " è il "},
        {13, "c"},
        {3, "olore del carattere dell'"},
        {13, "a"},
        {3, "utore ("},
        {15, "tra 0 e 15"},
        {3, ");"}}},
      {10,
       1,
       0,
       {{12, "  ColSfondo"},
        {3, " è il "},
        {13, "c"},
        {3, "olore dello "},
        {13, "s"},
        {3, "fondo ("},
        {15, "tra 0 e 7"},
        {3, ");"}}},
      {11,
       1,
       0,
       {{3, "         "},
        {13, "/T"},
        {3, " effettua un "},
        {15, "TEST"},
        {3, " sul file passato;"}}},
      {12,
       1,
       0,
       {{3, "         "},
        {13, "/R"},
        {3, " esegue un "},
        {15, "RESET"},
        {3, ": azzera la tavola di utilizzo frasi;"}}},
      {13, 1, 0, {{3, "      "}, {13, "/? -h"}, {3, " Visualizza questa schermata di aiuto;"}}},
      {14,
       1,
       0,
       {{3, "      "},
        {13, "-s -l"},
        {3, " solo frasi "},
        {15, "brevi"},
        {3, " o "},
        {15, "lunghe"},
        {3, ", di al più o di più di "},
        {12, "N"},
        {3, " caratteri;"}}},
      {15,
       1,
       0,
       {{3, "       "},
        {13, "-n "},
        {12, "N"},
        {3, " il limite tra brevi e lunghe ("},
        {15, "160"},
        {3, "); "},
        {13, "-e"},
        {3, " parti uguali a ogni file;"}}},
      {16,
       1,
       0,
       {{3, " "},
        {13, "-m "},
        {12, "Modello"},
        {3, " scrive le frasi che contengono il "},
        {12, "Modello"},
        {3, "; "},
        {13, "-i"},
        {3, " ignora le maiuscole;"}}},
      {17,
       1,
       0,
       {{3, "         "},
        {13, "-c"},
        {3, " scrive anche il "},
        {15, "nome del file"},
        {3, "; "},
        {13, "-f"},
        {3, " elenca i file e le loro frasi;"}}},
      {18,
       1,
       0,
       {{3, "      "},
        {13, "-a -o"},
        {3, " con le cartelle anche, o solo, i biscotti "},
        {15, "offensivi"},
        {3, " (in off/);"}}},
      {19,
       1,
       0,
       {{3, "         "},
        {13, "-u"},
        {3, " scrive in "},
        {15, "UTF-8"},
        {3, "; "},
        {13, "-w"},
        {3, " aspetta dopo la frase; "},
        {13, "--"},
        {3, " chiude le opzioni;"}}},
      {20,
       1,
       0,
       {{3, "    "},
        {13, "--daily"},
        {3, " la "},
        {15, "stessa frase"},
        {3, " tutto il giorno; "},
        {13, "--help -V"},
        {3, " le opzioni, la versione."}}},
      {21,
       1,
       0,
       {{3, "   "},
        {14, "DEFAULT:"},
        {6, " Mottario "},
        {4, "MOTTARIO.MOT nei colori del terminale; con /CS: /CT15 /CA7"}}},
      {22,
       1,
       0,
       {{14, "Linee: "},
        {kMark, " ^ "},
        {2, " "},
        {11, "continua"},
        {2, " la frase sopra, "},
        {kMark, " ; "},
        {2, " è una "},
        {11, "nota"},
        {2, "; "},
        {11, "autore"},
        {2, " tra "},
        {10, "()"},
        {2, " a fine frase."}}},
      {23,
       1,
       0,
       {{3, "PPS:"},
        {2, " tutte le "},
        {10, "linee vuote"},
        {2, " saranno saltate.  Altro in: "},
        {10, "man mottario"}}},
  };
}

// The help screen ends nothing: the end is the caller's.
void RunHelp(testing::FakeHost& fake) {
  try {
    ShowHelp(fake.console, fake.clock, fake.messages);
  } catch (const testing::ExitCalled& exit) {
    ADD_FAILURE() << "ShowHelp ended the program with " << exit.code;
  }
}

TEST(HelpScreen, CellByCell) {
  testing::FakeHost fake;
  // Something on the screen and an unusual attribute before: the screen starts afresh, and
  // the attribute comes back at the end.
  fake.console.Write("prima");
  constexpr std::uint8_t kBefore = 0x4E;
  fake.console.SetAttribute(kBefore);

  RunHelp(fake);

  const int rows = fake.console.Rows();
  // The screen is cleared in colour 7 on background 0, whatever the attribute before.
  std::vector<Cell> expected(static_cast<std::size_t>(rows) * platform::kColumns, Cell{' ', 7});
  auto at = [&](int column, int row) -> Cell& {
    return expected[static_cast<std::size_t>((row - 1) * platform::kColumns + column - 1)];
  };
  for (const ExpectedRow& line : HelpScreenRows()) {
    if (line.fill != 0) {
      for (int column = 1; column <= platform::kColumns; ++column) {
        at(column, line.row) = Cell{' ', line.fill};
      }
    }
    int column = line.column;
    for (const Piece& piece : line.pieces) {
      for (char c : Cp437(piece.text)) {
        ASSERT_LT(column, platform::kColumns) << "row " << line.row << " reaches column 80";
        at(column++, line.row) =
            Cell{platform::Cp437CodePoint(static_cast<std::uint8_t>(c)), piece.attr};
      }
    }
  }

  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= platform::kColumns; ++column) {
      const Cell got = fake.console.At(column, row);
      const Cell want = at(column, row);
      EXPECT_EQ(got, want) << "column " << column << ", row " << row << ": got U+" << std::hex
                           << std::uint32_t{got.ch} << " attr " << int(got.attr) << ", want U+"
                           << std::uint32_t{want.ch} << " attr " << int(want.attr);
    }
  }
  EXPECT_EQ(fake.console.Column(), 1);
  EXPECT_EQ(fake.console.Row(), 24);
  EXPECT_EQ(fake.console.Attribute(), kBefore);
  EXPECT_EQ(fake.speaker.events,
            (std::vector<RecordingSpeaker::Event>{{RecordingSpeaker::Kind::Wait, 1500}}));
}

// On a screen of 24 rows the whole help shows, the cursor on its last row below the text.
TEST(HelpScreen, FitsAScreenOf24Rows) {
  testing::FakeHost fake(1u << 20, 24);
  RunHelp(fake);
  EXPECT_EQ(RowText(fake.console, 1).substr(24, 12), "*** MOTTARIO");
  EXPECT_EQ(RowText(fake.console, 3), "SINTASSI:");
  EXPECT_EQ(RowText(fake.console, 23),
            "PPS: tutte le linee vuote saranno saltate.  Altro in: man mottario");
  EXPECT_EQ(RowText(fake.console, 24), "");
  EXPECT_EQ(fake.console.Column(), 1);
  EXPECT_EQ(fake.console.Row(), 24);
}

// The text of the screen's rows from row 3 on, joined with blanks between rows.
std::string ScreenText(const platform::Console& screen) {
  std::string text;
  for (int row = 3; row <= screen.LastNonBlankRow(); ++row)
    text += " " + RowText(screen, row);
  return text;
}

// Every option of the table is named on the screen by one of its spellings, as a word of its
// own (so "-s" is not found in "-sc", nor "--" in "--daily"); a colour switch at the start of a
// word, glued to its value ("/CTColTesto").
TEST(HelpScreen, NamesEveryOptionOfTheTable) {
  testing::FakeHost fake;
  RunHelp(fake);
  std::string text = ScreenText(fake.console);
  for (char& c : text) {
    if (c == '[' || c == ']' || c == '|' || c == ';' || c == ',')
      c = ' ';
  }
  text += ' ';
  for (const OptionRow& option : OptionTable()) {
    bool named = false;
    const bool glued = option.value == OptionValue::Colour;
    for (const std::string& word : OptionWords(option))
      named = named || text.find(" " + word + (glued ? "" : " ")) != std::string::npos;
    EXPECT_TRUE(named) << OptionSpellings(option) << " is not on the help screen";
  }
}

// On a narrow screen the rows wrap, and every character of the help is still shown, in order.
TEST(HelpScreen, ANarrowScreenShowsItWhole) {
  testing::FakeHost wide;
  RunHelp(wide);
  testing::FakeHost fake;
  platform::Console narrow(50, 40, nullptr);
  ShowHelp(narrow, fake.clock, fake.messages);
  auto withoutBlanks = [](const platform::Console& screen) {
    std::string text;
    for (int row = 1; row <= screen.LastNonBlankRow(); ++row) {
      for (char c : RowText(screen, row)) {
        if (c != ' ')
          text += c;
      }
    }
    return text;
  };
  EXPECT_EQ(withoutBlanks(narrow), withoutBlanks(wide.console));
  EXPECT_GT(narrow.LastNonBlankRow(), 23);
  EXPECT_EQ(narrow.Column(), 1);
}

TEST(Version, WritesNameAndVersion) {
  testing::FakeHost fake;
  fake.console.SetAttribute(0x1E);
  ShowVersion(fake.console);
  EXPECT_EQ(testing::ScreenRows(fake.console), std::vector<std::string>{"MOTTARIO 3.5"});
  EXPECT_EQ(fake.console.At(1, 1), (Cell{'M', 0x1E}));
  EXPECT_EQ(fake.console.Column(), 1);
  EXPECT_EQ(fake.console.Row(), 2);
  EXPECT_TRUE(fake.speaker.events.empty());
}

}  // namespace
}  // namespace mottario::cmdline

#include "cmdline/help_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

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
      out += utf8[i];
      continue;
    }
    ++i;
  }
  return out;
}

struct Piece {
  std::uint8_t attr;
  std::string text;  // UTF-8 in the test, code page 437 on the screen
};

struct ExpectedRow {
  int row;
  int column;         // where the first piece starts
  std::uint8_t fill;  // attribute of the cells no piece covers; 0 keeps the cleared screen's
  std::vector<Piece> pieces;
};

// The help screen as a person sees it: per row, runs of text in one attribute.
std::vector<ExpectedRow> HelpScreenRows() {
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
      {5,
       1,
       0,
       {{12, "   NomeFile"},
        {3, " è il nome del file (testo) da cui leggere le frasi di cui una sola"}}},
      {6,
       1,
       0,
       {{3, "            (casualmente)  sarà stampata;  può  essere  o un file di testo con"}}},
      {7,
       1,
       0,
       {{3, "            estensione "},
        {15, ".TXT"},
        {3, " o "},
        {15, ".MOT"},
        {3, " o un file semicompresso ("},
        {15, ".CMP"},
        {3, ")."}}},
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
      {13, 1, 0, {{3, "         "}, {13, "/?"}, {3, " Visualizza questa schermata di aiuto."}}},
      {14,
       1,
       0,
       {{3, "   "}, {14, "DEFAULT:"}, {6, " Mottario "}, {4, "MOTTARIO.MOT /CT15 /CA7 /CS0"}}},
      {15,
       1,
       0,
       {{14, "NOTA SUL FILE DI TESTO: "},
        {2, "il file  passato in \""},
        {12, "NomeFile"},
        {2, "\" deve avere estensione"}}},
      {16,
       1,
       0,
       {{2, "\""},
        {10, ".MOT"},
        {2, "\" ma si tratta sempre di un file di testo ("},
        {10, "TXT"},
        {2, ") in formato ASCII."}}},
      {17,
       1,
       0,
       {{2, "Il file serve per contenere tutte le possibili "},
        {10, "frasi"},
        {2, ", ognuna delle quali può"}}},
      {18,
       1,
       0,
       {{2, "essere composta da "},
        {10, "una o più linee"},
        {2, " consecutive (ognuna di max. "},
        {10, "80 caratteri"},
        {2, ")."}}},
      {19,
       1,
       0,
       {{2, "All'"},
        {10, "inizio"},
        {2, " di ogni "},
        {10, "linea"},
        {2, " può essere messo uno dei seguenti "},
        {10, "caratteri speciali"},
        {2, ":"}}},
      {20,
       1,
       0,
       {{2, " - "},
        {0x1F, " ^ "},
        {2, " = la linea sarà vista come una "},
        {11, "continuazione"},
        {2, " della frase contenuta"}}},
      {21,
       1,
       0,
       {{2, "         nelle "},
        {10, "linee"},
        {2, " precedenti (serve per scrivere una frase su più linee);"}}},
      {22,
       1,
       0,
       {{2, " - "},
        {0x1F, " ; "},
        {2, " = la linea sarà vista come una "},
        {11, "nota"},
        {2, " e perciò "},
        {10, "trascurata"},
        {2, "."}}},
      {23,
       1,
       0,
       {{3, " PS:"},
        {2, " in ogni frase l'"},
        {11, "autore"},
        {2, " deve essere tra parentesi "},
        {10, "tonde"},
        {2, " e a "},
        {10, "fine"},
        {2, " frase."}}},
      {24, 1, 0, {{3, "PPS:"}, {2, " tutte le "}, {10, "linee vuote"}, {2, " saranno saltate."}}},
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
  std::vector<Cell> expected(static_cast<std::size_t>(rows) * platform::kColumns,
                             Cell{' ', kBefore});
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

TEST(HelpScreen, FitsAScreenOf24Rows) {
  testing::FakeHost fake(1u << 20, 24);
  RunHelp(fake);
  EXPECT_EQ(RowText(fake.console, 1).substr(24, 12), "*** MOTTARIO");
  EXPECT_EQ(RowText(fake.console, 24), "PPS: tutte le linee vuote saranno saltate.");
  EXPECT_EQ(fake.console.Column(), 1);
  EXPECT_EQ(fake.console.Row(), 24);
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

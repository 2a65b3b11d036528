#include "testmode/reader_notes_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform_testing/fake_host.h"

namespace mottario::testing {
namespace {

using phrases::NoteList;
using phrases::ReaderNotes;
using phrases::TextEncoding;
using Rows = std::vector<std::string>;

// Text 14 and author 11 on background 1, as a test run would have them.
const phrases::Colours kColours{14, 11, 1};
constexpr std::uint8_t kTextAttr = 0x1E;

struct NotesCase {
  const char* name;
  ReaderNotes notes;
  Rows expected;
};

ReaderNotes Notes(TextEncoding encoding, bool bom, std::int32_t crLf, std::int32_t lf,
                  std::int32_t cr) {
  ReaderNotes notes;
  notes.encoding = encoding;
  notes.byteOrderMark = bom;
  notes.crLfLines = crLf;
  notes.lfLines = lf;
  notes.crLines = cr;
  return notes;
}

ReaderNotes Everything() {
  ReaderNotes notes = Notes(TextEncoding::Utf8, true, 1, 40, 2);
  notes.cutLines = {2, {4, 9, 0, 0, 0}};
  notes.cutSayings = {1, {3, 0, 0, 0, 0}};
  // Twelve found, the first five kept; a number given twice is listed once.
  notes.invalidBytes = {12, {3, 3, 5, 6, 8}};
  return notes;
}

ReaderNotes Singular() {
  ReaderNotes notes = Notes(TextEncoding::Utf8, false, 0, 1, 0);
  notes.cutLines = {1, {7, 0, 0, 0, 0}};
  notes.cutSayings = {6, {1, 2, 3, 4, 5}};
  notes.invalidBytes = {3, {4, 4, 4, 0, 0}};  // one number, given three times
  return notes;
}

const NotesCase kCases[] = {
    {"Cp437CrLf",
     Notes(TextEncoding::Cp437, false, 12, 0, 0),
     {"  Codifica: Pagina di Codici 437", "Fine Linea: 12 CR LF"}},
    {"NoLineEnds",
     Notes(TextEncoding::Cp437, false, 0, 0, 0),
     {"  Codifica: Pagina di Codici 437", "Fine Linea: Nessuna"}},
    {"Everything",
     Everything(),
     {"  Codifica: UTF-8 con BOM", "Fine Linea: 1 CR LF, 40 LF, 2 CR",
      "  Tagliate: 2 Linee oltre 16 KiB (linee 4, 9)",
      "  Tagliate: 1 Frase oltre 1000 Linee o 64 KiB (frase 3)",
      " Non UTF-8: 12 Linee con Byte non Validi (linee 3, 5, 6, 8, ...)"}},
    {"SingularsAndPlurals",
     Singular(),
     {"  Codifica: UTF-8", "Fine Linea: 1 LF", "  Tagliate: 1 Linea oltre 16 KiB (linea 7)",
      "  Tagliate: 6 Frasi oltre 1000 Linee o 64 KiB (frasi 1, 2, 3, 4, 5, ...)",
      " Non UTF-8: 3 Linee con Byte non Validi (linea 4)"}},
};

class ReaderNotesListing : public ::testing::TestWithParam<NotesCase> {};

// The rows start where the cursor stands, in the report's text colour on its background; the
// cursor ends at the start of the row below them.
TEST_P(ReaderNotesListing, RowsAndColours) {
  const NotesCase& c = GetParam();
  platform::Console console(25);
  FakeMessages italian;
  console.MoveTo(1, 3);
  testmode::WriteReaderNotes(console, italian, c.notes, kColours, false);
  Rows rows = ScreenRows(console);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(Rows(rows.begin() + 2, rows.end()), c.expected);
  for (int row = 3; row < 3 + static_cast<int>(c.expected.size()); ++row) {
    EXPECT_EQ(console.At(1, row).attr, kTextAttr) << "row " << row;
    EXPECT_EQ(console.At(12, row).attr, kTextAttr) << "row " << row;
  }
  EXPECT_EQ(console.Column(), 1);
  EXPECT_EQ(console.Row(), 3 + static_cast<int>(c.expected.size()));
}

INSTANTIATE_TEST_SUITE_P(Notes, ReaderNotesListing, ::testing::ValuesIn(kCases),
                         [](const auto& named) { return std::string(named.param.name); });

// Counts out of their range never read past the numbers kept: a negative count lists nothing.
TEST(ReaderNotesListingBounds, CountsOfAnyValue) {
  ReaderNotes notes = Notes(TextEncoding::Utf8, false, -3, 0, 0);
  notes.cutLines = {-1, {1, 2, 3, 4, 5}};
  notes.invalidBytes = {2147483647, {1, 2, 3, 4, 5}};
  platform::Console console(25);
  FakeMessages italian;
  testmode::WriteReaderNotes(console, italian, notes, kColours, false);
  EXPECT_EQ(ScreenRows(console),
            (Rows{"  Codifica: UTF-8", "Fine Linea: Nessuna",
                  " Non UTF-8: 2147483647 Linee con Byte non Validi (linee 1, 2, 3, 4, 5, ...)"}));
}

// A compressed file has its own coding and line ends: nothing is listed for it.
TEST(ReaderNotesListingBounds, NothingForACompressedFile) {
  platform::Console console(25);
  FakeMessages italian;
  console.MoveTo(5, 4);
  const std::uint16_t before = console.Attribute();
  testmode::WriteReaderNotes(console, italian, Everything(), kColours, true);
  EXPECT_TRUE(ScreenRows(console).empty());
  EXPECT_EQ(console.Column(), 5);
  EXPECT_EQ(console.Row(), 4);
  EXPECT_EQ(console.Attribute(), before);
}

}  // namespace
}  // namespace mottario::testing

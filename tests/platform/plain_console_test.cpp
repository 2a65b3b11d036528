#include "platform/plain_console.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pipe_capture.h"
#include "platform_testing/fake_host.h"

namespace mottario::platform {
namespace {

using testing::PipeCapture;

// The code points of a UTF-8 text; a malformed sequence fails the test.
std::vector<char32_t> CodePoints(std::string_view text) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 0;
    if (length == 0 || i + length > text.size()) {
      ADD_FAILURE() << "malformed UTF-8 at byte " << i;
      return points;
    }
    char32_t point = length == 1 ? lead : lead & (length == 2 ? 0x1F : 0x0F);
    for (std::size_t k = 1; k < length; ++k)
      point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    points.push_back(point);
    i += length;
  }
  return points;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text after the last line end";
  return lines;
}

class PlainConsoleTest : public ::testing::Test {
 protected:
  std::string Finished() {
    console.Finish();
    return output.Available();
  }
  PipeCapture output;
  PlainConsole backend{output.WriteFd()};
  Console console{kPlainRows, &backend};
};

TEST_F(PlainConsoleTest, EveryRowComesOutOnceInOrder) {
  std::vector<std::string> expected;
  for (int i = 1; i <= 30; ++i) {
    expected.push_back("riga " + std::to_string(i));
    console.Write(expected.back());
    console.LineBreak();
  }
  EXPECT_EQ(Lines(Finished()), expected);
}

TEST_F(PlainConsoleTest, RowsThatLeftTheScreenComeOutAtAFlush) {
  for (int i = 1; i <= 27; ++i) {
    std::string row = "r";  // built in two steps: GCC 12 misreports "r" + string (-Wrestrict)
    row += std::to_string(i);
    console.Write(row);
    console.LineBreak();
  }
  EXPECT_EQ(output.Available(), "");  // gathered until a flush
  console.Flush();
  EXPECT_EQ(output.Available(), "r1\nr2\nr3\n");
  EXPECT_EQ(Lines(Finished()).front(), "r4");
}

TEST_F(PlainConsoleTest, CarriageReturnOverwritesTheRowStart) {
  console.Write(std::string(79, '-'));
  console.Write(13);
  console.Write("Frase 1 ");
  EXPECT_EQ(Finished(), "Frase 1 " + std::string(71, '-') + "\n");
}

TEST_F(PlainConsoleTest, RowsEndAtTheirLastCharacterAndBlankRowsBetweenStay) {
  console.MoveTo(5, 2);
  console.Write(std::string("a  \0 ", 5));
  console.MoveTo(1, 4);
  console.Write("b");
  console.MoveTo(1, 20);  // the cursor below the text adds no rows
  EXPECT_EQ(Finished(), "\n    a\n\nb\n");
}

// Rows that leave the top of the screen end at their last character too: blanks written after
// it, a clear of the row's end, a NUL; and a row cleared whole is an empty line.
TEST_F(PlainConsoleTest, RowsThatScrollOffEndAtTheirLastCharacter) {
  console.SetAttribute(0x1F);
  console.Write("blu   ");
  console.LineBreak();
  console.Write("tagliata qui");
  console.MoveTo(9, 2);
  console.ClearToEndOfRow();
  console.LineBreak();
  console.Write(std::string("nul\0", 4));
  console.LineBreak();
  console.Write("via tutta");
  console.MoveTo(1, 4);
  console.ClearToEndOfRow();
  console.LineBreak();
  for (int i = 0; i < 24; ++i)  // down to the bottom row, then the first four rows off
    console.LineBreak();
  EXPECT_EQ(output.Available(), "");
  console.Flush();
  EXPECT_EQ(output.Available(), "blu\ntagliata\nnul\n\n");
}

// More output than the back end gathers for one write comes out whole and in order.
TEST(PlainConsoleOutput, OutputBeyondOneWriteComesOutWholeAndInOrder) {
  testing::TempDir dir;
  const std::string path = dir.File("out.txt");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  std::string expected;
  {
    PlainConsole backend(fd);
    Console console(kPlainRows, &backend);
    for (int i = 0; i < 2000; ++i) {
      // Glyphs of three bytes, so that rows do not divide the gathered output evenly.
      const std::string row =
          std::to_string(i) + std::string(static_cast<std::size_t>(i % 70), '\xc4');
      console.Write(row);
      console.LineBreak();
      expected += std::to_string(i);
      for (int k = 0; k < i % 70; ++k)
        expected += "\u2500";
      expected += '\n';
    }
    console.Finish();
    EXPECT_EQ(console.Output(), OutputState::kWritten);
  }
  close(fd);
  ASSERT_GT(expected.size(), std::size_t{3} << 16);
  EXPECT_EQ(dir.Read("out.txt"), expected);
}

TEST_F(PlainConsoleTest, NoEscapeSequenceAndNoBell) {
  console.SetAttribute(0x9E);
  console.Write("giallo");
  console.Write(7);
  console.ClearToEndOfRow();
  console.SetAttribute(0x17);
  console.ClearScreen();
  console.Write("dopo");
  EXPECT_EQ(Finished(), "dopo\n");
}

TEST_F(PlainConsoleTest, EveryByteShowsAsItsGlyphAndOnlyLineEndsAreControls) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    if (b != 7 && b != 10 && b != 13)
      bytes += static_cast<char>(b);
  }
  console.Write(bytes);
  const std::string text = Finished();
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    EXPECT_TRUE(u == '\n' || (u >= 0x20 && u != 0x7F)) << "raw byte " << int(u);
  }
  // The rows the text filled one after the other come out as one line.
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 1u);
  const std::vector<char32_t> shown = CodePoints(lines.front());
  ASSERT_EQ(shown.size(), bytes.size());
  const auto glyphOf = [&](std::uint8_t b) { return shown[bytes.find(static_cast<char>(b))]; };
  EXPECT_EQ(glyphOf(0x00), U' ');
  EXPECT_EQ(glyphOf(0x01), U'\u263A');
  EXPECT_EQ(glyphOf(0x09), U'\u25CB');
  EXPECT_EQ(glyphOf(0x1B), U'\u2190');
  EXPECT_EQ(glyphOf('A'), U'A');
  EXPECT_EQ(glyphOf(0x7F), U'\u2302');
  EXPECT_EQ(glyphOf(0x85), U'\u00E0');
  EXPECT_EQ(glyphOf(0x8A), U'\u00E8');
  EXPECT_EQ(glyphOf(0x95), U'\u00F2');
  EXPECT_EQ(glyphOf(0x97), U'\u00F9');
  EXPECT_EQ(glyphOf(0xC4), U'\u2500');
  EXPECT_EQ(glyphOf(0xFF), U'\u00A0');
}

TEST_F(PlainConsoleTest, GlyphWritesShowBellLineFeedAndCarriageReturnAsGlyphs) {
  console.WriteGlyphs(
      "a\x07\x0a\x0d"
      "b");
  EXPECT_EQ(Finished(),
            "a\u2022\u25D9\u266A"
            "b\n");
}

// A flush of the screen writes the rows shown so far at once, and no row twice: not when it
// later scrolls off, not at the end; rows written after it follow in order.
TEST_F(PlainConsoleTest, FlushScreenWritesTheRowsShownSoFarOnce) {
  console.Write("uno\r\n\r\ntre\r\n");
  EXPECT_EQ(console.FlushScreen(), OutputState::kWritten);
  EXPECT_EQ(output.Available(), "uno\n\ntre\n");
  std::string expected;
  for (int i = 4; i <= 30; ++i) {
    const std::string row = "riga " + std::to_string(i);
    console.Write(row);
    console.LineBreak();
    expected += row + "\n";
  }
  EXPECT_EQ(Finished(), expected);
}

TEST_F(PlainConsoleTest, RowsWrittenAfterAFlushOfTheScreenAndAClearComeOutAtTheEnd) {
  console.Write("prima\r\n");
  console.FlushScreen();
  console.ClearScreen();
  console.Write("dopo");
  EXPECT_EQ(Finished(), "prima\ndopo\n");
}

// Text that ran across rows comes out as the line it was; a line break ends a line where it
// stands, a full row included, with no empty line after it.
struct JoinCase {
  const char* name;
  int rows;
  int columns;
  void (*write)(Console&);
  std::string out;
};

const std::string kLongPath = "/tmp/" + std::string(140, 'p') + "/frasi.txt";

const JoinCase kJoinCases[] = {
    {"a path of 150 characters in a message", kPlainRows, kColumns,
     [](Console& c) {
       c.Write("ERRORE: File \"" + kLongPath + "\" Non Trovato");
       c.LineBreak();
       c.Write("dopo");
     },
     "ERRORE: File \"" + kLongPath + "\" Non Trovato\ndopo\n"},
    {"a line of 80 characters and the next", kPlainRows, kColumns,
     [](Console& c) {
       c.Write(std::string(80, 'o'));
       c.LineBreak();
       c.Write("seguito");
       c.LineBreak();
     },
     std::string(80, 'o') + "\nseguito\n"},
    {"two full rows each ended by a line break", kPlainRows, 50,
     [](Console& c) {
       c.WriteText(std::string(50, 'a'));
       c.LineBreak();
       c.WriteText(std::string(50, 'b'));
       c.LineBreak();
     },
     std::string(50, 'a') + "\n" + std::string(50, 'b') + "\n"},
    {"blanks where a row ended stay in the line", kPlainRows, 10,
     [](Console& c) { c.WriteText("una parola bella"); }, "una parola bella\n"},
    {"Chinese across rows at 80 and 50 columns", kPlainRows, 50,
     [](Console& c) {
       for (int i = 0; i < 60; ++i)
         c.WriteText("中");
     },
     [] {
       std::string all;
       for (int i = 0; i < 60; ++i)
         all += "中";
       return all + "\n";
     }()},
    {"the blank column a wide character left is not text", kPlainRows, kColumns,
     [](Console& c) { c.WriteText(std::string(79, 'x') + "中文"); },
     std::string(79, 'x') + "中文\n"},
    {"a line longer than the screen, its rows scrolled off", 3, 20,
     [](Console& c) {
       c.Write("inizio");
       c.LineBreak();
       c.Write(std::string(200, 'l'));
       c.LineBreak();
       c.Write("fine");
     },
     "inizio\n" + std::string(200, 'l') + "\nfine\n"},
    {"a line that continues into a blank row ends at the end", kPlainRows, 10,
     [](Console& c) { c.WriteText(std::string(10, 'z') + " "); }, std::string(10, 'z') + "\n"},
};

TEST(PlainConsoleLines, RowsTheTextRanAcrossComeOutAsOneLine) {
  for (const JoinCase& c : kJoinCases) {
    PipeCapture output;
    PlainConsole backend(output.WriteFd());
    Console console(c.rows, c.columns, &backend);
    c.write(console);
    console.Finish();
    EXPECT_EQ(output.Available(), c.out) << c.name;
  }
}

// A flush of the screen where a line goes on in a row still blank leaves the line open: the
// rest of it follows on the same line.
TEST_F(PlainConsoleTest, ALineFlushedHalfWayGoesOnWhereItWas) {
  console.Write(std::string(80, 'm') + " ");
  console.FlushScreen();
  EXPECT_EQ(output.Available(), std::string(80, 'm'));
  console.Write("n");
  console.LineBreak();
  console.Write("altro");
  EXPECT_EQ(Finished(), " n\naltro\n");
}

TEST_F(PlainConsoleTest, UnicodeTextComesOutAsWritten) {
  const std::string text =
      "Не всё коту масленица. Γνῶθι σεαυτόν. Perché è già così. cafe\u0301 \U0001F600 中文";
  console.WriteText(text);
  console.LineBreak();
  console.WriteText("\x1b[32mverde\x1b[m\x08");
  EXPECT_EQ(Finished(), text + "\n\u2190[32mverde\u2190[m\u25D8\n");
}

// A form chosen by the program holds from then on: the rows written before it stay as they
// went out, the rest come out in the chosen form.
TEST(PlainConsoleForm, ChosenFormHoldsForWhatFollows) {
  PipeCapture output;
  PlainConsole backend(output.WriteFd(), OutputForm::kAscii);
  Console console(kPlainRows, &backend);
  console.WriteText("Perch\u00E9");
  console.LineBreak();
  console.FlushScreen();
  console.ChooseOutputForm(OutputForm::kUtf8);
  console.WriteText("Perch\u00E9 \u2014 gi\u00E0");
  console.LineBreak();
  console.Finish();
  EXPECT_EQ(output.Available(), "Perche'\nPerch\u00E9 \u2014 gi\u00E0\n");
}

TEST_F(PlainConsoleTest, FinishWritesTheScreenOnce) {
  console.Write("una volta");
  EXPECT_EQ(Finished(), "una volta\n");
  EXPECT_EQ(Finished(), "");
}

}  // namespace
}  // namespace mottario::platform

// The writer of compressed phrase files: how it reads text phrase files, round trips through
// the coder, its command line, and runs of the built binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "compressed/char_coder.h"
#include "compressed/coder_helpers.h"
#include "pack_lib.h"
#include "phrases/phrase_display.h"
#include "phrases/phrase_reader.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "platform/posix_files.h"
#include "platform/version.h"
#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"

namespace mottario::pack {
namespace {

using testing::ReadBytes;

// Reads the phrase file straight from the source tree, so the result doesn't depend on the
// directory the test runs in. The bytes are untouched, and the round trip tests compare whole
// files with them.
std::string BundledPhrases() {
  return ReadBytes(std::filesystem::path(MOTTARIO_SOURCE_DIR) / "data" / "MOTTARIO.MOT");
}

std::string Fixture(const char* name) {
  return ReadBytes(std::filesystem::path(MOTTARIO_SOURCE_DIR) / "tests" / "compressed" /
                   "fixtures" / name);
}

// One input and the lines it must give. The input is a std::string so that it can hold a NUL byte,
// but such a case has to pass its length, since a plain literal would stop at the first NUL.
struct ReadCase {
  const char* name;
  std::string bytes;
  Lines lines;
};

// Compares the lines only. The encoding found and the notes on changes have tests of their own
// below, so a case here may well cause a change without saying so.
void ExpectLines(const std::vector<ReadCase>& cases, TextInput input) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadTextLines(c.bytes, input).lines, c.lines);
  }
}

// CR LF is one end, while LF CR is two: "a\n\rb" gives "a", an empty line and "b". Byte 0x1A stops
// the reading wherever it stands, and at the start of a line it adds no empty line. That is why
// "a\r\x1A\nb" gives just "a".
TEST(ReadTextLines, EveryLineEndOfTodaysFilesEndsALine) {
  ExpectLines(
      {
          {"Empty", "", {}},
          {"LastLineWithoutEnd", "a\r\nb", {"a", "b"}},
          {"EndAtTheEndAddsNoLine", "a\r\n", {"a"}},
          {"CrAlone", "a\rb\r", {"a", "b"}},
          {"LfAlone", "a\nb\n", {"a", "b"}},
          {"MixedEnds", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
          {"EmptyLines", "\r\n\r\n", {"", ""}},
          {"LfCrIsTwoEnds", "a\n\rb", {"a", "", "b"}},
          {"LfAfterCrLfIsAnEmptyLine", "a\r\n\nb", {"a", "", "b"}},
          {"CtrlZEndsTheText", "a\r\nb\x1A\r\nc", {"a", "b"}},
          {"CtrlZFirst",
           "\x1A"
           "abc",
           {}},
          {"CtrlZRightAfterCr", "a\r\x1A\nb", {"a"}},
      },
      TextInput::Detect);
}

// Columns count from 0: in "ab\tc\t\td" the first tab fills columns 2 to 7, "c" stands at 8, and
// the next two tabs reach 16 and 24, which makes 15 blanks. The limit of 255 applies to decoded
// characters: 254 blanks and two accented letters are 258 bytes but 256 characters, so only the
// last letter goes.
TEST(ReadTextLines, LinesAreDecodedAsTheProgramShowsThem) {
  ExpectLines(
      {
          {"EightyKeptWhole", std::string(80, 'x') + "\n", {std::string(80, 'x')}},
          {"LongLineCutAt255", std::string(300, 'x') + "\r\nb", {std::string(255, 'x'), "b"}},
          {"TabToTheNextMultipleOf8", "ab\tc\t\td", {"ab      c               d"}},
          {"Cp437BytesAsTheyAre",
           "Citt\x85 \xC4\xBF \xC9\xCD\xBB",
           {"Citt\x85 \xC4\xBF \xC9\xCD\xBB"}},
          {"Utf8ToGlyphs", "perch\xC3\xA9 \xC3\xA8 cos\xC3\xAC\n", {"perch\x82 \x8A cos\x8D"}},
          {"Utf8ByteOrderMarkSkipped",
           "\xEF\xBB\xBF"
           "abc\n",
           {"abc"}},
          {"Utf8PlainForms",
           "\xC3\x88 \xE2\x82\xAC 5 \xE2\x80\x94 \xE2\x80\x9Cs\xC3\xAC\xE2\x80\x9D",
           {"E' EUR 5 - \"s\x8D\""}},
          {"Utf8Unknown", "\xC3\xA8\xE4\xB8\xAD", {"\x8A?"}},
          {"Utf8CountsCharactersNotBytes",
           std::string(254, '\x20') + "\xC3\xA8\xC3\xA8",
           {std::string(254, ' ') + "\x8A"}},
      },
      TextInput::Detect);
}

// Detection looks at the first 64 KiB only, and anything there that isn't valid UTF-8 makes the
// file code page 437. C4 BF alone would be a valid pair, but the 0x85 later in that case has no
// lead byte and settles it.
TEST(ReadTextLines, TheEncodingIsToldFromTheHeadOfTheFile) {
  struct Case {
    const char* name;
    std::string bytes;
    phrases::TextEncoding encoding;
  };
  // The two cases built on this stand on both sides of the limit. 65,534 letters and a two-byte
  // character end exactly at 65,536, inside the head. With all 65,536 letters before it the
  // character is no longer seen, and the file counts as code page 437.
  const std::string ascii64k(64 * 1024, 'a');
  const Case cases[] = {
      {"Ascii", "abc\r\n", phrases::TextEncoding::Cp437},
      {"Cp437Accents", "citt\x85\r\n", phrases::TextEncoding::Cp437},
      {"Cp437BoxPieceBeforeAnAccent", "\xC4\xBF citt\x85", phrases::TextEncoding::Cp437},
      {"OldCollection", Fixture("OLD.MOT"), phrases::TextEncoding::Cp437},
      {"Utf8", "citt\xC3\xA0\n", phrases::TextEncoding::Utf8},
      {"Utf8ByteOrderMarkOnly", "\xEF\xBB\xBF", phrases::TextEncoding::Utf8},
      {"Utf8InsideTheHead", ascii64k.substr(2) + "\xC3\xA8", phrases::TextEncoding::Utf8},
      {"Utf8AfterTheHead", ascii64k + "\xC3\xA8", phrases::TextEncoding::Cp437},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadTextLines(c.bytes, TextInput::Detect).encoding, c.encoding);
    // The forced encoding wins over detection in every case of the table, those with code page 437
    // bytes included.
    EXPECT_EQ(ReadTextLines(c.bytes, TextInput::Utf8).encoding, phrases::TextEncoding::Utf8);
  }
}

// The accented letter comes after 64 KiB of plain ASCII, so detection misses it and its two bytes
// stay two characters. Forced UTF-8 turns them into the one byte 0x8A. The lone 0x85 at the end
// isn't valid UTF-8 and is kept as it is in both readings.
TEST(ReadTextLines, ForcedUtf8ReadsAHeadThatLooksLikeCodePage437) {
  const std::string text = std::string(64 * 1024, 'a') + "\n\xC3\xA8 citt\x85";
  EXPECT_EQ(ReadTextLines(text, TextInput::Detect).lines.back(), "\xC3\xA8 citt\x85");
  EXPECT_EQ(ReadTextLines(text, TextInput::Utf8).lines.back(), "\x8A citt\x85");
  EXPECT_EQ(ReadTextLines("\xEF\xBB\xBFz", TextInput::Utf8).lines, Lines{"z"});
}

// A control byte can be written as its code page 437 glyph, and then it is content: the glyph of
// 0x0A ends no line and the arrow of 0x1A doesn't end the text, while the raw bytes do. In the
// first case three characters stand before the tab, so it becomes five blanks.
TEST(ReadTextLines, Utf8GlyphsOfControlBytesStandForThoseBytes) {
  ExpectLines(
      {
          {"ControlGlyphsAndAscii",
           "\xE2\x98\xBA\x01\xE2\x97\x99\t\x7F\xE2\x8C\x82",
           {"\x01\x01\x0A     \x7F\x7F"}},
          {"ArrowIsTheByte1A",
           "a\xE2\x86\x92"
           "b",
           {"a\x1A"
            "b"}},
          {"NulAndNoBreakSpace", std::string("a\0b\xC2\xA0", 5), {std::string("a\0b\xFF", 4)}},
          {"CtrlZEndsTheText",
           "a\n\x1A"
           "b",
           {"a"}},
      },
      TextInput::Utf8);
}

// What used to stop the packer is written as the program shows it, and noted with its lines.
TEST(ReadTextLines, ChangesAreCountedWithTheirFirstLines) {
  // DescribeChanges takes its wording from here. This test counts the notes only; their text is
  // compared in the DescribeChanges test.
  testing::FakeMessages italian;
  // Each case causes one kind of change. The count is of characters, tabs or cut lines, but of
  // single bytes for invalid UTF-8: the three bytes of the surrogate count 3. The line numbers
  // start at 1, name a line once however many changes it has, and stop after five.
  struct Case {
    const char* name;
    std::string bytes;
    TextInput input;
    Lines lines;
    TextChange kind;
    std::size_t count;
    std::vector<std::size_t> firstLines;
  };
  const Case cases[] = {
      {"Euro",
       "ok\r\nprezzo: 5 \xE2\x82\xAC \xE2\x82\xAC\n",
       TextInput::Detect,
       {"ok", "prezzo: 5 EUR EUR"},
       TextChange::PlainForm,
       2,
       {2}},
      {"NoPlainForm",
       "\xE4\xB8\xAD\n\n\xE4\xB8\xAD",
       TextInput::Detect,
       {"?", "", "?"},
       TextChange::Unknown,
       2,
       {1, 3}},
      {"Truncated", "ab\n\xC3", TextInput::Utf8, {"ab", "\xC3"}, TextChange::InvalidUtf8, 1, {2}},
      {"Overlong", "\xC0\xAF", TextInput::Utf8, {"\xC0\xAF"}, TextChange::InvalidUtf8, 2, {1}},
      {"Surrogate",
       "x\xED\xA0\x80",
       TextInput::Utf8,
       {"x\xED\xA0\x80"},
       TextChange::InvalidUtf8,
       3,
       {1}},
      {"GlyphOfTheLineEnd",
       "a\xE2\x99\xAA\n\xE2\x99\xAA",
       TextInput::Utf8,
       {"a?", "?"},
       TextChange::LineEndGlyph,
       2,
       {1, 2}},
      {"Tabs",
       "\t\t\nx\n\t",
       TextInput::Detect,
       {std::string(16, ' '), "x", std::string(8, ' ')},
       TextChange::Tab,
       3,
       {1, 3}},
      {"SevenLongLines",
       "a\n" + std::string(7, 'b') + "\n" +
           [] {
             std::string t;
             for (int i = 0; i < 7; ++i)
               t += std::string(256, 'c') + "\r\n";
             return t;
           }(),
       TextInput::Detect,
       {"a", "bbbbbbb", std::string(255, 'c'), std::string(255, 'c'), std::string(255, 'c'),
        std::string(255, 'c'), std::string(255, 'c'), std::string(255, 'c'), std::string(255, 'c')},
       TextChange::CutLine,
       7,
       {3, 4, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TextLines text = ReadTextLines(c.bytes, c.input);
    EXPECT_EQ(text.lines, c.lines);
    // Goes through all kinds, not just the expected one, so a change counted under two kinds
    // fails. With a single kind above zero, DescribeChanges below must give a single line.
    for (std::size_t kind = 0; kind < kTextChangeKinds; ++kind) {
      const ChangeNote& change = text.changes[kind];
      if (kind == static_cast<std::size_t>(c.kind)) {
        EXPECT_EQ(change.count, c.count);
        EXPECT_EQ(change.firstLines, c.firstLines);
      } else {
        EXPECT_EQ(change.count, 0u) << "kind " << kind;
      }
    }
    EXPECT_EQ(DescribeChanges(italian, text).size(), 1u);
  }
}

TEST(DescribeChanges, OneLinePerKindWithTheFirstLineNumbers) {
  testing::FakeMessages italian;
  std::string bytes = "\xE2\x82\xAC\t\n";
  for (int i = 0; i < 6; ++i)
    bytes += std::string(300, 'x') + "\n";
  const std::vector<std::string> expected = {
      "1 tabulazione resa come spazi fino al multiplo di 8 colonne seguente, alla linea 1",
      "6 linee tagliate a 255 caratteri, alle linee 2, 3, 4, 5, 6, ... (6 linee)",
      "1 carattere senza glifo della pagina di codici 437 scritto nella forma semplice "
      "pi\xC3\xB9 vicina, alla linea 1",
  };
  EXPECT_EQ(DescribeChanges(italian, ReadTextLines(bytes, TextInput::Detect)), expected);
  EXPECT_TRUE(
      DescribeChanges(italian, ReadTextLines(Fixture("OLD.MOT"), TextInput::Detect)).empty());
}

// Random lines of every byte but the carriage return and 0x1A, some empty, some long.
Lines RandomLines(unsigned seed, bool forUtf8, std::size_t longest = 400) {
  // The generator is seeded and its sequence is set by the C++ standard, so a failing seed gives
  // the same lines again on the next run.
  std::mt19937 random(seed);
  Lines lines(200);
  for (std::string& line : lines) {
    // About one line in eight may be as long as the caller allows, the others have 0 to 39
    // characters. With the default of 400 some lines pass the 255 that the program's reader keeps;
    // a caller that wants no cut lines must pass a smaller limit.
    const std::size_t length = random() % 8 == 0 ? random() % (longest + 1) : random() % 40;
    for (std::size_t i = 0; i < length; ++i) {
      char c;
      // Draws again until the byte is allowed. A carriage return never is, as even its glyph is
      // read back as "?". Byte 0x1A is allowed for UTF-8 text only, where the arrow glyph can
      // stand for it. Line feeds and tabs do occur inside lines.
      do {
        c = static_cast<char>(random());
      } while (c == '\r' || (c == '\x1A' && !forUtf8));
      line += c;
    }
  }
  return lines;
}

// The unpacker's UTF-8 text packs again to the same lines, forced or detected.
TEST(Utf8Conversion, EveryByteButTheLineEndComesBack) {
  testing::FakeMessages italian;
  // At most 80 characters, so that no line is cut at 255 and the lines can come back equal. The
  // first true lets 0x1A in.
  const Lines lines = RandomLines(3, true, 80);
  for (const TextInput input : {TextInput::Utf8, TextInput::Detect}) {
    const TextLines back = ReadTextLines(JoinUtf8Lines(lines), input);
    EXPECT_EQ(back.encoding, phrases::TextEncoding::Utf8);
    EXPECT_EQ(back.lines, lines);
    // No note at all may come up. A tab byte written raw, for example, would be read as blanks and
    // noted, so this also shows that the writer uses glyphs for such bytes.
    EXPECT_TRUE(DescribeChanges(italian, back).empty());
  }
}

// Takes the shipped file through text, packed bytes and text again. The notes must be empty
// because a changed line could not give the original bytes at the end.
TEST(PackLines, BundledPhraseFileComesBackInBothMethods) {
  testing::FakeMessages italian;
  const TextLines text = ReadTextLines(BundledPhrases(), TextInput::Detect);
  EXPECT_EQ(text.encoding, phrases::TextEncoding::Cp437);
  EXPECT_TRUE(DescribeChanges(italian, text).empty());
  const Lines& lines = text.lines;
  // Stops the test if the file was read as next to nothing; an empty list of lines would come back
  // equal and prove little.
  ASSERT_GT(lines.size(), 50u);
  for (const std::uint8_t method : {std::uint8_t{0}, std::uint8_t{1}}) {
    SCOPED_TRACE(int{method});
    const std::optional<std::string> packed = PackLines(lines, method);
    ASSERT_TRUE(packed);
    const Unpacked back = UnpackLines(*packed);
    EXPECT_FALSE(back.error);
    EXPECT_EQ(back.methodRead, method);
    EXPECT_EQ(back.lines, lines);
    // Compares bytes, not lines, so it also holds the data file to the line ends that
    // JoinTextLines writes. A file edited to other line ends would still pass the comparison of
    // lines above and fail here.
    EXPECT_EQ(JoinTextLines(back.lines), BundledPhrases());
  }
}

// The packed form itself has no limit at 255: lines of up to 400 characters come back whole from
// UnpackLines. The cut belongs to the readers, as the next test shows.
TEST(PackLines, RandomLinesOfEveryByteComeBackWhole) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    const Lines lines = RandomLines(seed, false);
    for (const std::uint8_t method : {std::uint8_t{0}, std::uint8_t{1}}) {
      SCOPED_TRACE(std::to_string(seed) + " method " + std::to_string(method));
      const std::optional<std::string> packed = PackLines(lines, method);
      ASSERT_TRUE(packed);
      EXPECT_EQ(UnpackLines(*packed).lines, lines);
    }
  }
}

// What the tool writes is what the program's line reader reads (lines cut at 255).
TEST(PackLines, TheCodersLineReaderReadsTheSameLines) {
  // Passes lines over 255 characters to PackLines directly, without ReadTextLines, which would
  // have cut them before they were packed. Only so does the coder's own cut get tested.
  const Lines lines = RandomLines(9, false);
  testing::TempDir dir;
  testing::FakeHost host;
  for (const std::uint8_t method : {std::uint8_t{0}, std::uint8_t{1}}) {
    dir.Write("P.CMP", *PackLines(lines, method));
    compressed::CharCoder coder(host.files, host.heap);
    Lines cut;
    // The expected lines are cut here by hand. substr leaves a line of 255 characters or fewer as
    // it is, and an empty one empty.
    for (const std::string& line : lines)
      cut.push_back(line.substr(0, 255));
    EXPECT_EQ(testing::ReadAllLines(coder, dir.File("P.CMP")), cut);
    // The coder is closed before the next turn writes P.CMP again with the other method.
    compressed::CloseCoder(coder);
  }
}

// The loop ties the choice to the sizes that PackLines gives for each method, whatever they are.
// The two checks after it pin the result for each input, so that both methods are known to win
// once.
TEST(PackSmaller, ChoosesTheMethodOfTheSmallerFile) {
  const Lines lowercase = {"tanto va la gatta al lardo che ci lascia lo zampino"};
  const Lines mixed = {"AbCdEfGh 1a2B3c", "X.y;Z(a)B"};
  for (const Lines& lines : {lowercase, mixed}) {
    const std::optional<Packed> smaller = PackSmaller(lines);
    ASSERT_TRUE(smaller);
    const std::size_t zero = PackLines(lines, 0)->size();
    const std::size_t one = PackLines(lines, 1)->size();
    EXPECT_EQ(smaller->bytes.size(), std::min(zero, one));
    // Method 1 must be strictly smaller to be chosen; files of the same size go to method 0.
    EXPECT_EQ(smaller->method, one < zero ? 1 : 0);
    EXPECT_EQ(*PackLines(lines, smaller->method), smaller->bytes);
  }
  EXPECT_EQ(PackSmaller(lowercase)->method, 1);
  EXPECT_EQ(PackSmaller(mixed)->method, 0);
}

TEST(UnpackLines, ShortFileIsAnError) {
  EXPECT_TRUE(UnpackLines("\x02\x00\x00").error);
  EXPECT_TRUE(UnpackLines("").error);
}

// Runs the tool's code inside the test process, with string streams in place of standard output
// and standard error. Each test gets a new object and so an empty directory and fresh streams.
class PackTool : public ::testing::Test {
 protected:
  // Empties both streams first, so that out and err hold the text of the last run only. str("")
  // leaves the error bits of a stream as they are, which the version test makes use of.
  int Run(std::vector<std::string> args) {
    out.str("");
    err.str("");
    return RunPackTool(args, out, err, italian);
  }
  // Every failure is one line on standard error, naming the tool.
  void ExpectOneLineMessage(const std::string& containing) {
    // rfind from position 0 tests for the prefix, and a first line feed at the last position means
    // exactly one line. An empty message would get past the line feed check, where npos equals the
    // wrapped size() - 1, so it is the prefix check that catches it.
    const std::string message = err.str();
    EXPECT_EQ(message.rfind("mottario-pack: ", 0), 0u) << message;
    EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
    EXPECT_NE(message.find(containing), std::string::npos) << message;
  }
  // Sorted, because a directory iterator gives names in no set order. Tests compare the whole
  // list, so a leftover under any name shows up, not just the named output.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempDir dir;
  testing::FakeMessages italian;
  std::ostringstream out;
  std::ostringstream err;
};

// Too few and too many names, an unknown option, two methods at once, a method together with -d,
// and a shortened long option, which is not completed. All give exit code 2 and point to --help,
// and the directory must still hold the input alone.
TEST_F(PackTool, WrongCommandLinesAreUsageErrors) {
  dir.Write("IN.TXT", "a\r\n");
  const std::string in = dir.File("IN.TXT");
  const std::string cmp = dir.File("OUT.CMP");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {in},
      {in, cmp, cmp},
      {"-x", in, cmp},
      {"-0", "-1", in, cmp},
      {"-d", "-0", in, cmp},
      {"--utf", in, cmp},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
    EXPECT_EQ(Run(args), 2);
    ExpectOneLineMessage("--help");
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{"IN.TXT"});
}

TEST_F(PackTool, HelpPrintsUsage) {
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_NE(out.str().find("mottario-pack [-0 | -1] [--utf8] INGRESSO USCITA.CMP"),
            std::string::npos);
  EXPECT_TRUE(err.str().empty());
}

TEST_F(PackTool, VersionPrintsNameAndVersion) {
  // Built from the program's own version constants, so the test needs no edit when they change.
  const std::string expected = "mottario-pack " + std::to_string(platform::kVersionMajor) + "." +
                               std::to_string(platform::kVersionMinor) + "\n";
  for (const char* option : {"-V", "--version"}) {
    SCOPED_TRACE(option);
    EXPECT_EQ(Run({option}), 0);
    EXPECT_EQ(out.str(), expected);
    EXPECT_TRUE(err.str().empty());
  }
  // Text that cannot be written is a failure.
  out.setstate(std::ios::badbit);
  // The bad bit set above is still there when the tool writes, since Run empties the stream
  // without clearing its state. The tool has to notice the failed output and return 1 instead of
  // 0.
  EXPECT_EQ(Run({"-V"}), 1);
}

// The input ends every line with CR LF, which is what -d writes, so the unpacked file can be
// compared byte for byte.
TEST_F(PackTool, MethodOptionsChooseTheMethodAndMinusDUnpacks) {
  dir.Write("IN.TXT", "Chi dorme non piglia pesci.\r\nsecond\r\n");
  for (const char* option : {"-0", "-1"}) {
    SCOPED_TRACE(option);
    ASSERT_EQ(Run({option, dir.File("IN.TXT"), dir.File("OUT.CMP")}), 0) << err.str();
    const std::string packed = dir.Read("OUT.CMP");
    // Turns the digit of the option into the method number: '1' - '0' is 1 for "-1". The packed
    // file itself must name the method, as UnpackLines gets no other hint.
    EXPECT_EQ(UnpackLines(packed).methodRead, option[1] - '0');
    ASSERT_EQ(Run({"-d", dir.File("OUT.CMP"), dir.File("BACK.TXT")}), 0) << err.str();
    EXPECT_EQ(dir.Read("BACK.TXT"), dir.Read("IN.TXT"));
  }
  ASSERT_EQ(Run({dir.File("IN.TXT"), dir.File("AUTO.CMP")}), 0);
  // Without an option the tool must write the very bytes of PackSmaller, so its choice of method
  // can't drift from that function's.
  EXPECT_EQ(dir.Read("AUTO.CMP"), PackSmaller({"Chi dorme non piglia pesci.", "second"})->bytes);
}

// A collection of code page 437 with CR LF line ends packs to the bytes it always packed to.
TEST_F(PackTool, AnOldCollectionPacksToTheSameBytesAsBefore) {
  dir.Write("OLD.MOT", Fixture("OLD.MOT"));
  for (const char* method : {"-0", "-1"}) {
    SCOPED_TRACE(method);
    ASSERT_EQ(Run({method, dir.File("OLD.MOT"), dir.File("OLD.CMP")}), 0) << err.str();
    EXPECT_TRUE(err.str().empty()) << err.str();
    // Compares with stored files, not with the result of PackLines: a change to the coder that
    // still round trips but gives other bytes fails here.
    EXPECT_EQ(dir.Read("OLD.CMP"), Fixture(method[1] == '0' ? "OLD-0.CMP" : "OLD-1.CMP"));
  }
  ASSERT_EQ(Run({dir.File("OLD.MOT"), dir.File("AUTO.CMP")}), 0) << err.str();
  // With no method given, this collection must come out as the stored file of method 1.
  EXPECT_EQ(dir.Read("AUTO.CMP"), Fixture("OLD-1.CMP"));
}

TEST_F(PackTool, Utf8InBothDirections) {
  // The last line has no end and the first ends with LF alone. Unpacking writes CR LF after every
  // line, so the text that comes back differs from this one in its line ends only.
  dir.Write("IN.TXT", "Citt\xC3\xA0 \xE2\x86\x92 perch\xC3\xA9\nfine");
  for (const bool forced : {true, false}) {
    SCOPED_TRACE(forced ? "--utf8" : "detected");
    std::vector<std::string> args = {dir.File("IN.TXT"), dir.File("OUT.CMP")};
    if (forced)
      args.insert(args.begin(), "--utf8");
    ASSERT_EQ(Run(args), 0) << err.str();
    EXPECT_TRUE(err.str().empty()) << err.str();
    EXPECT_EQ(UnpackLines(dir.Read("OUT.CMP")).lines, Lines({"Citt\x85 \x1A perch\x82", "fine"}));
  }
  // Unpacks the file left by the last turn of the loop, the one packed by detection. The packed
  // lines hold code page 437 bytes, so --utf8 is needed here to get UTF-8 back.
  ASSERT_EQ(Run({"-d", "--utf8", dir.File("OUT.CMP"), dir.File("BACK.TXT")}), 0);
  EXPECT_EQ(dir.Read("BACK.TXT"), "Citt\xC3\xA0 \xE2\x86\x92 perch\xC3\xA9\r\nfine\r\n");
}

// A change of the text is written as the program shows it, noted on standard error, exit 0.
TEST_F(PackTool, ChangesAreWrittenAndNotedOneLineAKind) {
  // The third line becomes "?", a blank and 290 letters, 292 characters in all. Cut at 255 it
  // keeps 253 of the letters. The same line is thus named in two notes, one for the cut and one
  // for the unknown character.
  dir.Write("IN.TXT", "uno\ndue \xE2\x82\xAC\n\xE4\xB8\xAD " + std::string(290, 'x') + "\n");
  EXPECT_EQ(Run({"-0", dir.File("IN.TXT"), dir.File("OUT.CMP")}), 0);
  EXPECT_EQ(UnpackLines(dir.Read("OUT.CMP")).lines,
            Lines({"uno", "due EUR", "? " + std::string(253, 'x')}));
  const std::string note = "mottario-pack: " + dir.File("IN.TXT") + ": nota: ";
  // The whole of standard error is compared, so the order counts: cut lines come before plain
  // forms, though the euro sign is on an earlier line. Each note has the tool's name and the input
  // file in front.
  EXPECT_EQ(err.str(),
            note + "1 linea tagliata a 255 caratteri, alla linea 3\n" + note +
                "1 carattere senza glifo della pagina di codici 437 scritto nella forma "
                "semplice pi\xC3\xB9 vicina, alla linea 2\n" +
                note +
                "1 carattere senza glifo della pagina di codici 437 n\xC3\xA9 forma semplice "
                "scritto come \"?\", alla linea 3\n");
  EXPECT_TRUE(out.str().empty());
}

// These are failures of files, not of the command line, so the exit code is 1 and the message
// names the file or the reason. The cases share one directory, and each must leave it as it was
// for the next.
TEST_F(PackTool, FileFailuresAreOneLineMessagesAndLeaveNothingBehind) {
  dir.Write("IN.TXT", "a\r\n");
  dir.Write("SHORT.CMP", "\x01\x00");
  std::filesystem::create_directory(dir.Path() / "SUB");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {"MissingInput", {dir.File("NONE.TXT"), dir.File("OUT.CMP")}, "NONE.TXT"},
      {"InputIsADirectory", {dir.File("SUB"), dir.File("OUT.CMP")}, "\xC3\xA8 una cartella"},
      {"MissingOutputDirectory", {dir.File("IN.TXT"), dir.File("NO/OUT.CMP")}, "NO/OUT.CMP"},
      {"OutputIsADirectory", {dir.File("IN.TXT"), dir.File("SUB")}, "SUB"},
      {"ShortCompressedFile", {"-d", dir.File("SHORT.CMP"), dir.File("OUT.TXT")}, "SHORT.CMP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(c.args), 1);
    ExpectOneLineMessage(c.message);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"IN.TXT", "SHORT.CMP", "SUB"}));
    // The list of names can't show what is inside SUB. A directory given as the output must be
    // refused, not filled with a file.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path() / "SUB"));
  }
}

// The old file is far longer than the new one, so a write over it without shortening would leave a
// tail of "z" bytes and fail the comparison.
TEST_F(PackTool, OutputReplacesAnExistingFile) {
  dir.Write("IN.TXT", "a\r\n");
  dir.Write("OUT.CMP", std::string(10000, 'z'));
  ASSERT_EQ(Run({"-0", dir.File("IN.TXT"), dir.File("OUT.CMP")}), 0);
  EXPECT_EQ(dir.Read("OUT.CMP"), *PackLines({"a"}, 0));
}

// ---- cookie files ----

using Sayings = std::vector<std::vector<std::string>>;

// A cookie file with what the layout changes: authors after tabs and blanks, a long line to
// wrap, a cookie of 30 lines, an empty cookie, first lines starting with ";" and "^", an
// empty line inside a saying, UTF-8 text, no "%" at the end.
std::string CookieFixture() {
  std::string text =
      "Chi va piano va sano e va lontano.\n"
      "\t\t-- Mark Twain\n"
      "%\n"
      "Una riga lunga che supera di molto gli ottanta caratteri, perch\xC3\xA9 il lettore "
      "di biscotti la deve andare a capo tra le parole, come fa il programma stesso.\n"
      "    -- Anonimo Veneziano\n"
      "%\n";
  // Seven cookies are written in all but six are shown, since the fourth holds only blanks. So the
  // saying that starts with ";" has index 3 in the lists below, and the one of 30 lines has index
  // 2.
  for (int i = 1; i <= 30; ++i)
    text += "riga " + std::to_string(i) + "\n";
  text +=
      "%\n"
      "   \n"
      "%\n"
      "; non una nota, ma un detto\n"
      "con una riga vuota qui sotto\n"
      "\n"
      "e una fine.\n"
      "%\n"
      "^ comincia col cappelletto\n"
      "; e un punto e virgola dentro\n"
      "%\n"
      "Ultimo, senza segno alla fine.";
  return text;
}

// A saying's rows as an 80-column screen shows them.
std::vector<std::string> SayingLines(const phrases::PhraseBuffer& buffer) {
  return phrases::PhraseRows(buffer, 80);
}

// Every saying of the file as the program's reader of its kind gives it.
enum class Kind { Cookies, Text, Compressed };
// Reads the file from start to end in order, one PhraseFollows before each ReadPhrase, using the
// same buffer throughout. The sources of all three kinds are driven through the same calls, so
// their lists can be compared directly. A read that gives no lines adds nothing to the list.
Sayings ReadSayings(const std::string& path, Kind kind) {
  // Declared before the source that is built on them, so they are also destroyed after it.
  platform::PosixFiles files;
  platform::Heap heap(1u << 20);
  phrases::PhraseSource source =
      kind == Kind::Cookies ? phrases::CookiePhraseSource(files, heap, path)
      : kind == Kind::Text  ? phrases::TextPhraseSource(files, heap, path)
                            : phrases::CompressedPhraseSource(files, heap, path);
  phrases::OpenSource(source);
  Sayings sayings;
  phrases::PhraseBuffer buffer;
  while (phrases::PhraseFollows(source)) {
    phrases::ReadPhrase(source, buffer);
    if (buffer.count > 0)
      sayings.push_back(SayingLines(buffer));
  }
  // An error still pending here would mean that the list may stop short of the end of the file.
  EXPECT_FALSE(files.ErrorPending());
  phrases::CloseSource(source);
  return sayings;
}

// The sayings of the cookie source as the phrase file gives them back: a first line starting
// with ";" or "^" has the leading blank it was written with.
Sayings AsWritten(Sayings sayings) {
  // Changes the first row only. In the phrase file a first line starting with ";" would be a note
  // and one with "^" a continuation, so "; non una nota" is written with a blank in front. Later
  // rows need none, as their line already starts with the "^" of a continuation.
  for (auto& saying : sayings) {
    if (!saying.empty() && !saying[0].empty() && (saying[0][0] == ';' || saying[0][0] == '^'))
      saying[0].insert(0, 1, ' ');
  }
  return sayings;
}

TEST_F(PackTool, CookiesAreWrittenAsTheProgramShowsThem) {
  dir.Write("biscotti", CookieFixture());
  // The sayings read from the cookie file itself are the reference for every output below; the
  // checks that follow make sure that this reference is right first.
  const Sayings cookies = ReadSayings(dir.File("biscotti"), Kind::Cookies);
  // The fixture as the program shows it at 80 columns: authors, wrapping, the long cookie
  // whole, the empty cookie gone.
  ASSERT_EQ(cookies.size(), 6u);
  EXPECT_EQ(cookies[0],
            std::vector<std::string>{"Chi va piano va sano e va lontano. (Mark Twain)"});
  EXPECT_GT(cookies[1].size(), 1u);
  EXPECT_EQ(cookies[2].size(), 30u);
  EXPECT_EQ(cookies[3][0], "; non una nota, ma un detto");
  EXPECT_EQ(cookies[3][2], "");

  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* output;
    Kind kind;
  };
  // The ending of the output name decides what is written: .CMP in any mix of cases gives a packed
  // file, other names give text. The reader in the last column has to fit that choice.
  const Case cases[] = {
      {"Text", {}, "BISCOTTI.MOT", Kind::Text},
      {"Utf8Text", {"--utf8"}, "biscotti.txt", Kind::Text},
      {"PackedSmaller", {}, "BISCOTTI.CMP", Kind::Compressed},
      {"PackedMethod0", {"-0"}, "b0.cmp", Kind::Compressed},
      {"PackedMethod1", {"-1"}, "b1.Cmp", Kind::Compressed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--cookies"};
    // Builds the command line with --cookies first, then the options of the case, then input and
    // output.
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(dir.File("biscotti"));
    args.push_back(dir.File(c.output));
    ASSERT_EQ(Run(args), 0) << err.str();
    EXPECT_TRUE(err.str().empty()) << err.str();
    EXPECT_EQ(ReadSayings(dir.File(c.output), c.kind), AsWritten(cookies));
  }
  // The text file: CP437, CR LF, continuation lines, an empty one as a lone "^".
  const std::string text = dir.Read("BISCOTTI.MOT");
  EXPECT_EQ(text.rfind("Chi va piano va sano e va lontano. (Mark Twain)\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("perch\x82"), std::string::npos);
  // One stretch of the file shows the rules together: a blank before a first ";" or "^", a "^"
  // before each further line, and a lone "^" for the empty line inside the saying, which a bare
  // empty line could not stand for.
  EXPECT_NE(text.find("\r\n ; non una nota, ma un detto\r\n^con una riga vuota qui sotto\r\n^\r\n"
                      "^e una fine.\r\n ^ comincia col cappelletto\r\n^; e un punto"),
            std::string::npos)
      << text;
  EXPECT_NE(dir.Read("biscotti.txt").find("perch\xC3\xA9"), std::string::npos);
}

TEST_F(PackTool, CookieCommandLineErrors) {
  dir.Write("biscotti", "uno\n%\ndue\n");
  // Options that contradict the output: cookies are only read, so -d is refused; a method makes
  // sense for a packed file only, and --utf8 for a text file only.
  const std::vector<std::vector<std::string>> usage = {
      {"--cookies", "-d", dir.File("biscotti"), dir.File("OUT.MOT")},
      {"--cookies", "-0", dir.File("biscotti"), dir.File("OUT.MOT")},
      {"--cookies", "--utf8", dir.File("biscotti"), dir.File("OUT.CMP")},
  };
  for (const auto& args : usage) {
    SCOPED_TRACE(args[1]);
    EXPECT_EQ(Run(args), 2);
    ExpectOneLineMessage("--help");
  }
  // A missing input is a failure of a file, with exit code 1, and not an error of usage like the
  // three above. The list of entries at the end covers all four runs.
  EXPECT_EQ(Run({"--cookies", dir.File("NESSUNO"), dir.File("OUT.MOT")}), 1);
  ExpectOneLineMessage("NESSUNO");
  EXPECT_EQ(Entries(), std::vector<std::string>{"biscotti"});
}

// The built binary, end to end.
class PackBinary : public ::testing::Test {
 protected:
  // A run in an environment of its own: the system's PATH and the locale given, none else.
  testing::RunResult Pack(std::vector<std::string> args,
                          const std::map<std::string, std::string>& locale = {}) {
    testing::RunRequest request;
    request.program = testing::BuildDir() + "/mottario-pack";
    request.args = std::move(args);
    request.workingDir = dir.Path().string();
    // PATH is set after the map is copied, so it holds whatever the caller passes. With replaceEnv
    // the language settings of the machine don't reach the tool; without it the Italian texts
    // expected below would depend on who runs the tests.
    request.env = locale;
    request.env["PATH"] = "/usr/bin:/bin";
    request.replaceEnv = true;
    return testing::RunProgram(request);
  }
  testing::TempDir dir;
};

// The names are relative, so they are found only because the run starts in the temporary
// directory. Success must be silent on both streams.
TEST_F(PackBinary, PacksAndUnpacksTheBundledPhraseFile) {
  dir.Write("MOTTARIO.MOT", BundledPhrases());
  const testing::RunResult packed = Pack({"MOTTARIO.MOT", "FRASI.CMP"});
  ASSERT_EQ(packed.exitCode, 0) << packed.err;
  EXPECT_TRUE(packed.out.empty());
  EXPECT_TRUE(packed.err.empty());
  const testing::RunResult unpacked = Pack({"-d", "FRASI.CMP", "BACK.MOT"});
  ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
  EXPECT_EQ(dir.Read("BACK.MOT"), BundledPhrases());
}

TEST_F(PackBinary, FailureGoesToStandardErrorWithAnExitCode) {
  const testing::RunResult missing = Pack({"NONE.TXT", "OUT.CMP"});
  EXPECT_EQ(missing.exitCode, 1);
  // Italian, as no locale is passed. Only the start is compared.
  EXPECT_EQ(missing.err.rfind("mottario-pack: impossibile leggere 'NONE.TXT'", 0), 0u)
      << missing.err;
  const testing::RunResult usage = Pack({"-q"});
  EXPECT_EQ(usage.exitCode, 2);
  EXPECT_NE(usage.err.find("opzione sconosciuta '-q'"), std::string::npos);
  EXPECT_FALSE(dir.Exists("OUT.CMP"));
}

// The tool's texts in the locale's language, Italian where no catalog has one: its help, a
// note on the text and a failure.
TEST_F(PackBinary, TextsInTheLocalesLanguage) {
  struct Case {
    const char* label;
    std::map<std::string, std::string> locale;
    bool english;
  };
  // LANGUAGE goes before LANG, so "en" wins over an Italian LANG. C.UTF-8 and an empty environment
  // name no language with a catalog, and the texts stay Italian.
  const Case cases[] = {
      {"Lang", {{"LANG", "en_US.UTF-8"}}, true},
      {"LanguageOverItalianLang", {{"LANGUAGE", "en"}, {"LANG", "it_IT.UTF-8"}}, true},
      {"LcAll", {{"LC_ALL", "en_US.UTF-8"}}, true},
      {"ItalianLang", {{"LANG", "it_IT.UTF-8"}}, false},
      {"CUtf8Lang", {{"LANG", "C.UTF-8"}}, false},
      {"Unset", {}, false},
  };
  // The single tab gives exactly one note and no failure, so one input shows a translated note
  // with exit code 0 in every locale.
  dir.Write("frasi.txt", "uno\t(A)\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const testing::RunResult help = Pack({"--help"}, c.locale);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(
        help.out.rfind(c.english ? "Usage: mottario-pack [-0 | -1] [--utf8] INPUT OUTPUT.CMP\n"
                                 : "Uso: mottario-pack [-0 | -1] [--utf8] INGRESSO USCITA.CMP\n",
                       0),
        0u)
        << help.out;
    const testing::RunResult noted = Pack({"frasi.txt", "FRASI.CMP"}, c.locale);
    EXPECT_EQ(noted.exitCode, 0);
    EXPECT_EQ(noted.err,
              c.english ? "mottario-pack: frasi.txt: note: 1 tab set as blanks to the next "
                          "multiple of 8 columns, on line 1\n"
                        : "mottario-pack: frasi.txt: nota: 1 tabulazione resa come spazi fino al "
                          "multiplo di 8 colonne seguente, alla linea 1\n");
    const testing::RunResult failed = Pack({"-q"}, c.locale);
    EXPECT_EQ(failed.exitCode, 2);
    EXPECT_EQ(failed.err, c.english
                              ? "mottario-pack: unknown option '-q' (see mottario-pack --help)\n"
                              : "mottario-pack: opzione sconosciuta '-q' (vedi mottario-pack "
                                "--help)\n");
  }
}

// A write that fails part way (the file size limit of the shell) leaves no file behind.
TEST_F(PackBinary, FailedWriteLeavesNoPartOfTheOutput) {
  // 4,000 lines of 48 bytes make 192,000 bytes, enough for the packed file to go over the limit
  // set below. The test writes this file itself, outside the limited shell.
  std::string big;
  for (int i = 0; i < 4000; ++i)
    big += "Chi va piano va sano e va lontano. (Proverbio)\r\n";
  dir.Write("BIG.TXT", big);
  testing::RunRequest request;
  request.program = "/bin/sh";
  // The limit and the trap must come before exec, which hands both on to the tool. With XFSZ
  // ignored, a write over the limit returns an error; otherwise the signal would end the process
  // before it could report or tidy up. The binary arrives as $0 and its arguments as "$@". Since
  // exec replaces the shell, the exit code is the tool's own.
  request.args = {"-c", "ulimit -f 8 && trap '' XFSZ && exec \"$0\" \"$@\"",
                  testing::BuildDir() + "/mottario-pack", "BIG.TXT", "OUT.CMP"};
  request.workingDir = dir.Path().string();
  request.env = {{"PATH", "/usr/bin:/bin"}};
  request.replaceEnv = true;
  const testing::RunResult result = testing::RunProgram(request);
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_EQ(result.err.rfind("mottario-pack: impossibile scrivere 'OUT.CMP': ", 0), 0u)
      << result.err;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    names.push_back(entry.path().filename().string());
  }
  // Looks at the whole directory, so a part of the output left under some other name fails too.
  // One expected name needs no sorting.
  EXPECT_EQ(names, std::vector<std::string>{"BIG.TXT"});
}

// A UTF-8 file of a Linux editor, packed by the binary, is shown by the program in its glyphs.
TEST_F(PackBinary, AUtf8FileIsShownAsItWasWritten) {
  dir.Write("frasi.txt",
            "\xEF\xBB\xBF; nota\nLa citt\xC3\xA0 \xC3\xA8 pi\xC3\xB9 bella \xE2\x80\x94 di sera. "
            "(Anonimo)\n");
  const testing::RunResult packed = Pack({"frasi.txt", "FRASI.CMP"});
  ASSERT_EQ(packed.exitCode, 0) << packed.err;
  EXPECT_EQ(packed.err,
            "mottario-pack: frasi.txt: nota: 1 carattere senza glifo della pagina di codici 437 "
            "scritto nella forma semplice pi\xC3\xB9 vicina, alla linea 2\n");
  testing::RunRequest request;
  request.program = testing::MottarioBinary();
  request.args = {"FRASI.CMP"};
  request.workingDir = dir.Path().string();
  const testing::RunResult shown = testing::RunProgram(request);
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  // The file has a single saying, so the output is fixed. The accented letters have glyphs and
  // come back as they were; the long dash was packed as "-" and stays that way.
  EXPECT_EQ(shown.out, "La citt\xC3\xA0 \xC3\xA8 pi\xC3\xB9 bella - di sera. (Anonimo)\n");
}

// A cookie file imported by the binary is shown by the program, author and all.
TEST_F(PackBinary, TheProgramShowsASayingOfImportedCookies) {
  dir.Write("biscotti",
            "Chi va piano va sano e va lontano.\n\t\t-- Mark Twain\n%\n"
            "Chi dorme non piglia pesci.\n    -- Anonimo\n%\n");
  const testing::RunResult packed = Pack({"--cookies", "biscotti", "OUT.MOT"});
  ASSERT_EQ(packed.exitCode, 0) << packed.err;
  EXPECT_TRUE(packed.err.empty()) << packed.err;
  testing::RunRequest request;
  request.program = testing::MottarioBinary();
  request.args = {"OUT.MOT"};
  request.workingDir = dir.Path().string();
  const testing::RunResult shown = testing::RunProgram(request);
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  // The program shows one of the two sayings, and the test doesn't fix which, so either is
  // accepted, but only whole and with its author in brackets.
  EXPECT_TRUE(shown.out == "Chi va piano va sano e va lontano. (Mark Twain)\n" ||
              shown.out == "Chi dorme non piglia pesci. (Anonimo)\n")
      << shown.out;
}

// The program reads a file the tool made like the text it came from: one of its sayings, no
// index file, and the same phrase count in the usage file.
TEST_F(PackBinary, TheProgramShowsASayingOfAPackedFile) {
  dir.Write("TESTO.MOT", BundledPhrases());
  ASSERT_EQ(Pack({"TESTO.MOT", "FRASI.CMP"}).exitCode, 0);
  // Both runs work in the same directory, so the files they leave behind can be compared after the
  // second one.
  const auto run = [this](const char* name) {
    testing::RunRequest request;
    request.program = testing::MottarioBinary();
    request.args = {name};
    request.workingDir = dir.Path().string();
    return testing::RunProgram(request);
  };
  const testing::RunResult shown = run("FRASI.CMP");
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_FALSE(dir.Exists("FRASI.USS"));
  ASSERT_EQ(run("TESTO.MOT").exitCode, 0);
  const std::string cmpUsage = dir.Read("FRASI.USO");
  const std::string textUsage = dir.Read("TESTO.USO");
  // Without these checks two files that are too short could compare equal below, as substr just
  // returns what there is.
  ASSERT_GE(cmpUsage.size(), 4u);
  ASSERT_GE(textUsage.size(), 4u);
  EXPECT_EQ(cmpUsage.substr(0, 4), textUsage.substr(0, 4));
  // The first word of the shown saying is a word of the phrase file.
  const std::string first = shown.out.substr(0, shown.out.find(' '));
  // An empty word would be found in any text, so the search below would pass even if the program
  // had shown nothing.
  ASSERT_FALSE(first.empty());
  // The program writes UTF-8 and the phrase file is in code page 437, so the file is converted
  // before the search. Otherwise a first word with an accent would not be found.
  EXPECT_NE(platform::Cp437ToUtf8(BundledPhrases()).find(first), std::string::npos) << shown.out;
}

}  // namespace
}  // namespace mottario::pack

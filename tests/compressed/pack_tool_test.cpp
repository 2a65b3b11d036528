// The writer of compressed phrase files: its text and UTF-8 line rules, round trips through the
// coder, its command line, and runs of the built binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "compressed/char_coder.h"
#include "compressed/coder_helpers.h"
#include "pack_lib.h"
#include "platform/console.h"
#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"

namespace mottario::pack {
namespace {

using testing::ReadBytes;

std::string BundledPhrases() {
  return ReadBytes(std::filesystem::path(MOTTARIO_SOURCE_DIR) / "data" / "MOTTARIO.MOT");
}

struct SplitCase {
  const char* name;
  std::string bytes;
  Lines lines;
};

const std::vector<SplitCase> kTextCases = {
    {"Empty", "", {}},
    {"LastLineWithoutEnd", "a\r\nb", {"a", "b"}},
    {"EndAtTheEndAddsNoLine", "a\r\n", {"a"}},
    {"CrAlone", "a\rb\r", {"a", "b"}},
    {"EmptyLines", "\r\n\r\n", {"", ""}},
    {"OneLfBelongsToTheEnd", "a\r\n\nb", {"a", "\nb"}},
    {"LfAloneIsACharacter", "a\nb\n", {"a\nb\n"}},
    {"CtrlZEndsTheText", "a\r\nb\x1A\r\nc", {"a", "b"}},
    {"CtrlZFirst",
     "\x1A"
     "abc",
     {}},
    {"LongLineKeptWhole", std::string(300, 'x') + "\r\n", {std::string(300, 'x')}},
};

TEST(SplitTextLines, FollowsTheLineRulesOfTextPhraseFiles) {
  for (const SplitCase& c : kTextCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitTextLines(c.bytes), c.lines);
  }
}

const std::vector<SplitCase> kUtf8Cases = {
    {"LfCrLfAndCrEndLines", "a\nb\r\nc\rd", {"a", "b", "c", "d"}},
    {"ByteOrderMarkSkipped",
     "\xEF\xBB\xBF"
     "abc\n",
     {"abc"}},
    {"AccentedLetters", "perch\xC3\xA9 \xC3\xA8 cos\xC3\xAC\n", {"perch\x82 \x8A cos\x8D"}},
    {"ControlGlyphsAndAscii",
     "\xE2\x98\xBA\x01\xE2\x97\x99\t\x7F\xE2\x8C\x82",
     {"\x01\x01\x0A\t\x7F\x7F"}},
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
};

TEST(SplitUtf8Lines, ConvertsToCodePage437) {
  for (const SplitCase& c : kUtf8Cases) {
    SCOPED_TRACE(c.name);
    const Utf8Lines got = SplitUtf8Lines(c.bytes);
    ASSERT_FALSE(got.failure) << got.failure->reason;
    EXPECT_EQ(got.lines, c.lines);
  }
}

TEST(SplitUtf8Lines, FailureNamesLineAndColumn) {
  struct Case {
    const char* name;
    std::string bytes;
    int line, column;
    const char* reason;
  };
  const Case cases[] = {
      {"Euro", "ok\r\nprezzo: 5 \xE2\x82\xAC\n", 2, 11,
       "U+20AC '\xE2\x82\xAC' is not in code page 437"},
      {"ColumnCountsCharacters", "\xC3\xA8\xC3\xA8\xE2\x80\x94", 1, 3, "U+2014"},
      {"Truncated", "ab\n\xC3", 2, 1, "not valid UTF-8"},
      {"Overlong", "\xC0\xAF", 1, 1, "not valid UTF-8"},
      {"Surrogate", "x\xED\xA0\x80", 1, 2, "not valid UTF-8"},
      {"LoneContinuation", "\n\n\x80", 3, 1, "not valid UTF-8"},
      {"GlyphOfTheLineEnd", "a\xE2\x99\xAA", 1, 2, "line end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Utf8Lines got = SplitUtf8Lines(c.bytes);
    ASSERT_TRUE(got.failure);
    EXPECT_EQ(got.failure->line, c.line);
    EXPECT_EQ(got.failure->column, c.column);
    EXPECT_NE(got.failure->reason.find(c.reason), std::string::npos) << got.failure->reason;
  }
}

// Random lines of every byte but the carriage return and 0x1A, some empty, some long.
Lines RandomLines(unsigned seed, bool forUtf8) {
  std::mt19937 random(seed);
  Lines lines(200);
  for (std::string& line : lines) {
    const std::size_t length = random() % 8 == 0 ? random() % 400 : random() % 40;
    for (std::size_t i = 0; i < length; ++i) {
      char c;
      do {
        c = static_cast<char>(random());
      } while (c == '\r' || (c == '\x1A' && !forUtf8));
      line += c;
    }
  }
  return lines;
}

TEST(Utf8Conversion, EveryByteButTheLineEndComesBack) {
  const Lines lines = RandomLines(3, true);
  const Utf8Lines back = SplitUtf8Lines(JoinUtf8Lines(lines));
  ASSERT_FALSE(back.failure) << back.failure->reason;
  EXPECT_EQ(back.lines, lines);
}

TEST(PackLines, BundledPhraseFileComesBackInBothMethods) {
  const Lines lines = SplitTextLines(BundledPhrases());
  ASSERT_GT(lines.size(), 50u);
  for (const std::uint8_t method : {std::uint8_t{0}, std::uint8_t{1}}) {
    SCOPED_TRACE(int{method});
    const std::optional<std::string> packed = PackLines(lines, method);
    ASSERT_TRUE(packed);
    const Unpacked back = UnpackLines(*packed);
    EXPECT_FALSE(back.error);
    EXPECT_EQ(back.methodRead, method);
    EXPECT_EQ(back.lines, lines);
    EXPECT_EQ(JoinTextLines(back.lines), BundledPhrases());
  }
}

TEST(PackLines, RandomTextsOfEveryByteComeBackWhole) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    const std::string text = JoinTextLines(RandomLines(seed, false));
    for (const std::uint8_t method : {std::uint8_t{0}, std::uint8_t{1}}) {
      SCOPED_TRACE(std::to_string(seed) + " method " + std::to_string(method));
      const std::optional<std::string> packed = PackLines(SplitTextLines(text), method);
      ASSERT_TRUE(packed);
      EXPECT_EQ(JoinTextLines(UnpackLines(*packed).lines), text);
    }
  }
}

// What the tool writes is what the program's line reader reads (lines cut at 255).
TEST(PackLines, TheCodersLineReaderReadsTheSameLines) {
  const Lines lines = RandomLines(9, false);
  testing::TempDir dir;
  testing::FakeHost host;
  for (const std::uint8_t method : {std::uint8_t{0}, std::uint8_t{1}}) {
    dir.Write("P.CMP", *PackLines(lines, method));
    compressed::CharCoder coder(host.files, host.heap);
    Lines cut;
    for (const std::string& line : lines)
      cut.push_back(line.substr(0, 255));
    EXPECT_EQ(testing::ReadAllLines(coder, dir.File("P.CMP")), cut);
    compressed::CloseCoder(coder);
  }
}

TEST(PackSmaller, ChoosesTheMethodOfTheSmallerFile) {
  const Lines lowercase = {"tanto va la gatta al lardo che ci lascia lo zampino"};
  const Lines mixed = {"AbCdEfGh 1a2B3c", "X.y;Z(a)B"};
  for (const Lines& lines : {lowercase, mixed}) {
    const std::optional<Packed> smaller = PackSmaller(lines);
    ASSERT_TRUE(smaller);
    const std::size_t zero = PackLines(lines, 0)->size();
    const std::size_t one = PackLines(lines, 1)->size();
    EXPECT_EQ(smaller->bytes.size(), std::min(zero, one));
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

class PackTool : public ::testing::Test {
 protected:
  int Run(std::vector<std::string> args) {
    out.str("");
    err.str("");
    return RunPackTool(args, out, err);
  }
  // Every failure is one line on standard error, naming the tool.
  void ExpectOneLineMessage(const std::string& containing) {
    const std::string message = err.str();
    EXPECT_EQ(message.rfind("mottario-pack: ", 0), 0u) << message;
    EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
    EXPECT_NE(message.find(containing), std::string::npos) << message;
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempDir dir;
  std::ostringstream out;
  std::ostringstream err;
};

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
  EXPECT_NE(out.str().find("mottario-pack [-0 | -1] [--utf8] INPUT OUTPUT.CMP"), std::string::npos);
  EXPECT_TRUE(err.str().empty());
}

TEST_F(PackTool, MethodOptionsChooseTheMethodAndMinusDUnpacks) {
  dir.Write("IN.TXT", "Chi dorme non piglia pesci.\r\nsecond\r\n");
  for (const char* option : {"-0", "-1"}) {
    SCOPED_TRACE(option);
    ASSERT_EQ(Run({option, dir.File("IN.TXT"), dir.File("OUT.CMP")}), 0) << err.str();
    const std::string packed = dir.Read("OUT.CMP");
    EXPECT_EQ(UnpackLines(packed).methodRead, option[1] - '0');
    ASSERT_EQ(Run({"-d", dir.File("OUT.CMP"), dir.File("BACK.TXT")}), 0) << err.str();
    EXPECT_EQ(dir.Read("BACK.TXT"), dir.Read("IN.TXT"));
  }
  ASSERT_EQ(Run({dir.File("IN.TXT"), dir.File("AUTO.CMP")}), 0);
  EXPECT_EQ(dir.Read("AUTO.CMP"), PackSmaller(SplitTextLines(dir.Read("IN.TXT")))->bytes);
}

TEST_F(PackTool, Utf8InBothDirections) {
  dir.Write("IN.TXT", "Citt\xC3\xA0 \xE2\x86\x92 perch\xC3\xA9\nfine");
  ASSERT_EQ(Run({"--utf8", dir.File("IN.TXT"), dir.File("OUT.CMP")}), 0) << err.str();
  EXPECT_EQ(UnpackLines(dir.Read("OUT.CMP")).lines, Lines({"Citt\x85 \x1A perch\x82", "fine"}));
  ASSERT_EQ(Run({"-d", "--utf8", dir.File("OUT.CMP"), dir.File("BACK.TXT")}), 0);
  EXPECT_EQ(dir.Read("BACK.TXT"), "Citt\xC3\xA0 \xE2\x86\x92 perch\xC3\xA9\r\nfine\r\n");
}

TEST_F(PackTool, CharacterOutsideCodePage437LeavesNoFile) {
  dir.Write("IN.TXT", "uno\ndue \xE2\x82\xAC\n");
  EXPECT_EQ(Run({"--utf8", dir.File("IN.TXT"), dir.File("OUT.CMP")}), 1);
  ExpectOneLineMessage("line 2, column 5: U+20AC");
  EXPECT_EQ(Entries(), std::vector<std::string>{"IN.TXT"});
}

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
      {"InputIsADirectory", {dir.File("SUB"), dir.File("OUT.CMP")}, "Is a directory"},
      {"MissingOutputDirectory", {dir.File("IN.TXT"), dir.File("NO/OUT.CMP")}, "NO/OUT.CMP"},
      {"OutputIsADirectory", {dir.File("IN.TXT"), dir.File("SUB")}, "SUB"},
      {"ShortCompressedFile", {"-d", dir.File("SHORT.CMP"), dir.File("OUT.TXT")}, "SHORT.CMP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(c.args), 1);
    ExpectOneLineMessage(c.message);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"IN.TXT", "SHORT.CMP", "SUB"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path() / "SUB"));
  }
}

TEST_F(PackTool, OutputReplacesAnExistingFile) {
  dir.Write("IN.TXT", "a\r\n");
  dir.Write("OUT.CMP", std::string(10000, 'z'));
  ASSERT_EQ(Run({"-0", dir.File("IN.TXT"), dir.File("OUT.CMP")}), 0);
  EXPECT_EQ(dir.Read("OUT.CMP"), *PackLines({"a"}, 0));
}

// The built binary, end to end.
class PackBinary : public ::testing::Test {
 protected:
  testing::RunResult Pack(std::vector<std::string> args) {
    testing::RunRequest request;
    request.program = testing::BuildDir() + "/mottario-pack";
    request.args = std::move(args);
    request.workingDir = dir.Path().string();
    return testing::RunProgram(request);
  }
  testing::TempDir dir;
};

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
  EXPECT_EQ(missing.err.rfind("mottario-pack: cannot read 'NONE.TXT'", 0), 0u) << missing.err;
  const testing::RunResult usage = Pack({"-q"});
  EXPECT_EQ(usage.exitCode, 2);
  EXPECT_NE(usage.err.find("unknown option '-q'"), std::string::npos);
  EXPECT_FALSE(dir.Exists("OUT.CMP"));
}

// A write that fails part way (the file size limit of the shell) leaves no file behind.
TEST_F(PackBinary, FailedWriteLeavesNoPartOfTheOutput) {
  std::string big;
  for (int i = 0; i < 4000; ++i)
    big += "Chi va piano va sano e va lontano. (Proverbio)\r\n";
  dir.Write("BIG.TXT", big);
  testing::RunRequest request;
  request.program = "/bin/sh";
  request.args = {"-c", "ulimit -f 8 && trap '' XFSZ && exec \"$0\" \"$@\"",
                  testing::BuildDir() + "/mottario-pack", "BIG.TXT", "OUT.CMP"};
  request.workingDir = dir.Path().string();
  const testing::RunResult result = testing::RunProgram(request);
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_EQ(result.err.rfind("mottario-pack: cannot write 'OUT.CMP': ", 0), 0u) << result.err;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"BIG.TXT"});
}

// The program reads a file the tool made like the text it came from: one of its sayings, an
// empty index file, and the same phrase count in the usage file.
TEST_F(PackBinary, TheProgramShowsASayingOfAPackedFile) {
  dir.Write("TESTO.MOT", BundledPhrases());
  ASSERT_EQ(Pack({"TESTO.MOT", "FRASI.CMP"}).exitCode, 0);
  const auto run = [this](const char* name) {
    testing::RunRequest request;
    request.program = testing::MottarioBinary();
    request.args = {name};
    request.workingDir = dir.Path().string();
    return testing::RunProgram(request);
  };
  const testing::RunResult shown = run("FRASI.CMP");
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  ASSERT_EQ(run("TESTO.MOT").exitCode, 0);
  EXPECT_TRUE(dir.Exists("FRASI.USS"));
  EXPECT_EQ(dir.Read("FRASI.USS"), "");
  const std::string cmpUsage = dir.Read("FRASI.USO");
  const std::string textUsage = dir.Read("TESTO.USO");
  ASSERT_GE(cmpUsage.size(), 4u);
  ASSERT_GE(textUsage.size(), 4u);
  EXPECT_EQ(cmpUsage.substr(0, 4), textUsage.substr(0, 4));
  // The first word of the shown saying is a word of the phrase file.
  const std::string first = shown.out.substr(0, shown.out.find(' '));
  ASSERT_FALSE(first.empty());
  EXPECT_NE(platform::Cp437ToUtf8(BundledPhrases()).find(first), std::string::npos) << shown.out;
}

}  // namespace
}  // namespace mottario::pack

#include "cmdline/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform_testing/fake_host.h"

namespace mottario::cmdline {
namespace {

using testing::RecordingSpeaker;
using testing::RowText;

enum class Outcome { Run, Help, Version, NotFound };

struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;
  Outcome outcome;
  // Run: the located name relative to the program's directory; NotFound: the name shown.
  std::string fileName = "MOTTARIO.MOT";
  std::int16_t textColour = 15;
  std::int16_t authorColour = 7;
  std::int16_t backgroundColour = 0;
  bool testMode = false;
  bool resetUsage = false;
};

std::vector<CommandLineCase> CommandLineCases() {
  using O = Outcome;
  return {
      {"NoParameters", {}, O::Run},
      {"HelpQuestionMark", {"?"}, O::Help},
      {"HelpAfterName", {"frasi.txt", "/?"}, O::Help},
      {"HelpWithInvalidSwitches", {"/CT99", "/X", "/TEST", "?"}, O::Help},
      {"HelpWithMissingFile", {"ASSENTE.MOT", "/?"}, O::Help},
      {"HelpWithColoursAndName", {"/CT3", "frasi.txt", "/CS2", "/?", "/T"}, O::Help},
      {"DoubleDashHelp", {"--help"}, O::Help},
      {"DashQuestionMarkIsNoHelp", {"-?"}, O::Run},
      {"Version", {"--version"}, O::Version},
      {"LowerCaseSwitches",
       {"/t", "/r", "/ct3", "/ca4", "/cs5"},
       O::Run,
       "MOTTARIO.MOT",
       3,
       4,
       5,
       true,
       true},
      {"DashPrefix", {"-T", "-ct1", "-R"}, O::Run, "MOTTARIO.MOT", 1, 7, 0, true, true},
      {"TextColour16", {"/CT16"}, O::Run},
      {"TextColourMinus1", {"/CT-1"}, O::Run},
      {"TextColourMissing", {"/CT"}, O::Run},
      {"TextColourLetters", {"/CTAB"}, O::Run},
      {"TextColourOverflowing16Bits", {"/CT65539"}, O::Run},
      {"TextColourTrailingBlank", {"/CT3 "}, O::Run},
      {"Background8", {"/CS8"}, O::Run},
      {"Background7", {"/CS7"}, O::Run, "MOTTARIO.MOT", 15, 7, 7},
      {"TextColourPlus3", {"/CT+3"}, O::Run, "MOTTARIO.MOT", 3},
      {"TextColour007", {"/CT007"}, O::Run, "MOTTARIO.MOT", 7},
      {"AuthorColourHexF", {"/CA$F"}, O::Run, "MOTTARIO.MOT", 15, 15},
      {"TextColourLowerHex", {"/ct$a"}, O::Run, "MOTTARIO.MOT", 10},
      {"LongerTestAndResetSwitches", {"/TEST", "/RESET", "/T1", "-R2"}, O::Run},
      {"OtherSwitchesIgnored", {"/X", "/C", "/CX3", "/CTT"}, O::Run},
      {"LastValidWins", {"/CT5", "/CT7"}, O::Run, "MOTTARIO.MOT", 7},
      {"InvalidLaterChangesNothing", {"/CT5", "/CT99"}, O::Run, "MOTTARIO.MOT", 5},
      {"LonePrefixes", {"/", "-"}, O::Run},
      {"LowerCaseName", {"frasi.txt"}, O::Run, "FRASI.TXT"},
      {"SecondNameIgnored", {"frasi.txt", "assente.mot"}, O::Run, "FRASI.TXT"},
      {"SwitchesAroundName", {"/CA2", "frasi.txt", "/CT12"}, O::Run, "FRASI.TXT", 12, 2},
      {"LowerCaseNameOnDisk", {"Altre.Mot"}, O::Run, "ALTRE.MOT"},
      {"MissingFileShownUpperCased", {"assente.mot"}, O::NotFound, "ASSENTE.MOT"},
      {"SlashParameterWithAnotherSlashIsAName", {"/ct3/x.mot", "/CT4"}, O::NotFound, "/CT3/X.MOT"},
      {"EmptyParameterIsAName", {""}, O::NotFound, ""},
      {"LongSwitchCutTo255", {"/CT" + std::string(300, '0') + "5"}, O::Run, "MOTTARIO.MOT", 0},
  };
}

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir.Path() / "bin");
    dir.Write("bin/MOTTARIO.MOT", "Chi va piano va sano (Proverbio)\r\n");
    dir.Write("bin/FRASI.TXT", "Una frase (Autore)\r\n");
    dir.Write("bin/altre.mot", "Altra frase (Autore)\r\n");
    fake.process.programPath = dir.File("bin/mottario");
  }

  // ReadCommandLine's exit code, or nothing when it returned.
  std::optional<int> Read(const std::vector<std::string>& args) {
    std::vector<std::string_view> params(args.begin(), args.end());
    try {
      ReadCommandLine(fake.services, params, options);
    } catch (const testing::ExitCalled& exit) {
      return exit.code;
    }
    return std::nullopt;
  }

  testing::TempDir dir;
  testing::FakeHost fake;
  Options options;
};

TEST_P(CommandLineTest, Outcome) {
  const CommandLineCase& c = GetParam();
  const std::optional<int> exitCode = Read(c.args);
  const std::vector<std::string> rows = testing::ScreenRows(fake.console);
  switch (c.outcome) {
    case Outcome::Run:
      ASSERT_FALSE(exitCode.has_value()) << "ended with " << *exitCode;
      EXPECT_EQ(options.fileName.Str(), dir.File("bin/") + c.fileName);
      EXPECT_EQ(options.textColour, c.textColour);
      EXPECT_EQ(options.authorColour, c.authorColour);
      EXPECT_EQ(options.backgroundColour, c.backgroundColour);
      EXPECT_EQ(options.testMode, c.testMode);
      EXPECT_EQ(options.resetUsage, c.resetUsage);
      EXPECT_TRUE(rows.empty()) << "wrote " << rows.front();
      break;
    case Outcome::Help:
      ASSERT_EQ(exitCode, 0);
      ASSERT_GE(rows.size(), 24u);
      // The built-in defaults, whatever the command line carried.
      EXPECT_EQ(rows[13], "   DEFAULT: Mottario MOTTARIO.MOT /CT15 /CA7 /CS0");
      EXPECT_EQ(fake.speaker.events,
                (std::vector<RecordingSpeaker::Event>{{RecordingSpeaker::Kind::Wait, 1500}}));
      break;
    case Outcome::Version:
      ASSERT_EQ(exitCode, 0);
      EXPECT_EQ(rows, std::vector<std::string>{"MOTTARIO 3.5"});
      break;
    case Outcome::NotFound:
      ASSERT_EQ(exitCode, 2);
      EXPECT_EQ(rows, std::vector<std::string>{"ERRORE: File \"" + c.fileName + "\" Non Trovato"});
      for (std::size_t i = 0; i < c.fileName.size(); ++i) {
        EXPECT_EQ(fake.console.At(15 + static_cast<int>(i), 1).attr, 11);
      }
      EXPECT_EQ(fake.console.At(14, 1).attr, 12);
      EXPECT_EQ(fake.console.At(1, 1).attr, 13);
      EXPECT_EQ(fake.console.Row(), 2);  // the message ends its line
      EXPECT_EQ(fake.console.Column(), 1);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTest, ::testing::ValuesIn(CommandLineCases()),
                         [](const ::testing::TestParamInfo<CommandLineCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(HasParameter, WholeWordsWithoutRegardToCase) {
  const std::vector<std::string_view> params = {"frasi.txt", "/t", "/CT12"};
  EXPECT_TRUE(HasParameter(params, "FRASI.TXT"));
  EXPECT_TRUE(HasParameter(params, "/T"));
  EXPECT_TRUE(HasParameter(params, "/ct12"));
  EXPECT_FALSE(HasParameter(params, "/CT1"));
  EXPECT_FALSE(HasParameter(params, "/CT123"));
  EXPECT_FALSE(HasParameter(params, "FRASI"));
  EXPECT_FALSE(HasParameter(params, ""));
  EXPECT_FALSE(HasParameter({}, "/T"));
  EXPECT_FALSE(HasParameter({}, ""));
}

TEST(UpperCaseText, OnlyAsciiLettersChange) {
  String255 text("abz AZ 09 {}`@ \x8A\x85\x95\x97\x81 \xE0");
  UpperCaseText(text);
  EXPECT_EQ(text, std::string_view("ABZ AZ 09 {}`@ \x8A\x85\x95\x97\x81 \xE0"));
  String255 full(std::string(255, 'q'));
  UpperCaseText(full);
  EXPECT_EQ(full, std::string(255, 'Q'));
}

// An absolute path of this system begins with "/" and is a name, not a switch; it is used
// upper-cased and found without regard to case.
TEST_F(CommandLineTest, AbsolutePathIsAName) {
  EXPECT_EQ(Read({"/CT3", dir.File("bin/frasi.txt"), "/T"}), std::nullopt);
  String255 upper(dir.File("bin/frasi.txt"));
  UpperCaseText(upper);
  EXPECT_EQ(options.fileName, upper);
  EXPECT_EQ(options.textColour, 3);
  EXPECT_TRUE(options.testMode);
}

TEST_F(CommandLineTest, MarkupInAFileNameIsInterpreted) {
  // Upper-cased to "^C10AB%NC%LD.MOT": the colour code acts, "%N" writes nothing and "%L"
  // moves one row down.
  EXPECT_EQ(Read({"^c10ab%nc%ld.mot"}), 2);
  EXPECT_EQ(RowText(fake.console, 1), "ERRORE: File \"ABC");
  EXPECT_EQ(fake.console.At(15, 1), (platform::Cell{'A', 10}));
  EXPECT_EQ(fake.console.At(17, 1), (platform::Cell{'C', 10}));
  EXPECT_EQ(RowText(fake.console, 2), std::string(17, ' ') + "D.MOT\" Non Trovato");
  EXPECT_EQ(fake.console.At(18, 2), (platform::Cell{'D', 10}));
  EXPECT_EQ(fake.console.At(23, 2), (platform::Cell{'"', 12}));
}

TEST_F(CommandLineTest, LongNameIsCutInTheMessage) {
  EXPECT_EQ(Read({std::string(300, 'x')}), 2);
  // 16 + 10 characters of prefix leave 229 of the name in the 255 of the joined text.
  const std::string shown = "ERRORE: File \"" + std::string(229, 'X');
  std::string screen;
  for (const std::string& row : testing::ScreenRows(fake.console))
    screen += row;
  EXPECT_EQ(screen, shown);
}

// Parameters of any bytes and any lengths: the command line is read, or the program ends
// through the help screen or the not-found message, and nothing is written off the screen.
TEST_F(CommandLineTest, AnyBytesInTheParameters) {
  std::mt19937 gen(7321);
  const std::string alphabet = "/-?^%CTRASXYDnLlbco$+0123456789. \x01\x07\x0A\x0D\x1B\x8A";
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> args(std::uniform_int_distribution<int>(0, 6)(gen));
    for (std::string& arg : args) {
      const int length = std::uniform_int_distribution<int>(0, round % 3 == 0 ? 600 : 8)(gen);
      for (int i = 0; i < length; ++i) {
        arg += round % 2 == 0 ? alphabet[gen() % alphabet.size()]
                              : static_cast<char>(std::uniform_int_distribution<int>(0, 255)(gen));
      }
    }
    options = Options{};
    const std::optional<int> exitCode = Read(args);
    if (exitCode) {
      EXPECT_TRUE(*exitCode == 0 || *exitCode == 2) << *exitCode;
    } else {
      EXPECT_TRUE(std::filesystem::exists(options.fileName.Str()));
      EXPECT_GE(options.textColour, 0);
      EXPECT_LE(options.textColour, 15);
      EXPECT_GE(options.authorColour, 0);
      EXPECT_LE(options.authorColour, 15);
      EXPECT_GE(options.backgroundColour, 0);
      EXPECT_LE(options.backgroundColour, 7);
    }
    EXPECT_GE(fake.console.Column(), 1);
    EXPECT_LE(fake.console.Column(), platform::kColumns);
    EXPECT_GE(fake.console.Row(), 1);
    EXPECT_LE(fake.console.Row(), fake.console.Rows());
  }
}

}  // namespace
}  // namespace mottario::cmdline

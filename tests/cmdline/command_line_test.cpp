#include "cmdline/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "console/markup.h"
#include "platform_testing/fake_host.h"

namespace mottario::cmdline {
namespace {

using testing::RecordingSpeaker;
using testing::RowText;

// Run means that ReadCommandLine returned. Help, OptionList and Version are ends with exit code 0,
// NotFound and Refused are ends with exit code 2.
enum class Outcome { Run, Help, OptionList, Version, NotFound, Refused };

// The second row of a refusal, compared whole. At 77 characters it fits one row of 80 columns, so
// a refusal with a short message takes exactly two rows.
const std::string kUsageRow =
    "Uso: mottario [opzioni] [[N%] FILE|CARTELLA ...]; le opzioni: mottario --help";
const std::string kOptionListFirstRow = "Uso: mottario [opzioni] [[N%] FILE|CARTELLA ...]";

struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;
  Outcome outcome;
  // Run: the located name relative to the program's directory; NotFound: the name shown;
  // Refused: the message after "ERRORE: ".
  std::string fileName = "MOTTARIO.MOT";
  // None: the switch was not given.
  std::optional<std::int16_t> textColour = std::nullopt;
  std::optional<std::int16_t> authorColour = std::nullopt;
  std::optional<std::int16_t> backgroundColour = std::nullopt;
  bool testMode = false;
  bool resetUsage = false;
  // The options the cookie programs have.
  LengthKind lengthKind = LengthKind::Any;
  std::int32_t lengthLimit = kDefaultLengthLimit;
  std::optional<std::string> matchPattern = std::nullopt;
  bool ignoreCase = false;
  bool showFile = false;
  bool listFiles = false;
  bool daily = false;
  // fortune's options beside them.
  bool equalShares = false;
  OffensiveFiles offensive = OffensiveFiles::Without;
  bool keepUtf8 = false;
  bool waitAfter = false;
};

// Takes the word as the screen must show it, not as it was typed. The row with a 302-character
// word therefore passes its first 30 characters and "...", and the one with escape, return and
// line feed passes "?" in place of each.
std::string Unknown(const std::string& word) {
  return "Opzione Sconosciuta \"" + word + "\"";
}
// For a value that does not read as a number. The table puts "/CT99999999999" here, too large for
// 32 bits, but "/CT65539" under OutOfRange, so the line between the two messages is whether the
// number could be read at all.
std::string Malformed(const std::string& word, int highest) {
  return "Colore Non Valido in \"" + word + "\" (0-" + std::to_string(highest) + ")";
}
// The highest value is 15 for the text and author colours and 7 for the background, so 8 is
// refused after "/CS" and accepted after "/CT".
std::string OutOfRange(const std::string& word, int highest) {
  return "Colore Fuori Intervallo in \"" + word + "\" (0-" + std::to_string(highest) + ")";
}

std::vector<CommandLineCase> CommandLineCases() {
  using O = Outcome;
  return {
      {"NoParameters", {}, O::Run},
      // Help, wherever it stands and whatever stands beside it.
      {"HelpQuestionMark", {"?"}, O::Help},
      {"HelpAfterName", {"frasi.txt", "/?"}, O::Help},
      {"HelpWithInvalidSwitches", {"/CT99", "/X", "/TEST", "?"}, O::Help},
      {"HelpWithMissingFile", {"ASSENTE.MOT", "/?"}, O::Help},
      {"HelpWithColoursAndName", {"/CT3", "frasi.txt", "/CS2", "/?", "/T"}, O::Help},
      {"DashH", {"-h"}, O::Help},
      {"SlashUpperCaseH", {"/H"}, O::Help},
      {"DashQuestionMarkIsHelp", {"-?"}, O::Help},
      {"HelpWinsOverVersion", {"-V", "-h"}, O::Help},
      {"HelpWinsOverAnUnknownOption", {"--color=red", "-h"}, O::Help},
      {"HelpScreenWinsOverTheOptionList", {"--help", "/?"}, O::Help},
      // The option list of --help.
      {"DoubleDashHelp", {"--help"}, O::OptionList},
      {"DoubleDashHelpUpperCase", {"--HELP"}, O::OptionList},
      {"OptionListWithMissingFile", {"assente.mot", "--help"}, O::OptionList},
      {"OptionListWinsOverAnUnknownOption", {"--color=red", "/CT99", "--help"}, O::OptionList},
      {"OptionListWinsOverVersion", {"--help", "-V"}, O::OptionList},
      // The version.
      {"Version", {"--version"}, O::Version},
      {"DashV", {"-V"}, O::Version},
      {"LowerCaseDashV", {"-v"}, O::Version},
      {"VersionWinsOverABadColour", {"/CT99", "--version"}, O::Version},
      // "--" ends the options.
      {"DoubleDashAlone", {"--"}, O::Run},
      {"DoubleDashThenSwitches", {"/CT3", "--", "frasi.txt"}, O::Run, "FRASI.TXT", 3},
      {"NameBeginningWithDash", {"--", "-weird.mot"}, O::NotFound, "-weird.mot"},
      {"SwitchAfterDoubleDashIsAName", {"--", "/X"}, O::NotFound, "/X"},
      {"HelpAfterDoubleDashIsAName", {"--", "-h"}, O::NotFound, "-h"},
      {"QuestionMarkAfterDoubleDashIsAName", {"--", "?"}, O::NotFound, "?"},
      {"SecondDoubleDashIsAName", {"--", "--"}, O::NotFound, "--"},
      // Old spellings.
      {"LowerCaseSwitches",
       {"/t", "/r", "/ct3", "/ca4", "/cs5"},
       O::Run,
       "MOTTARIO.MOT",
       3,
       4,
       5,
       true,
       true},
      {"DashPrefix",
       {"-T", "-ct1", "-R"},
       O::Run,
       "MOTTARIO.MOT",
       1,
       std::nullopt,
       std::nullopt,
       true,
       true},
      {"TextColour14", {"/ct14"}, O::Run, "MOTTARIO.MOT", 14},
      {"TextColourHexE", {"-CT$E"}, O::Run, "MOTTARIO.MOT", 14},
      {"Background7", {"/CS7"}, O::Run, "MOTTARIO.MOT", std::nullopt, std::nullopt, 7},
      {"TextColourPlus3", {"/CT+3"}, O::Run, "MOTTARIO.MOT", 3},
      {"TextColour007", {"/CT007"}, O::Run, "MOTTARIO.MOT", 7},
      {"AuthorColourHexF", {"/CA$F"}, O::Run, "MOTTARIO.MOT", std::nullopt, 15},
      {"TextColourLowerHex", {"/ct$a"}, O::Run, "MOTTARIO.MOT", 10},
      {"LastWins", {"/CT5", "/CT7"}, O::Run, "MOTTARIO.MOT", 7},
      {"LongSwitchReadWhole", {"/CT" + std::string(300, '0') + "5"}, O::Run, "MOTTARIO.MOT", 5},
      // Colours out of range or malformed.
      {"TextColour99", {"/CT99"}, O::Refused, OutOfRange("/CT99", 15)},
      {"TextColour16", {"/CT16"}, O::Refused, OutOfRange("/CT16", 15)},
      {"TextColourHex10", {"/CT$10"}, O::Refused, OutOfRange("/CT$10", 15)},
      {"TextColourMinus1", {"/CT-1"}, O::Refused, OutOfRange("/CT-1", 15)},
      {"TextColourBeyond16Bits", {"/CT65539"}, O::Refused, OutOfRange("/CT65539", 15)},
      {"TextColourBeyond32Bits", {"/CT99999999999"}, O::Refused, Malformed("/CT99999999999", 15)},
      {"Background8", {"/CS8"}, O::Refused, OutOfRange("/CS8", 7)},
      {"TextColourMissing", {"/CT"}, O::Refused, Malformed("/CT", 15)},
      {"AuthorColourLetter", {"/CAx"}, O::Refused, Malformed("/CAx", 15)},
      {"TextColourLetters", {"/CTAB"}, O::Refused, Malformed("/CTAB", 15)},
      {"TextColourTrailingBlank", {"/CT3 "}, O::Refused, Malformed("/CT3 ", 15)},
      {"LaterBadColourRefused", {"/CT5", "/CT99"}, O::Refused, OutOfRange("/CT99", 15)},
      // Unknown options.
      {"UnknownSlashSwitch", {"/X"}, O::Refused, Unknown("/X")},
      {"UnknownLongOption", {"--color=red"}, O::Refused, Unknown("--color=red")},
      {"UnknownDashLetter", {"-q"}, O::Refused, Unknown("-q")},
      {"LongHelpWithAValue", {"--help=x"}, O::Refused, Unknown("--help=x")},
      {"TripleDash", {"---"}, O::Refused, Unknown("---")},
      {"LongFormOfAShortSwitch", {"--t"}, O::Refused, Unknown("--t")},
      {"ShortFormOfALongOption", {"-help"}, O::Refused, Unknown("-help")},
      {"LongerTestAndResetSwitches",
       {"/TEST", "/RESET", "/T1", "-R2"},
       O::Refused,
       Unknown("/TEST")},
      {"OtherSwitches", {"/C", "/CX3"}, O::Refused, Unknown("/C")},
      {"CodeAndLetterIsABadColour", {"/CTT"}, O::Refused, Malformed("/CTT", 15)},
      {"LoneSlash", {"/"}, O::Refused, Unknown("/")},
      {"LoneDash", {"-"}, O::Refused, Unknown("-")},
      {"FirstRefusalIsNamed", {"frasi.txt", "/X", "/CT99"}, O::Refused, Unknown("/X")},
      {"RefusedBeforeTheFileIsLookedFor", {"assente.mot", "-q"}, O::Refused, Unknown("-q")},
      {"ShownAsTypedWithMarkupCharacters", {"-^C10%n"}, O::Refused, Unknown("-^C10%n")},
      {"ControlCharactersShownAsQuestionMarks", {"-\x1B[2J\r\n"}, O::Refused, Unknown("-?[2J??")},
      {"LongWordCut",
       {"--" + std::string(300, 'x')},
       O::Refused,
       Unknown("--" + std::string(28, 'x') + "...")},
      // The options of the cookie programs: after "-" only, a value in the next word or after
      // "=" in the long form.
      {"Short",
       {"-s"},
       O::Run,
       "MOTTARIO.MOT",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       false,
       false,
       LengthKind::Short},
      {"LongWithLength",
       {"--long", "-n", "40"},
       O::Run,
       "MOTTARIO.MOT",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       false,
       false,
       LengthKind::Long,
       40},
      {"LastKindWins",
       {"-l", "--short"},
       O::Run,
       "MOTTARIO.MOT",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       false,
       false,
       LengthKind::Short},
      {"LengthGlued",
       {"--length=1000000"},
       O::Run,
       "MOTTARIO.MOT",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       false,
       false,
       LengthKind::Any,
       1000000},
      {"MatchTakesTheNextWordWhateverItIs",
       {"-m", "-x|^C", "-i", "frasi.txt"},
       O::Run,
       "FRASI.TXT",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       false,
       false,
       LengthKind::Any,
       kDefaultLengthLimit,
       "-x|^C",
       true},
      {"MatchGluedMayBeEmpty",
       {"--match="},
       O::Run,
       "MOTTARIO.MOT",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       false,
       false,
       LengthKind::Any,
       kDefaultLengthLimit,
       ""},
      {"ShowFileFilesDaily",
       {"-c", "--files", "--daily", "--show-file"},
       O::Run,
       "MOTTARIO.MOT",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       false,
       false,
       LengthKind::Any,
       kDefaultLengthLimit,
       std::nullopt,
       false,
       true,
       true,
       true},
      {"NewOptionsAreNotSlashSwitches", {"/s"}, O::Refused, Unknown("/s")},
      {"DailyHasNoShortForm", {"-d"}, O::Refused, Unknown("-d")},
      {"LengthMissing", {"-n"}, O::Refused, "Valore Mancante Dopo \"-n\""},
      {"MatchMissing", {"frasi.txt", "--match"}, O::Refused, "Valore Mancante Dopo \"--match\""},
      {"LengthZero", {"-n", "0"}, O::Refused, "Lunghezza Non Valida in \"-n 0\" (1-1000000)"},
      {"LengthNotANumber",
       {"--length", "corta"},
       O::Refused,
       "Lunghezza Non Valida in \"--length corta\" (1-1000000)"},
      {"LengthTooLarge",
       {"--length=1000001"},
       O::Refused,
       "Lunghezza Non Valida in \"--length=1000001\" (1-1000000)"},
      // The letters of the cookie programs bundled and their values glued, as getopt takes
      // them; an old switch with its number is never such letters, and "/" never bundles.
      {.name = "LengthGluedToItsLetter", .args = {"-n40"}, .outcome = O::Run, .lengthLimit = 40},
      {.name = "ShortAndShowFileBundled",
       .args = {"-sc"},
       .outcome = O::Run,
       .lengthKind = LengthKind::Short,
       .showFile = true},
      {.name = "BundleEndingInAGluedLength",
       .args = {"-sn100"},
       .outcome = O::Run,
       .lengthKind = LengthKind::Short,
       .lengthLimit = 100},
      {.name = "BundleEndingInALengthTakesTheNextWord",
       .args = {"-csn", "100"},
       .outcome = O::Run,
       .lengthKind = LengthKind::Short,
       .lengthLimit = 100,
       .showFile = true},
      {.name = "PatternGlued", .args = {"-mPATTERN"}, .outcome = O::Run, .matchPattern = "PATTERN"},
      {.name = "GluedPatternIsTheRestWhateverItIs",
       .args = {"-im-s/CT3"},
       .outcome = O::Run,
       .matchPattern = "-s/CT3",
       .ignoreCase = true},
      {.name = "BundleEndingInMatchTakesTheNextWord",
       .args = {"-cm", "-s"},
       .outcome = O::Run,
       .matchPattern = "-s",
       .showFile = true},
      {.name = "LastLetterOfABundleWins",
       .args = {"-fsl"},
       .outcome = O::Run,
       .lengthKind = LengthKind::Long,
       .listFiles = true},
      {.name = "BundleInCapitals",
       .args = {"-CS"},
       .outcome = O::Run,
       .lengthKind = LengthKind::Short,
       .showFile = true},
      {"ColourSwitchWithDashAndNumber",
       {"-cs7"},
       O::Run,
       "MOTTARIO.MOT",
       std::nullopt,
       std::nullopt,
       7},
      {"ColourSwitchWithDashAndHex", {"-ca$B", "-CT14"}, O::Run, "MOTTARIO.MOT", 14, 11},
      {"ColourSwitchWithoutNumberIsNoBundle", {"-ct"}, O::Refused, Malformed("-ct", 15)},
      // A colour's code alone is letters of fortune's where its letters are: "-CA" is -c -a.
      {.name = "AuthorColourCodeAloneIsABundle",
       .args = {"-CA", "frasi.txt"},
       .outcome = O::Run,
       .fileName = "FRASI.TXT",
       .showFile = true,
       .offensive = OffensiveFiles::Both},
      {"SlashNeverBundles", {"/sc"}, O::Refused, Unknown("/sc")},
      {"SlashColourWithoutNumber", {"/cs"}, O::Refused, Malformed("/cs", 7)},
      {"BundleWithAnUnknownLetter", {"-sx"}, O::Refused, Unknown("-sx")},
      {"BundleWithALetterFortuneLacks", {"-ib"}, O::Refused, Unknown("-ib")},
      // fortune's -e, -a, -o, -u and -w, alone, in their long forms and bundled.
      {.name = "IgnoreCaseAndEqualBundled",
       .args = {"-ie"},
       .outcome = O::Run,
       .ignoreCase = true,
       .equalShares = true},
      {.name = "EqualAndWaitLongForms",
       .args = {"--equal", "--wait", "--utf8"},
       .outcome = O::Run,
       .equalShares = true,
       .keepUtf8 = true,
       .waitAfter = true},
      {.name = "OffensiveAfterAllWins",
       .args = {"-a", "--offensive", "frasi.txt"},
       .outcome = O::Run,
       .fileName = "FRASI.TXT",
       .offensive = OffensiveFiles::Only},
      {.name = "AllAfterOffensiveWins",
       .args = {"-o", "--all", "frasi.txt"},
       .outcome = O::Run,
       .fileName = "FRASI.TXT",
       .offensive = OffensiveFiles::Both},
      {.name = "AllAndEqualBundled",
       .args = {"-ae", "frasi.txt"},
       .outcome = O::Run,
       .fileName = "FRASI.TXT",
       .equalShares = true,
       .offensive = OffensiveFiles::Both},
      {.name = "FortuneLettersBundledWithALength",
       .args = {"-euwon40", "frasi.txt"},
       .outcome = O::Run,
       .fileName = "FRASI.TXT",
       .lengthLimit = 40,
       .equalShares = true,
       .offensive = OffensiveFiles::Only,
       .keepUtf8 = true,
       .waitAfter = true},
      {"FortuneLettersAreNotSlashSwitches", {"/e"}, O::Refused, Unknown("/e")},
      {"OldSwitchesDoNotBundle", {"-TR"}, O::Refused, Unknown("-TR")},
      {"HelpDoesNotBundle", {"-sh"}, O::Refused, Unknown("-sh")},
      {"BundledLengthMissing", {"-sn"}, O::Refused, "Valore Mancante Dopo \"-sn\""},
      {"BundledLengthGluedBad",
       {"-sn0"},
       O::Refused,
       "Lunghezza Non Valida in \"-sn0\" (1-1000000)"},
      {"BundledLengthInTheNextWordBad",
       {"-sn", "x"},
       O::Refused,
       "Lunghezza Non Valida in \"-sn x\" (1-1000000)"},
      {"SwitchesWithoutAValueTakeNoEquals", {"--short=1"}, O::Refused, Unknown("--short=1")},
      // Names.
      {"LowerCaseName", {"frasi.txt"}, O::Run, "FRASI.TXT"},
      {"SecondNameMissing", {"frasi.txt", "assente.mot"}, O::NotFound, "assente.mot"},
      {"FirstNameMissing", {"Assente.mot", "frasi.txt"}, O::NotFound, "Assente.mot"},
      {"SwitchesAroundName", {"/CA2", "frasi.txt", "/CT12"}, O::Run, "FRASI.TXT", 12, 2},
      {"LowerCaseNameOnDisk", {"Altre.Mot"}, O::Run, "altre.mot"},
      {"MissingFileShownAsTyped", {"Assente.mot"}, O::NotFound, "Assente.mot"},
      {"SlashParameterWithAnotherSlashIsAName", {"/ct3/x.mot", "/CT4"}, O::NotFound, "/ct3/x.mot"},
      {"EmptyParameterIsAName", {""}, O::NotFound, ""},
  };
}

// Every file under a directory with its bytes.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
  // Keyed by path, so two snapshots compare equal whatever order the directory is walked in.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string bytes;
    // A directory is entered with empty bytes, so one that is newly created changes the snapshot
    // even when nothing is in it.
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      // The stream buffer iterators take each byte as it is; formatted reading would skip blanks
      // and line ends, and a change in those would go unseen.
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    files[entry.path().string()] = bytes;
  }
  return files;
}

// Reads the command line and shows its end as the program does. A refusal is only a value:
// ReadCommandLine writes nothing of it, and ends nothing.
std::optional<int> ReadAndShow(testing::FakeHost& host, const std::vector<std::string>& args,
                               Options& options) {
  std::vector<std::string_view> params(args.begin(), args.end());
  const std::vector<std::string> before = testing::ScreenRows(host.console);
  std::optional<CommandLineEnd> end;
  try {
    end = ReadCommandLine(host.services, params, options, nullptr);
  } catch (const testing::ExitCalled& exit) {
    ADD_FAILURE() << "the program was ended from inside, with " << exit.code;
    return exit.code;
  }
  if (!end)
    return std::nullopt;
  if (!end->message.empty()) {
    EXPECT_EQ(end->exitCode, 2);
    EXPECT_EQ(testing::ScreenRows(host.console), before) << "a refusal written before its end";
    console::WriteFatalMessage(host.console, host.messages, end->message);
  }
  return end->exitCode;
}

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir.Path() / "bin");
    dir.Write("bin/MOTTARIO.MOT", "Chi va piano va sano (Proverbio)\r\n");
    dir.Write("bin/FRASI.TXT", "Una frase (Autore)\r\n");
    dir.Write("bin/altre.mot", "Altra frase (Autore)\r\n");
    fake.process.programPath = dir.File("bin/mottario");
    // Data folders of the test's own, without a file: a name the test takes for missing is
    // missing whatever cookie files the machine carries.
    fake.process.environment["XDG_DATA_DIRS"] = dir.File("no-data");
  }

  // The exit code of the end ReadCommandLine returned, its message shown as the program shows
  // it; nothing when the run goes on.
  std::optional<int> Read(const std::vector<std::string>& args) {
    return ReadAndShow(fake, args, options);
  }

  testing::TempDir dir;
  // Rows enough for the option list, so that none of it scrolls away.
  testing::FakeHost fake{std::size_t{1} << 24, 60};
  // Stays as one Read left it, so a test that calls Read repeatedly has to assign a fresh Options
  // before each call.
  Options options;
};

TEST_P(CommandLineTest, Outcome) {
  const CommandLineCase& c = GetParam();
  const std::map<std::string, std::string> before = Snapshot(dir.Path());
  const std::optional<int> exitCode = Read(c.args);
  const std::vector<std::string> rows = testing::ScreenRows(fake.console);
  // The command line is read without a file created or changed.
  EXPECT_EQ(Snapshot(dir.Path()), before);
  switch (c.outcome) {
    case Outcome::Run:
      ASSERT_FALSE(exitCode.has_value()) << "ended with " << *exitCode;
      EXPECT_EQ(options.fileName, dir.File("bin/") + c.fileName);
      EXPECT_EQ(options.textColour, c.textColour);
      EXPECT_EQ(options.authorColour, c.authorColour);
      EXPECT_EQ(options.backgroundColour, c.backgroundColour);
      EXPECT_EQ(options.testMode, c.testMode);
      EXPECT_EQ(options.resetUsage, c.resetUsage);
      EXPECT_EQ(options.lengthKind, c.lengthKind);
      EXPECT_EQ(options.lengthLimit, c.lengthLimit);
      EXPECT_EQ(options.matchPattern, c.matchPattern);
      EXPECT_EQ(options.ignoreCase, c.ignoreCase);
      EXPECT_EQ(options.showFile, c.showFile);
      EXPECT_EQ(options.listFiles, c.listFiles);
      EXPECT_EQ(options.daily, c.daily);
      EXPECT_EQ(options.equalShares, c.equalShares);
      EXPECT_EQ(options.offensive, c.offensive);
      EXPECT_EQ(options.keepUtf8, c.keepUtf8);
      EXPECT_EQ(options.waitAfter, c.waitAfter);
      EXPECT_TRUE(rows.empty()) << "wrote " << rows.front();
      break;
    case Outcome::Help:
      ASSERT_EQ(exitCode, 0);
      ASSERT_GE(rows.size(), 23u);
      // The built-in defaults, whatever the command line carried.
      EXPECT_EQ(rows[20],
                "   DEFAULT: Mottario MOTTARIO.MOT nei colori del terminale; con /CS: /CT15 /CA7");
      EXPECT_EQ(fake.speaker.events,
                (std::vector<RecordingSpeaker::Event>{{RecordingSpeaker::Kind::Wait, 1500}}));
      break;
    case Outcome::OptionList:
      ASSERT_EQ(exitCode, 0);
      ASSERT_FALSE(rows.empty());
      EXPECT_EQ(rows.front(), kOptionListFirstRow);
      // It ends at once, on a row of its own, in the attribute it found.
      EXPECT_TRUE(fake.speaker.events.empty());
      EXPECT_EQ(fake.console.Column(), 1);
      EXPECT_EQ(fake.console.At(1, 1).attr, platform::kStartAttribute);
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
    case Outcome::Refused: {
      ASSERT_EQ(exitCode, 2);
      EXPECT_EQ(rows, (std::vector<std::string>{"ERRORE: " + c.fileName, kUsageRow}));
      // "ERRORE: " in 13, the message in 12, the word between its quotes in 11, the usage in 7.
      const std::size_t open = c.fileName.find('"');
      const std::size_t close = c.fileName.find('"', open + 1);
      ASSERT_NE(close, std::string::npos);
      EXPECT_EQ(fake.console.At(1, 1).attr, 13);
      EXPECT_EQ(fake.console.At(9, 1).attr, 12);
      for (std::size_t i = open + 1; i < close; ++i)
        EXPECT_EQ(fake.console.At(9 + static_cast<int>(i), 1).attr, 11) << i;
      EXPECT_EQ(fake.console.At(9 + static_cast<int>(close), 1).attr, 12);
      EXPECT_EQ(fake.console.At(1, 2).attr, 7);
      // The next text starts on a row of its own.
      EXPECT_EQ(fake.console.Row(), 3);
      EXPECT_EQ(fake.console.Column(), 1);
      EXPECT_TRUE(fake.speaker.events.empty());
      break;
    }
  }
}

// Each row runs as a test of its own, named by its first field, so a failure points to the row at
// once.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTest, ::testing::ValuesIn(CommandLineCases()),
                         [](const ::testing::TestParamInfo<CommandLineCase>& param) {
                           return std::string(param.param.name);
                         });

// The spellings of the option list's first column, "-n N" split into "-n" and its value.
std::vector<std::string> ListedSpellings(const std::vector<std::string>& rows) {
  // Collects from the row after "Opzioni:" up to the next empty row. A row counts if exactly two
  // blanks precede its text, which leaves out deeper-indented continuation rows. An entry with a
  // value, such as "-n N", stays one string here and is taken apart by the caller.
  std::vector<std::string> spellings;
  bool options = false;
  for (const std::string& row : rows) {
    if (row == "Opzioni:") {
      options = true;
    } else if (options && row.starts_with("  ") && row.size() > 2 && row[2] != ' ') {
      // Two blanks end the first column, so the single blank inside "-n N" does not. Without a
      // description, find gives npos, and the length, though reduced by 2, still takes the rest of
      // the row.
      const std::string column = row.substr(2, row.find("  ", 2) - 2);
      for (std::size_t start = 0; start < column.size();) {
        // The min turns "no further comma" into the end of the column. For "-n N, --length N", of
        // 16 characters, the first comma is at 4 and the next start at 6; then comma becomes 16,
        // the rest is taken, and a start of 18 ends the loop.
        const std::size_t comma = std::min(column.find(", ", start), column.size());
        spellings.push_back(column.substr(start, comma - start));
        start = comma + 2;
      }
    } else if (options && row.empty()) {
      break;
    }
  }
  return spellings;
}

// The option list shows every option the command line knows, each as it is typed, and every
// spelling it shows is taken, none refused.
TEST_F(CommandLineTest, OptionListShowsEveryOptionAsItIsTaken) {
  ASSERT_EQ(Read({"--help"}), 0);
  const std::vector<std::string> listed = ListedSpellings(testing::ScreenRows(fake.console));
  const std::vector<std::string> known = {
      "/CTn",       "/CAn",        "/CSn",      "/T",      "/R",
      "-s",         "--short",     "-l",        "--long",  "-n N",
      "--length N", "-m P",        "--match P", "-i",      "--ignore-case",
      "-c",         "--show-file", "-f",        "--files", "--daily",
      "/?",         "-h",          "--help",    "-V",      "--version",
      "--",         "-e",          "--equal",   "-a",      "--all",
      "-o",         "--offensive", "-u",        "--utf8",  "-w",
      "--wait"};
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
            std::set<std::string>(known.begin(), known.end()));
  EXPECT_EQ(listed.size(), known.size()) << "a spelling listed twice";

  for (const std::string& spelling : listed) {
    std::vector<std::string> words;
    if (spelling.ends_with("n") && spelling.starts_with("/C")) {
      words = {spelling.substr(0, 3) + "3"};
    } else if (const std::size_t blank = spelling.find(' '); blank != std::string::npos) {
      words = {spelling.substr(0, blank), spelling.ends_with(" N") ? "40" : "x"};
    } else {
      words = {spelling};
    }
    testing::FakeHost host{std::size_t{1} << 24, 60};
    host.process.programPath = dir.File("bin/mottario");
    Options taken;
    const std::optional<int> exitCode = ReadAndShow(host, words, taken);
    EXPECT_TRUE(!exitCode || *exitCode == 0)
        << spelling << ": " << testing::ScreenRows(host.console).front();
  }
}

// Every name of the command line is kept in order, those after "--" too; the first is run.
TEST_F(CommandLineTest, FileNamesCollectedInOrder) {
  dir.Write("bin/-x.mot", "Frase (Autore)\r\n");
  EXPECT_EQ(Read({"Altre.Mot", "/T", "frasi.txt", "--", "-x.mot", "/CT3"}), 2);
  EXPECT_EQ(options.fileNames,
            (std::vector<std::string>{"Altre.Mot", "frasi.txt", "-x.mot", "/CT3"}));
  // "/CT3" is a name, and found nowhere.
  EXPECT_EQ(testing::ScreenRows(fake.console),
            std::vector<std::string>{"ERRORE: File \"/CT3\" Non Trovato"});
  options = Options{};
  EXPECT_EQ(Read({"Altre.Mot", "/T", "frasi.txt", "--", "-x.mot"}), std::nullopt);
  EXPECT_EQ(options.typedName, "Altre.Mot");
  EXPECT_EQ(options.fileName, dir.File("bin/altre.mot"));
  EXPECT_EQ(options.textColour, std::nullopt);
  EXPECT_TRUE(options.testMode);
}

// Each name is located on its own, a folder as one; what the shares leave goes to the names
// without one. Of several names, one found nowhere ends the run, named as typed.
TEST_F(CommandLineTest, SeveralNamesLocatedEachWithItsShare) {
  EXPECT_EQ(Read({"70%", "frasi.txt", "assente.mot", "altre.mot", dir.File("BIN")}), 2);
  EXPECT_EQ(testing::ScreenRows(fake.console),
            std::vector<std::string>{"ERRORE: File \"assente.mot\" Non Trovato"});
  options = Options{};
  EXPECT_EQ(Read({"70%", "frasi.txt", "altre.mot", dir.File("BIN")}), std::nullopt);
  struct Expected {
    std::string typed, found;
    double share;
    bool folder;
  };
  const std::vector<Expected> expected = {
      {"frasi.txt", dir.File("bin/FRASI.TXT"), 70, false},
      {"altre.mot", dir.File("bin/altre.mot"), 15, false},
      {dir.File("BIN"), dir.File("bin"), 15, true},
  };
  ASSERT_EQ(options.entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(options.entries[i].typedName, expected[i].typed) << i;
    EXPECT_EQ(options.entries[i].foundName, expected[i].found) << i;
    EXPECT_EQ(options.entries[i].share, expected[i].share) << i;
    EXPECT_EQ(options.entries[i].folder, expected[i].folder) << i;
  }
  EXPECT_TRUE(options.sharesGiven);
  EXPECT_EQ(options.typedName, "frasi.txt");
  EXPECT_EQ(options.fileName, dir.File("bin/FRASI.TXT"));
}

TEST_F(CommandLineTest, WithoutNameTheDefaultIsTheOneEntry) {
  EXPECT_EQ(Read({"/T"}), std::nullopt);
  ASSERT_EQ(options.entries.size(), 1u);
  EXPECT_EQ(options.entries.front().typedName, "MOTTARIO.MOT");
  EXPECT_EQ(options.entries.front().foundName, dir.File("bin/MOTTARIO.MOT"));
  EXPECT_FALSE(options.entries.front().folder);
  EXPECT_FALSE(options.sharesGiven);
}

// Of several names none found: the first is told of, as a name alone is.
TEST_F(CommandLineTest, SeveralNamesNoneFound) {
  // With at least one name found a missing one is passed over, so it takes a list in which none
  // exists to end with code 2.
  EXPECT_EQ(Read({"nessuna.mot", "assente.mot"}), 2);
  EXPECT_EQ(testing::ScreenRows(fake.console),
            std::vector<std::string>{"ERRORE: File \"nessuna.mot\" Non Trovato"});
}

// A share that cannot be is refused before any file is looked for, with the usage line.
TEST_F(CommandLineTest, RefusedSharesEndWithTheirMessage) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"frasi.txt", "90%"}, "ERRORE: Nome Mancante Dopo la Percentuale \"90%\""},
      {{"60%", "frasi.txt", "50%altre.mot"},
       "ERRORE: Percentuali Oltre il 100% in \"50%altre.mot\" (110%)"},
      {{"1.5%", "frasi.txt"}, "ERRORE: Percentuale Non Valida \"1.5%\" (1-100%)"},
      {{"100%", "frasi.txt", "altre.mot"}, "ERRORE: Nessuna Percentuale Rimasta per \"altre.mot\""},
  };
  for (const Case& c : cases) {
    testing::FakeHost host;
    host.process.programPath = fake.process.programPath;
    Options fresh;
    EXPECT_EQ(ReadAndShow(host, c.args, fresh), 2) << c.message;
    const std::vector<std::string> rows = testing::ScreenRows(host.console);
    ASSERT_EQ(rows.size(), 2u) << c.message;
    EXPECT_EQ(rows[0], c.message);
    EXPECT_TRUE(rows[1].starts_with("Uso: mottario")) << rows[1];
  }
}

// An absolute path of this system begins with "/" and is a name, not a switch; it is kept as
// typed and found without regard to case, under the name it has on disk.
TEST_F(CommandLineTest, AbsolutePathIsAName) {
  EXPECT_EQ(Read({"/CT3", dir.File("bin/frasi.txt"), "/T"}), std::nullopt);
  EXPECT_EQ(options.typedName, dir.File("bin/frasi.txt"));
  EXPECT_EQ(options.fileName, dir.File("bin/FRASI.TXT"));
  EXPECT_EQ(options.textColour, 3);
  EXPECT_TRUE(options.testMode);
}

// Carets and percent signs of a name are the name's own characters: none of them acts.
TEST_F(CommandLineTest, MarkupInAFileNameIsShownAsTyped) {
  EXPECT_EQ(Read({"^C10ab%nc%L^^d%.mot"}), 2);
  EXPECT_EQ(testing::ScreenRows(fake.console),
            std::vector<std::string>{"ERRORE: File \"^C10ab%nc%L^^d%.mot\" Non Trovato"});
  // The name has 19 characters and starts at column 15. One colour over its full width shows that
  // "^C10" was printed and did not switch the colour.
  for (int column = 15; column < 15 + 19; ++column)
    EXPECT_EQ(fake.console.At(column, 1).attr, 11) << column;
}

// A directory under the name as given is a folder of phrase files; where it cannot be listed
// it has its own message (shown end to end under an unprivileged account, since root lists
// every folder), as has a file that may not be read.
TEST_F(CommandLineTest, DirectoryGivenAsThePhraseFile) {
  std::filesystem::create_directory(dir.Path() / "Cartella.mot");
  EXPECT_EQ(Read({dir.File("cartella.mot")}), std::nullopt);
  ASSERT_EQ(options.entries.size(), 1u);
  EXPECT_TRUE(options.entries.front().folder);
  EXPECT_EQ(options.entries.front().typedName, dir.File("cartella.mot"));
  EXPECT_EQ(options.entries.front().foundName, dir.File("Cartella.mot"));
  // Finding a folder where a file might be must not leave an error behind for later file work to
  // trip over.
  EXPECT_FALSE(fake.files.ErrorPending());
}

// Its second "/" lies beyond the 255th character: still a path, looked at whole.
TEST_F(CommandLineTest, LongAbsolutePathIsAName) {
  std::string name(1, '/');
  name += std::string(300, 'c');
  name += "/x.mot";
  EXPECT_EQ(Read({name}), 2);
  // One row has 80 columns: 14 for the text up to the quote, 1 for the slash and 65 of the 300
  // letters. A refusal as an unknown option would read differently from the start.
  EXPECT_EQ(RowText(fake.console, 1), "ERRORE: File \"/" + std::string(65, 'c'));
}

TEST_F(CommandLineTest, LongNameIsCutInTheMessage) {
  EXPECT_EQ(Read({std::string(300, 'x')}), 2);
  // 16 + 10 characters of prefix and the 2 that mark the name as a literal leave 227 of the
  // name in the 255 of the joined text.
  const std::string shown = "ERRORE: File \"" + std::string(227, 'x');
  std::string screen;
  for (const std::string& row : testing::ScreenRows(fake.console))
    screen += row;
  EXPECT_EQ(screen, shown);
}

// A long refused word is cut at a whole UTF-8 character, whatever the length of the one that
// stands across its 30th byte; a word of 30 bytes is shown whole, and a byte in no sequence
// counts alone (shown as its code page 437 glyph).
TEST_F(CommandLineTest, LongWordIsCutAtAWholeCharacter) {
  struct Case {
    std::string word;
    std::string shown;
  };
  const std::string e = "\xC3\xA9";              // é, 2 bytes
  const std::string euro = "\xE2\x82\xAC";       // €, 3 bytes
  const std::string emoji = "\xF0\x9F\x98\x80";  // 😀, 4 bytes
  const Case cases[] = {
      {"-" + std::string(28, 'x') + e + "y", "-" + std::string(28, 'x') + "..."},
      {"-" + std::string(27, 'x') + euro, "-" + std::string(27, 'x') + "..."},
      {"-" + std::string(26, 'x') + euro + "y", "-" + std::string(26, 'x') + euro + "..."},
      {"-" + std::string(27, 'x') + emoji, "-" + std::string(27, 'x') + "..."},
      {"-" + std::string(26, 'x') + emoji + "y", "-" + std::string(26, 'x') + "..."},
      {"-" + std::string(25, 'x') + emoji + "y", "-" + std::string(25, 'x') + emoji + "..."},
      {"-" + std::string(27, 'x') + e, "-" + std::string(27, 'x') + e},
      {"-" + std::string(28, 'x') + "\xFF" + "y", "-" + std::string(28, 'x') + "\xC2\xA0..."},
  };
  for (const Case& c : cases) {
    testing::FakeHost host;
    host.process.programPath = fake.process.programPath;
    Options fresh;
    EXPECT_EQ(ReadAndShow(host, {c.word}, fresh), 2) << c.word;
    EXPECT_EQ(testing::RowUtf8(host.console, 1), "ERRORE: Opzione Sconosciuta \"" + c.shown + "\"")
        << c.word;
  }
}

// Parameters of any bytes and any lengths: the command line is read, or the program ends
// through the help screen, the version or a message, and nothing is written off the screen.
TEST_F(CommandLineTest, AnyBytesInTheParameters) {
  std::mt19937 gen(7321);
  const std::string alphabet = "/-?^%CTRASXYDnLlbco$+0123456789. \x01\x07\x0A\x0D\x1B\x8A";
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> args(std::uniform_int_distribution<std::size_t>(0, 6)(gen));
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
      EXPECT_TRUE(std::filesystem::exists(options.fileName));
      // A colour not given is none; one given is in its range.
      EXPECT_GE(options.textColour.value_or(0), 0);
      EXPECT_LE(options.textColour.value_or(15), 15);
      EXPECT_GE(options.authorColour.value_or(0), 0);
      EXPECT_LE(options.authorColour.value_or(15), 15);
      EXPECT_GE(options.backgroundColour.value_or(0), 0);
      EXPECT_LE(options.backgroundColour.value_or(7), 7);
    }
    EXPECT_GE(fake.console.Column(), 1);
    EXPECT_LE(fake.console.Column(), platform::kColumns);
    EXPECT_GE(fake.console.Row(), 1);
    EXPECT_LE(fake.console.Row(), fake.console.Rows());
  }
}

}  // namespace
}  // namespace mottario::cmdline

// The program's binary run with each kind of command line in a folder of its own: its exit
// status, what it writes, and whether a saying was shown and marked, seen in the usage files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "platform_testing/fake_host.h"
#include "platform_testing/help_screen_rows.h"
#include "platform_testing/run_binary.h"

namespace mottario::testing {
namespace {

namespace fs = std::filesystem;

// Four sayings in each file: two runs before a case leave two unmarked, so that the case's
// own mark (or a reset's) always changes the usage file.
const std::vector<std::string> kMottarioSayings = {
    "Chi dorme non piglia pesci (Proverbio)",
    "Chi va piano va sano e va lontano (Proverbio)",
    "Tra il dire e il fare c'e' di mezzo il mare (Proverbio)",
    "Meglio tardi che mai (Proverbio)",
};
const std::vector<std::string> kWeirdSayings = {
    "Uno strano nome (Autore)",
    "Comincia con un trattino (Autore)",
    "Eppure si legge (Autore)",
    "Dopo il doppio trattino (Autore)",
};

const std::string kUsageRow =
    "Uso: mottario [opzioni] [[N%] FILE|CARTELLA ...]; le opzioni: mottario --help";

enum class Effect {
  Nothing,         // no file created or changed
  Refused,         // the message on standard error, nothing on the output, no file touched
  OptionList,      // the option list of --help, and no file created or changed
  MottarioSaying,  // a saying of MOTTARIO.MOT shown and marked in MOTTARIO.USO
  WeirdSaying,     // a saying of -weird.mot shown and marked in -weird.uso
  TestReport,      // the test mode's report, nothing marked
};

struct OptionsCase {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  Effect effect;
  std::vector<std::string> rows = {};  // what Nothing writes, or Refused on standard error
};

std::vector<std::string> Refusal(const std::string& message) {
  return {"ERRORE: " + message, kUsageRow};
}

std::vector<OptionsCase> OptionsCases() {
  using E = Effect;
  const std::vector<std::string> version = {"MOTTARIO 3.5"};
  return {
      {"DashH", {"-h"}, 0, E::Nothing, kHelpScreenRows},
      {"SlashQuestionMark", {"/?"}, 0, E::Nothing, kHelpScreenRows},
      {"DoubleDashHelp", {"--help"}, 0, E::OptionList},
      {"DoubleDashHelpWithAMissingFileAndABadColour",
       {"assente.mot", "/CT99", "--help"},
       0,
       E::OptionList},
      {"SlashUpperCaseH", {"/H"}, 0, E::Nothing, kHelpScreenRows},
      {"DashV", {"-V"}, 0, E::Nothing, version},
      {"DoubleDashVersion", {"--version"}, 0, E::Nothing, version},
      {"NoParameters", {}, 0, E::MottarioSaying},
      {"DoubleDashAlone", {"--"}, 0, E::MottarioSaying},
      {"NameBeginningWithDashAfterDoubleDash", {"--", "-weird.mot"}, 0, E::WeirdSaying},
      {"NameBeginningWithDashAlone",
       {"-weird.mot"},
       2,
       E::Refused,
       Refusal("Opzione Sconosciuta \"-weird.mot\"")},
      {"UnknownSlashSwitch", {"/X"}, 2, E::Refused, Refusal("Opzione Sconosciuta \"/X\"")},
      {"UnknownLongOption",
       {"--color=red"},
       2,
       E::Refused,
       Refusal("Opzione Sconosciuta \"--color=red\"")},
      {"UnknownDashLetter", {"-q"}, 2, E::Refused, Refusal("Opzione Sconosciuta \"-q\"")},
      {"TextColour99",
       {"/CT99"},
       2,
       E::Refused,
       Refusal("Colore Fuori Intervallo in \"/CT99\" (0-15)")},
      {"Background8",
       {"/CS8"},
       2,
       E::Refused,
       Refusal("Colore Fuori Intervallo in \"/CS8\" (0-7)")},
      {"TextColourHex10",
       {"/CT$10"},
       2,
       E::Refused,
       Refusal("Colore Fuori Intervallo in \"/CT$10\" (0-15)")},
      {"TextColourMissing", {"/CT"}, 2, E::Refused, Refusal("Colore Non Valido in \"/CT\" (0-15)")},
      {"AuthorColourLetter",
       {"/CAx"},
       2,
       E::Refused,
       Refusal("Colore Non Valido in \"/CAx\" (0-15)")},
      // The reset before the refused colour is not carried out.
      {"ResetThenBadColour",
       {"-R", "/CT99"},
       2,
       E::Refused,
       Refusal("Colore Fuori Intervallo in \"/CT99\" (0-15)")},
      {"LowerCaseColour", {"/ct14"}, 0, E::MottarioSaying},
      {"HexColourWithDash", {"-CT$E"}, 0, E::MottarioSaying},
      {"LowerCaseTest", {"/t"}, 0, E::TestReport},
      {"DashReset", {"-R"}, 0, E::MottarioSaying},
  };
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

class OptionsEndToEnd : public ::testing::TestWithParam<OptionsCase> {
 protected:
  void SetUp() override {
    for (const char* sub : {"bin", "work", "path", "home", "state"})
      fs::create_directory(dir.Path() / sub);
    binary = dir.File("bin/mottario");
    fs::copy_file(MottarioBinary(), binary);
    fs::permissions(binary, fs::perms::owner_all);
    dir.Write("work/MOTTARIO.MOT", PhraseFile(kMottarioSayings));
    dir.Write("work/-weird.mot", PhraseFile(kWeirdSayings));
  }

  static std::string PhraseFile(const std::vector<std::string>& sayings) {
    std::string text = "; frasi di prova\r\n";
    for (const std::string& saying : sayings)
      text += saying + "\r\n";
    return text;
  }

  RunResult Run(const std::vector<std::string>& args) {
    RunResult result =
        RunInFolder({.folder = dir.File("work"),
                     .args = args,
                     .program = binary,
                     .home = dir.File("home"),
                     .stateHome = dir.File("state"),
                     .env = {{"PATH", dir.File("path")}, {"XDG_DATA_DIRS", dir.File("no-data")}}});
    EXPECT_FALSE(result.timedOut);
    return result;
  }

  // Every file the runs may touch, with its bytes (the binary's folder left out).
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const char* sub : {"work", "path", "home", "state"}) {
      for (const auto& entry : fs::recursive_directory_iterator(dir.Path() / sub)) {
        std::string bytes;
        if (entry.is_regular_file()) {
          std::ifstream in(entry.path(), std::ios::binary);
          bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        files[fs::relative(entry.path(), dir.Path()).string()] = bytes;
      }
    }
    return files;
  }

  // The option list as a pipe gets it: plain rows in UTF-8, none wrapped or padded.
  static void ExpectOptionList(const std::vector<std::string>& rows) {
    ASSERT_GE(rows.size(), 30u);
    EXPECT_EQ(rows.front(), "Uso: mottario [opzioni] [[N%] FILE|CARTELLA ...]");
    for (const std::string& row : rows) {
      const auto characters = std::count_if(row.begin(), row.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      });
      EXPECT_LE(characters, 79) << row;
      EXPECT_FALSE(row.ends_with(" ")) << row;
    }
    const std::string text = std::accumulate(
        rows.begin(), rows.end(), std::string(),
        [](std::string a, const std::string& b) { return std::move(a) + b + "\n"; });
    EXPECT_NE(text.find("finch\u00e9 non sono uscite tutte"), std::string::npos) << text;
    EXPECT_NE(text.find("\u00e8 un nome di file"), std::string::npos) << text;
    EXPECT_NE(text.find("/usr/share/games/fortunes"), std::string::npos) << text;
  }

  // The case's run: its status and what it writes.
  void RunCase(const char* phase) {
    const OptionsCase& c = GetParam();
    SCOPED_TRACE(phase);
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    const std::vector<std::string> rows = Lines(r.out);
    if (c.effect != Effect::Refused) {
      EXPECT_EQ(r.err, "");
    }
    switch (c.effect) {
      case Effect::Nothing:
        EXPECT_EQ(rows, c.rows);
        break;
      case Effect::Refused:
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Lines(r.err), c.rows);
        break;
      case Effect::OptionList:
        ExpectOptionList(rows);
        break;
      case Effect::MottarioSaying:
      case Effect::WeirdSaying: {
        const std::vector<std::string>& sayings =
            c.effect == Effect::MottarioSaying ? kMottarioSayings : kWeirdSayings;
        ASSERT_EQ(rows.size(), 1u) << r.out;
        EXPECT_NE(std::find(sayings.begin(), sayings.end(), rows[0]), sayings.end()) << rows[0];
        break;
      }
      case Effect::TestReport:
        EXPECT_NE(r.out.find("TEST del File \"MOTTARIO.MOT\":"), std::string::npos) << r.out;
        break;
    }
  }

  TempDir dir;
  std::string binary;
};

// In a fresh folder: a refused or answered command line creates no file; a saying shown
// leaves its usage file behind.
TEST_P(OptionsEndToEnd, InAFreshFolder) {
  const Effect effect = GetParam().effect;
  const auto before = Snapshot();
  RunCase("fresh");
  const auto after = Snapshot();
  if (effect == Effect::Nothing || effect == Effect::Refused || effect == Effect::OptionList) {
    EXPECT_EQ(after, before);
  }
  EXPECT_EQ(after.contains("work/MOTTARIO.USO"),
            effect == Effect::MottarioSaying || effect == Effect::TestReport);
  EXPECT_EQ(after.contains("work/-weird.uso"), effect == Effect::WeirdSaying);
}

// After two runs of each file: a saying shown changes its own usage file and no other; every
// other outcome leaves every file as it was.
TEST_P(OptionsEndToEnd, AfterEarlierRuns) {
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(Run({}).exitCode, 0);
    ASSERT_EQ(Run({"--", "-weird.mot"}).exitCode, 0);
  }
  const auto before = Snapshot();
  RunCase("after two runs of each file");
  const auto after = Snapshot();
  const Effect effect = GetParam().effect;
  EXPECT_EQ(after.at("work/MOTTARIO.USO") != before.at("work/MOTTARIO.USO"),
            effect == Effect::MottarioSaying);
  EXPECT_EQ(after.at("work/-weird.uso") != before.at("work/-weird.uso"),
            effect == Effect::WeirdSaying);
  if (effect != Effect::MottarioSaying && effect != Effect::WeirdSaying) {
    EXPECT_EQ(after, before);
  }
}

INSTANTIATE_TEST_SUITE_P(CommandLines, OptionsEndToEnd, ::testing::ValuesIn(OptionsCases()),
                         [](const ::testing::TestParamInfo<OptionsCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace mottario::testing

// The program's binary keeps its messages apart from its output: whatever ends a run, the
// message is on standard error and standard output holds nothing; and the control characters
// of a name show as their glyphs wherever the name is written, in a message or in the output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/phrase_files.h"
#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"

namespace mottario::testing {
namespace {

const std::string kSayings =
    "Chi cerca trova. (Proverbio)\r\nChi va piano va sano. (Proverbio)\r\n";
const std::string kUsageRow =
    "Uso: mottario [opzioni] [[N%] FILE|CARTELLA ...]; le opzioni: mottario --help\n";

// A folder of one more entry than a run reads: names of a few empty files, linked many times
// over (a link is made faster than a file).
void FillPastTheMostEntries(const TempDir& dir) {
  constexpr int kLinksOfAFile = 50'000;
  const std::filesystem::path folder = dir.Path() / "piena";
  std::filesystem::create_directory(folder);
  std::filesystem::path file;
  for (int i = 0; i <= 100'000; ++i) {
    const std::filesystem::path name = folder / std::to_string(i);
    if (i % kLinksOfAFile == 0) {
      const int fd = open(name.c_str(), O_CREAT | O_WRONLY, 0644);
      ASSERT_GE(fd, 0) << name;
      close(fd);
      file = name;
    } else {
      ASSERT_EQ(link(file.c_str(), name.c_str()), 0) << name;
    }
  }
}

struct MessageCase {
  const char* name;
  std::vector<std::string> args;
  std::string message;          // all of standard error
  bool overfullFolder = false;  // the run's folder holds "piena", one entry too many
};

const MessageCase kMessages[] = {
    {"MissingFile", {"assente.mot"}, "ERRORE: File \"assente.mot\" Non Trovato\n"},
    {"MissingFileOfSeveral",
     {"FRASI.MOT", "assente.mot"},
     "ERRORE: File \"assente.mot\" Non Trovato\n"},
    {"MissingFileListed", {"-f", "assente.mot"}, "ERRORE: File \"assente.mot\" Non Trovato\n"},
    {"MissingFileTested", {"/T", "assente.mot"}, "ERRORE: File \"assente.mot\" Non Trovato\n"},
    {"MissingFileOfTheDay",
     {"--daily", "assente.mot"},
     "ERRORE: File \"assente.mot\" Non Trovato\n"},
    {"UnknownOption", {"/X"}, "ERRORE: Opzione Sconosciuta \"/X\"\n" + kUsageRow},
    {"MissingValue", {"-n"}, "ERRORE: Valore Mancante Dopo \"-n\"\n" + kUsageRow},
    {"ColourOutOfRange",
     {"/CT99", "FRASI.MOT"},
     "ERRORE: Colore Fuori Intervallo in \"/CT99\" (0-15)\n" + kUsageRow},
    {"SharesOverAHundred",
     {"150%", "FRASI.MOT"},
     "ERRORE: Percentuali Oltre il 100% in \"150%\" (150%)\n" + kUsageRow},
    {"WrongExtension",
     {"frasi.doc"},
     "ERRORE: Posso Leggere Solo i File Con Estensione \".MOT/.TXT\" o \".CMP\"\n"
     "File \"frasi.doc\"\n"},
    {"FileWithoutSayings", {"vuoto.mot"}, "ERRORE: Il File \"vuoto.mot\" Non Contiene Frasi\n"},
    {"NoSayingOfTheKind",
     {"-s", "-n", "1", "FRASI.MOT"},
     "ERRORE: Il File \"FRASI.MOT\" Non Contiene Frasi Brevi\n"},
    {"FolderWithoutSayings", {"vuota"}, "ERRORE: La Cartella \"vuota\" Non Contiene Frasi\n"},
    {"FolderTooLarge", {"piena"}, "ERRORE: La Cartella \"piena\" Ha Oltre 100000 Voci\n", true},
    {"InvalidPattern",
     {"-m", "(", "FRASI.MOT"},
     "ERRORE: Espressione \"(\" Non Valida: Parentesi Tonde Non Appaiate\n"},
};

class MessagesEndToEnd : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessagesEndToEnd, OnStandardErrorAloneWithStatus2) {
  const MessageCase& c = GetParam();
  TempDir dir;
  dir.Write("FRASI.MOT", kSayings);
  dir.Write("vuoto.mot", "");
  dir.Write("frasi.doc", kSayings);
  std::filesystem::create_directory(dir.Path() / "vuota");
  if (c.overfullFolder)
    FillPastTheMostEntries(dir);
  const RunResult run =
      RunInFolder({.folder = dir.Path().string(), .args = c.args, .home = dir.File("home")});
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, c.message);
  EXPECT_TRUE(!dir.Exists("FRASI.USO") || MarkedPhrases(dir.Read("FRASI.USO")).empty())
      << "nothing marked";
}

INSTANTIATE_TEST_SUITE_P(Kinds, MessagesEndToEnd, ::testing::ValuesIn(kMessages),
                         [](const auto& named) { return std::string(named.param.name); });

// A control character in a name: its code page 437 glyph in the message about it, in the name
// line of -c and -m, in the listing and in the test mode's title; the character itself nowhere.
struct ControlCase {
  const char* name;
  char control;
  std::string glyph;  // UTF-8
};

class ControlInAName : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ControlInAName, ShowsAsItsGlyph) {
  const ControlCase& c = GetParam();
  const std::string typed = std::string("SAFE") + c.control + "EVIL.mot";
  const std::string shown = "SAFE" + c.glyph + "EVIL.mot";
  TempDir dir;
  const auto run = [&](std::vector<std::string> args) {
    RunResult result = RunInFolder(
        {.folder = dir.Path().string(), .args = std::move(args), .home = dir.File("home")});
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.out.find(c.control), std::string::npos) << result.out;
    EXPECT_EQ(result.err.find(c.control), std::string::npos) << result.err;
    return result;
  };

  const RunResult missing = run({typed});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "ERRORE: File \"" + shown + "\" Non Trovato\n");

  dir.Write(typed, kSayings);
  const RunResult named = run({"-c", typed});
  EXPECT_EQ(named.exitCode, 0);
  EXPECT_TRUE(named.out.starts_with("(" + shown + ")\n%\n")) << named.out;
  const RunResult listed = run({"-f", typed});
  EXPECT_EQ(listed.exitCode, 0);
  EXPECT_TRUE(listed.out.ends_with("  " + shown + "\n")) << listed.out;
  const RunResult found = run({"-m", "piano", typed});
  EXPECT_EQ(found.exitCode, 0);
  EXPECT_EQ(found.out, "(" + shown + ")\n%\nChi va piano va sano. (Proverbio)\n%\n");
  const RunResult tested = run({"/T", typed});
  EXPECT_EQ(tested.exitCode, 0);
  EXPECT_NE(tested.out.find("TEST del File \"" + shown + "\":"), std::string::npos) << tested.out;
  for (const RunResult* result : {&named, &listed, &found, &tested})
    EXPECT_EQ(result->err, "");
}

INSTANTIATE_TEST_SUITE_P(Controls, ControlInAName,
                         ::testing::Values(ControlCase{"CarriageReturn", '\r', "\u266A"},
                                           ControlCase{"Escape", '\x1b', "\u2190"},
                                           ControlCase{"Bell", '\a', "\u2022"}),
                         [](const auto& named) { return std::string(named.param.name); });

}  // namespace
}  // namespace mottario::testing

// The binary's piped output as programs read it: names in their own characters, lines whole
// however long, a full row followed directly by the next, and the character set the locale
// asks for.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"

namespace mottario::testing {
namespace {

// A folder name of 150 characters, accented Latin and Chinese among them.
const std::string kLongFolder = "citt\u00E0-\u6587\u4EF6-" + std::string(140, 'p');
const std::string kSaying = "Chi va piano va sano. (Proverbio)";

class PipedText : public ::testing::Test {
 protected:
  PipedText() {
    std::filesystem::create_directories(dir.Path() / kLongFolder);
    dir.Write(kLongFolder + "/frasi.mot", kSaying + "\r\n");
  }

  RunResult Run(std::vector<std::string> args, std::map<std::string, std::string> locale = {}) {
    RunResult result = RunInFolder({.folder = dir.Path().string(),
                                    .args = std::move(args),
                                    .home = dir.File("home"),
                                    .stateHome = dir.File("state"),
                                    .env = std::move(locale)});
    ExpectEndedWithMessageOnlyOnError(result);
    return result;
  }

  std::string Path() const { return kLongFolder + "/frasi.mot"; }

  TempDir dir;
};

TEST_F(PipedText, ListedFilesAndFileHeadersComeOutWholeInTheirOwnCharacters) {
  const RunResult listed = Run({"-f", Path()});
  EXPECT_EQ(listed.exitCode, 0);
  EXPECT_EQ(listed.out,
            "  Quota    Frasi  Da Mostrare  File\n100.00%        1            1  " + Path() + "\n");

  const RunResult shown = Run({"-c", Path()});
  EXPECT_EQ(shown.exitCode, 0);
  EXPECT_EQ(shown.out, "(" + Path() + ")\n%\n" + kSaying + "\n");

  const RunResult found = Run({"-m", "piano", Path()});
  EXPECT_EQ(found.exitCode, 0);
  EXPECT_EQ(found.out, "(" + Path() + ")\n%\n" + kSaying + "\n%\n");
}

TEST_F(PipedText, MessagesWithLongNamesComeOutWhole) {
  const std::string missing = kLongFolder + "/assente.mot";
  const RunResult r = Run({missing});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ERRORE: File \"" + missing + "\" Non Trovato\n");
}

// A line that fills the 80 columns is followed by the next line, with no empty one between.
TEST_F(PipedText, ALineOfEightyCharactersIsFollowedDirectlyByTheNext) {
  const std::string eighty(80, '=');
  dir.Write("ottanta.mot", eighty + "\r\n^(Autore)\r\n");
  const RunResult r = Run({"ottanta.mot"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, eighty + "\n(Autore)\n");
}

// The character set comes from LC_ALL, else LC_CTYPE, else LANG: UTF-8 unless one of them
// names another, which gets ASCII.
TEST_F(PipedText, TheLocaleSetsTheCharacterSetOfTheOutput) {
  const std::string utf8 = "(" + Path() + ")\n";
  const std::string ascii =
      "(citta'-?"
      "?-" +
      std::string(140, 'p') + "/frasi.mot)\n";
  struct Case {
    std::map<std::string, std::string> locale;
    const std::string& header;
  };
  const Case cases[] = {
      {{}, utf8},
      {{{"LANG", "C"}}, utf8},
      {{{"LANG", "it_IT.UTF-8"}}, utf8},
      {{{"LANG", "it_IT.ISO-8859-1"}}, ascii},
      {{{"LANG", "it_IT.ISO-8859-1"}, {"LC_CTYPE", "it_IT.utf8"}}, utf8},
      {{{"LC_CTYPE", "it_IT.ISO-8859-1"}, {"LC_ALL", "C.UTF-8"}}, utf8},
      {{{"LANG", "C.UTF-8"}, {"LC_ALL", "ru_RU.KOI8-R"}}, ascii},
  };
  for (const Case& c : cases) {
    const RunResult r = Run({"-c", Path()}, c.locale);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), c.header)
        << (c.locale.empty() ? "no locale" : c.locale.begin()->second);
  }
}

}  // namespace
}  // namespace mottario::testing

// The program's binary, copied into a temporary bin/ folder, run from a working folder of its
// own with a PATH of its own: where it finds its phrase file and under which name.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform_testing/fake_host.h"
#include "platform_testing/help_screen_rows.h"
#include "platform_testing/run_binary.h"

namespace mottario::testing {
namespace {

namespace fs = std::filesystem;

// Only the second line is a phrase: the run with the default name prints it alone, its CR LF
// turned into a plain newline, and the line that starts with a semicolon does not come out.
const std::string kPhrases =
    "; frasi di prova\r\n"
    "Chi dorme non piglia pesci (Proverbio)\r\n";

class LocateEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* sub : {"bin", "work", "p1", "p2", "home"})
      fs::create_directory(dir.Path() / sub);
    binary = dir.File("bin/mottario");
    // The copy makes bin/ the program's own directory, so a test decides what lies beside the
    // binary. The permissions call needs the copy to exist; given no options, it replaces the
    // whole mode and leaves access to the owner alone.
    fs::copy_file(MottarioBinary(), binary);
    fs::permissions(binary, fs::perms::owner_all);
  }

  void PhraseFile(const std::string& relative, bool readOnly = false) {
    dir.Write(relative, kPhrases);
    // The write bits go once the contents are written. Taking away just these three leaves the
    // read bits, so the file can still be opened for reading.
    if (readOnly) {
      fs::permissions(dir.Path() / relative,
                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
    }
  }

  RunResult Run(std::vector<std::string> args) {
    // No data directory of the machine's own is looked in.
    RunResult result = RunInFolder({.folder = dir.File("work"),
                                    .args = std::move(args),
                                    .program = binary,
                                    .home = dir.File("home"),
                                    .env = {{"PATH", dir.File("p1") + ":" + dir.File("p2")},
                                            {"XDG_DATA_DIRS", dir.File("no-data")}},
                                    .unset = {"XDG_STATE_HOME"}});
    EXPECT_FALSE(result.timedOut);
    // Standard error holds the message of a run that ends with one, and nothing else.
    if (result.exitCode != 2) {
      // Runs that end with code 2 are exempt here, so a test that expects that code has to compare
      // the message itself.
      EXPECT_EQ(result.err, "");
    }
    return result;
  }

  // The name in the title of the test mode, which shows the file as it was found.
  static std::string TestTitle(const std::string& name) {
    return "TEST del File \"" + name + "\":";
  }

  static std::string NotFound(const std::string& name) {
    return "ERRORE: File \"" + name + "\" Non Trovato\n";
  }

  TempDir dir;
  std::string binary;
};

// The name is typed in lower case and the file is in upper case: the title shows the spelling on
// disk, without a folder. FRASI.USO beside the work copy, and none in bin, tells which of the two
// was used.
TEST_F(LocateEndToEnd, CurrentDirectoryUnderTheUnchangedName) {
  PhraseFile("work/FRASI.TXT");
  PhraseFile("bin/FRASI.TXT");
  const RunResult r = Run({"frasi.txt", "/T"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find(TestTitle("FRASI.TXT")), std::string::npos) << r.out;
  EXPECT_TRUE(dir.Exists("work/FRASI.USO"));
  EXPECT_FALSE(dir.Exists("bin/FRASI.USO"));
}

TEST_F(LocateEndToEnd, OnlyInTheProgramsDirectory) {
  PhraseFile("bin/FRASI.TXT");
  const RunResult r = Run({"frasi.txt", "/T"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find(TestTitle(dir.File("bin/FRASI.TXT"))), std::string::npos) << r.out;
  EXPECT_TRUE(dir.Exists("bin/FRASI.USO"));
}

// With no arguments the program looks for MOTTARIO.MOT, and without /T it prints a phrase. Both
// side files are expected beside the phrase file in bin.
TEST_F(LocateEndToEnd, DefaultNameInTheProgramsDirectory) {
  PhraseFile("bin/MOTTARIO.MOT");
  const RunResult r = Run({});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "Chi dorme non piglia pesci (Proverbio)\n");
  EXPECT_TRUE(dir.Exists("bin/MOTTARIO.USO"));
  EXPECT_TRUE(dir.Exists("bin/MOTTARIO.USS"));
}

TEST_F(LocateEndToEnd, OnlyAlongPath) {
  PhraseFile("p2/FRASI.TXT");
  const RunResult r = Run({"frasi.txt", "/T"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find(TestTitle(dir.File("p2/FRASI.TXT"))), std::string::npos) << r.out;
  EXPECT_TRUE(dir.Exists("p2/FRASI.USO"));
}

// A read-only file does not hand the turn to the writable copy in p1: the title has the bare name,
// where the p1 copy would show its full path.
TEST_F(LocateEndToEnd, ReadOnlyInTheCurrentDirectoryFoundByTheSearch) {
  PhraseFile("work/FRASI.TXT", true);
  PhraseFile("p1/FRASI.TXT");
  const RunResult r = Run({"frasi.txt", "/T"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find(TestTitle("FRASI.TXT")), std::string::npos) << r.out;
}

// In the program's directory a read-only file does not count, while in the working folder and
// along PATH it does. The message repeats the name as typed, in lower case.
TEST_F(LocateEndToEnd, ReadOnlyOnlyInTheProgramsDirectoryIsNotFound) {
  PhraseFile("bin/FRASI.TXT", true);
  const RunResult r = Run({"frasi.txt"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, NotFound("frasi.txt"));
}

TEST_F(LocateEndToEnd, ReadOnlyAlongPath) {
  PhraseFile("p1/FRASI.TXT", true);
  const RunResult r = Run({"frasi.txt", "/T"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find(TestTitle(dir.File("p1/FRASI.TXT"))), std::string::npos) << r.out;
}

// Directories along the way are passed by; the one under the name as given is read as a
// folder of phrase files.
TEST_F(LocateEndToEnd, DirectoryOfThatNameIsNeverFoundAsAFile) {
  // No such directory is made in p2, so the second run can reach a real file there after passing
  // the other three.
  for (const char* d : {"work/FRASI.TXT", "bin/FRASI.TXT", "p1/FRASI.TXT"}) {
    fs::create_directory(dir.Path() / d);
  }
  const RunResult r = Run({"frasi.txt"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ERRORE: La Cartella \"frasi.txt\" Non Contiene Frasi\n");
  PhraseFile("p2/FRASI.TXT");
  const RunResult later = Run({"frasi.txt", "/T"});
  EXPECT_EQ(later.exitCode, 0);
  EXPECT_NE(later.out.find(TestTitle(dir.File("p2/FRASI.TXT"))), std::string::npos) << later.out;
}

TEST_F(LocateEndToEnd, LowerCaseNamesOnDisk) {
  PhraseFile("work/frasi.txt");
  PhraseFile("bin/altre.mot");
  PhraseFile("p2/Terze.Txt");
  EXPECT_EQ(Run({"FRASI.TXT"}).exitCode, 0);
  EXPECT_TRUE(dir.Exists("work/frasi.uso"));
  EXPECT_FALSE(dir.Exists("work/FRASI.USO"));
  const RunResult other = Run({"ALTRE.MOT", "/T"});
  EXPECT_NE(other.out.find(TestTitle(dir.File("bin/altre.mot"))), std::string::npos) << other.out;
  const RunResult third = Run({"terze.txt", "/T"});
  EXPECT_NE(third.out.find(TestTitle(dir.File("p2/Terze.Txt"))), std::string::npos) << third.out;
  // Side files follow the case pattern of the extension: Txt gives Uso and Uss, just as txt gives
  // uso above.
  EXPECT_TRUE(dir.Exists("p2/Terze.Uso"));
  EXPECT_TRUE(dir.Exists("p2/Terze.Uss"));
}

// The shell hands over absolute paths, as "~/..." becomes "/home/...": a name, not a switch.
TEST_F(LocateEndToEnd, AbsolutePathInLowerCase) {
  fs::create_directory(dir.Path() / "data");
  PhraseFile("data/frasi.txt");
  const RunResult r = Run({dir.File("data/frasi.txt"), "/T"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find(TestTitle(dir.File("data/frasi.txt"))), std::string::npos) << r.out;
  EXPECT_TRUE(dir.Exists("data/frasi.uso"));
  EXPECT_TRUE(dir.Exists("data/frasi.uss"));
}

// A default phrase file is present, yet a named file that is missing must end in an error and not
// fall back to it.
TEST_F(LocateEndToEnd, MissingFile) {
  PhraseFile("bin/MOTTARIO.MOT");
  const RunResult r = Run({"assente.mot", "/CT3"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, NotFound("assente.mot"));
}

TEST_F(LocateEndToEnd, ControlBytesOfANameReachTheOutputOnlyAsGlyphs) {
  // A hex escape ends at the first character that is no hex digit, here the bracket and the x, so
  // the name holds exactly one escape byte and one bell byte.
  const RunResult r = Run({"\x1b[2J\x07x.mot"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.err.find('\x07'), std::string::npos);
  // Escape and bell show as their glyphs: a name rings nothing.
  EXPECT_EQ(r.err, NotFound("\u2190[2J\u2022x.mot"));
}

TEST_F(LocateEndToEnd, Version) {
  const RunResult r = Run({"--version", "assente.mot"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "MOTTARIO 3.5\n");
}

// A final newline adds no empty last row, because getline then finds nothing more to read; empty
// rows in the middle are kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

TEST_F(LocateEndToEnd, HelpScreenAsPlainRows) {
  // The request comes last, after a missing file and another switch, and must still win with exit
  // code 0.
  for (const char* request : {"/?", "-h"}) {
    const RunResult r = Run({"assente.mot", "/CT3", request});
    EXPECT_EQ(r.exitCode, 0) << request;
    EXPECT_EQ(Lines(r.out), testing::kHelpScreenRows) << request;
  }
}

}  // namespace
}  // namespace mottario::testing

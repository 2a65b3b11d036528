// The program's binary on phrase files of every kind of name: as typed, any length, any case,
// several dots; the messages about a name; the copy installed under a prefix.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"
#include "platform_testing/unprivileged.h"

namespace mottario::testing {
namespace {

namespace fs = std::filesystem;

// One saying, each file's own, so that the output tells which file was read.
std::string Saying(const std::string& text) {
  return text + " (Autore)\r\n";
}

std::string Shown(const std::string& text) {
  return text + " (Autore)\n";
}

// A message as a pipe receives it: whole on one line, however many rows it takes on the screen.
std::string Piped(const std::string& message) {
  return message + "\n";
}

std::string NotFound(const std::string& name) {
  return Piped("ERRORE: File \"" + name + "\" Non Trovato");
}

// The command that runs a program as an unprivileged user: root hands over to "nobody" (or
// to an account made for the tests where the system has none); another user already is one.
std::vector<std::string> AsUnprivileged() {
  const std::optional<Account> account = UnprivilegedAccount();
  if (!account)
    return {"/no/unprivileged/account"};
  return AsAccountCommand(*account);
}

class NamesEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // Open to every user: some runs are an unprivileged user's.
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    for (const char* sub : {"bin", "work", "home"})
      fs::create_directory(dir.Path() / sub);
    binary = dir.File("bin/mottario");
    fs::copy_file(MottarioBinary(), binary);
    fs::permissions(binary, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  }

  void Write(const std::string& relative, const std::string& bytes) {
    fs::create_directories((dir.Path() / relative).parent_path());
    dir.Write(relative, bytes);
  }

  RunResult Run(std::vector<std::string> args, bool unprivileged = false,
                const std::string& program = "") {
    RunResult result =
        RunInFolder({.folder = dir.File("work"),
                     .args = std::move(args),
                     .program = program.empty() ? binary : program,
                     .home = dir.File("home"),
                     .env = {{"XDG_DATA_HOME", dir.File("home/.local/share")},
                             {"XDG_DATA_DIRS", dir.File("no-data")}},
                     .asAccount = unprivileged ? AsUnprivileged() : std::vector<std::string>{}});
    ExpectEndedWithMessageOnlyOnError(result);
    return result;
  }

  TempDir dir;
  std::string binary;
};

// Names of every shape: the file under exactly that name is read, and its usage and index
// files take its name with the extension replaced in the extension's case.
struct NameCase {
  const char* label;
  std::string file;  // under work/
  std::string typed;
  std::string usage;
  std::string index;
};

std::vector<NameCase> NameCases() {
  const std::string longStem = std::string(120, 'l');
  const std::string deep = "cartella con un nome lungo/" + std::string(60, 's') + "/frasi";
  return {
      {"Spaced", "le mie frasi.txt", "le mie frasi.txt", "le mie frasi.uso", "le mie frasi.uss"},
      {"TwoDots", "proverbi.it.mot", "proverbi.it.mot", "proverbi.it.uso", "proverbi.it.uss"},
      {"TxtOfToday", "mysayings.txt", "mysayings.txt", "mysayings.uso", "mysayings.uss"},
      {"MixedCase", "Frasi.Mot", "Frasi.Mot", "Frasi.Uso", "Frasi.Uss"},
      {"LongName", longStem + ".MOT", longStem + ".MOT", longStem + ".USO", longStem + ".USS"},
      {"PathOver79", deep + ".txt", deep + ".txt", deep + ".uso", deep + ".uss"},
      {"LowerCaseOnUpperCaseFile", "FRASI.MOT", "frasi.mot", "FRASI.USO", "FRASI.USS"},
      {"UpperCaseOnLowerCaseFile", "frasi.mot", "FRASI.MOT", "frasi.uso", "frasi.uss"},
      {"LowerCaseFolderOnUpperCase", "DATI/Frasi.txt", "dati/frasi.TXT", "DATI/Frasi.uso",
       "DATI/Frasi.uss"},
  };
}

class NameShapes : public NamesEndToEnd, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameShapes, ReadUnderItsWholeName) {
  const NameCase& c = GetParam();
  Write("work/" + c.file, Saying("Il file giusto"));
  const RunResult r = Run({c.typed});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, Shown("Il file giusto"));
  EXPECT_TRUE(dir.Exists("work/" + c.usage));
  EXPECT_TRUE(dir.Exists("work/" + c.index));
  // Nothing else was made: the phrase file and its two.
  std::size_t entries = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir.Path() / "work"))
    entries += entry.is_regular_file() ? 1u : 0u;
  EXPECT_EQ(entries, 3u);
  // Missing, it is reported under the name as typed.
  fs::remove(dir.Path() / "work" / c.file);
  const RunResult missing = Run({c.typed});
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, NotFound(c.typed));
}

INSTANTIATE_TEST_SUITE_P(Cases, NameShapes, ::testing::ValuesIn(NameCases()),
                         [](const ::testing::TestParamInfo<NameCase>& param) {
                           return std::string(param.param.label);
                         });

// Two names alike in their first eight characters are two files with marks of their own.
TEST_F(NamesEndToEnd, EightCharacterPrefixIsNoOtherFile) {
  Write("work/proverbi.mot", Saying("Corto"));
  Write("work/proverbi-italiani.mot", Saying("Lungo uno") + Saying("Lungo due"));
  std::set<std::string> shown;
  for (int run = 0; run < 2; ++run) {
    const RunResult r = Run({"proverbi-italiani.mot"});
    EXPECT_EQ(r.exitCode, 0);
    shown.insert(r.out);
  }
  EXPECT_EQ(shown, (std::set<std::string>{Shown("Lungo uno"), Shown("Lungo due")}));
  EXPECT_TRUE(dir.Exists("work/proverbi-italiani.uso"));
  EXPECT_FALSE(dir.Exists("work/proverbi.uso"));
  EXPECT_EQ(Run({"proverbi.mot"}).out, Shown("Corto"));
}

// State files of an old collection renamed all to small letters or all to capitals (as copies
// from old disks may have them) are the phrase file's still: the cycle goes on in them, and no
// file of the derived name appears beside them.
TEST_F(NamesEndToEnd, StateFilesInOneCaseAreTheOldCollections) {
  for (const bool capitals : {false, true}) {
    SCOPED_TRACE(capitals ? "capitals" : "small letters");
    const std::string usage = capitals ? "FRASI.USO" : "frasi.uso";
    const std::string index = capitals ? "FRASI.USS" : "frasi.uss";
    fs::remove_all(dir.Path() / "work");
    Write("work/Frasi.Mot", Saying("Uno") + Saying("Due"));
    const std::string first = Run({"Frasi.Mot"}).out;
    fs::rename(dir.Path() / "work/Frasi.Uso", dir.Path() / "work" / usage);
    fs::rename(dir.Path() / "work/Frasi.Uss", dir.Path() / "work" / index);
    const std::string second = Run({"Frasi.Mot"}).out;
    EXPECT_NE(first, second) << "the marks of the first run were kept";
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir.Path() / "work"))
      files.insert(entry.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"Frasi.Mot", usage, index}));
  }
}

// An old collection typed in lower case: its own usage file, found without regard to case,
// keeps the marks, and no second one appears beside it.
TEST_F(NamesEndToEnd, OldCollectionKeepsItsUsageFileWhateverTheCase) {
  Write("work/FRASI.MOT", Saying("Uno") + Saying("Due") + Saying("Tre"));
  std::set<std::string> shown;
  for (const char* typed : {"FRASI.MOT", "frasi.mot", "Frasi.mot"})
    shown.insert(Run({typed}).out);
  EXPECT_EQ(shown, (std::set<std::string>{Shown("Uno"), Shown("Due"), Shown("Tre")}));
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir.Path() / "work"))
    files.insert(entry.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"FRASI.MOT", "FRASI.USO", "FRASI.USS"}));
}

// Every message about a file names it as typed (in its case, with its markup characters and
// its control characters shown, never acted on), whether it is named alone or among others,
// for a draw, the test mode, a listing and a search alike.
TEST_F(NamesEndToEnd, MessagesShowTheNameAsTyped) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  Write("work/frasi.doc", Saying("x"));
  Write("work/tre^C10%n.xyz", Saying("x"));
  Write("work/a\rb.doc", Saying("x"));
  Write("work/frasi.mot", Saying("Frasi"));
  Write("work/vuoto.mot", "");
  Write("work/lunghe.mot", Saying(std::string(200, 'l')));
  fs::create_directory(dir.Path() / "work/cartella");
  const auto wrong = [](const std::string& name) {
    return "ERRORE: Posso Leggere Solo i File Con Estensione \".MOT/.TXT\" o \".CMP\"\n"
           "File \"" +
           name + "\"\n";
  };
  const std::string noSayings = Piped("ERRORE: Il File \"vuoto.mot\" Non Contiene Frasi");
  const Case cases[] = {
      {{"Le Mie Frasi.Mot"}, NotFound("Le Mie Frasi.Mot")},
      {{"sconto 50%.txt"}, NotFound("sconto 50%.txt")},
      {{"a^c10b.mot"}, NotFound("a^c10b.mot")},
      {{"frasi.mot", "assente.mot"}, NotFound("assente.mot")},
      {{"-f", "assente.mot"}, NotFound("assente.mot")},
      {{"-m", "x", "frasi.mot", "assente.mot"}, NotFound("assente.mot")},
      {{"frasi.doc"}, wrong("frasi.doc")},
      {{"FRASI.DOC"}, wrong("FRASI.DOC")},
      {{"tre^C10%n.xyz"}, wrong("tre^C10%n.xyz")},
      {{"a\rb.doc"}, wrong("a\u266Ab.doc")},
      {{"/T", "frasi.doc"}, wrong("frasi.doc")},
      {{"-m", "x", "frasi.doc"}, wrong("frasi.doc")},
      {{"frasi.mot", "frasi.doc"},
       Piped("ERRORE: Il File \"frasi.doc\" Non \u00E8 un File di Frasi")},
      {{"-f", "frasi.doc", "frasi.mot"},
       Piped("ERRORE: Il File \"frasi.doc\" Non \u00E8 un File di Frasi")},
      {{"vuoto.mot"}, noSayings},
      {{"frasi.mot", "vuoto.mot"}, noSayings},
      {{"-s", "lunghe.mot"}, Piped("ERRORE: Il File \"lunghe.mot\" Non Contiene Frasi Brevi")},
      {{"cartella"}, Piped("ERRORE: La Cartella \"cartella\" Non Contiene Frasi")},
      {{"frasi.mot", "cartella"}, Piped("ERRORE: La Cartella \"cartella\" Non Contiene Frasi")},
  };
  for (const Case& c : cases) {
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.args.back();
    EXPECT_EQ(r.out, "") << c.args.back();
    EXPECT_EQ(r.err, c.err) << c.args.back();
  }
}

// A folder without phrase files, a folder that cannot be listed and a file the user may not
// read each have their own message, for root and for an unprivileged user alike (root reads
// every file and lists every folder, so the closed ones are only root's to read).
TEST_F(NamesEndToEnd, FolderAndUnreadableFileHaveTheirOwnMessages) {
  fs::create_directory(dir.Path() / "work" / "cartella.mot");
  fs::create_directory(dir.Path() / "work" / "chiusa.mot");
  fs::permissions(dir.Path() / "work" / "chiusa.mot", fs::perms::none);
  Write("work/segreto.mot", Saying("Segreto"));
  // Closed to every user but root, also when the tests run as that unprivileged user.
  fs::permissions(dir.Path() / "work" / "segreto.mot", fs::perms::none);
  struct Case {
    std::string typed;
    bool unprivileged;
    int exitCode;
    std::string err;
  };
  const std::string empty = "ERRORE: La Cartella \"cartella.mot\" Non Contiene Frasi\n";
  const Case cases[] = {
      {"cartella.mot", false, 2, empty},
      {"cartella.mot", true, 2, empty},
      {"CARTELLA.MOT", true, 2, "ERRORE: La Cartella \"CARTELLA.MOT\" Non Contiene Frasi\n"},
      {"chiusa.mot", true, 2, "ERRORE: \"chiusa.mot\" \u00E8 una Cartella, Non un File\n"},
      {dir.File("work/segreto.mot"), true, 2,
       Piped("ERRORE: File \"" + dir.File("work/segreto.mot") +
             "\" Non Leggibile: Permesso Negato")},
      {"segreto.mot", true, 2, "ERRORE: File \"segreto.mot\" Non Leggibile: Permesso Negato\n"},
      {"assente.mot", true, 2, NotFound("assente.mot")},
  };
  for (const Case& c : cases) {
    const RunResult r = Run({c.typed}, c.unprivileged);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.typed << (c.unprivileged ? " unprivileged" : "");
    EXPECT_EQ(r.out, "") << c.typed;
    EXPECT_EQ(r.err, c.err) << c.typed;
  }
  // Its owner reads it.
  if (geteuid() == 0) {
    EXPECT_EQ(Run({"segreto.mot"}).out, Shown("Segreto"));
  }
}

// Of several names, one the user may not read, or a folder that cannot be listed, ends the run
// with its own message naming it, run by an unprivileged account (for whom a file without any
// permission is closed, as it is not to root); nothing is shown, and the other file is left
// unmarked.
TEST_F(NamesEndToEnd, UnreadableNameAmongSeveral) {
  Write("work/pieno.mot", Saying("Pieno"));
  Write("work/chiuso.mot", Saying("Chiuso"));
  fs::permissions(dir.Path() / "work" / "chiuso.mot", fs::perms::none);
  fs::create_directory(dir.Path() / "work" / "chiusa");
  fs::permissions(dir.Path() / "work" / "chiusa", fs::perms::none);
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"pieno.mot", "chiuso.mot"}, "ERRORE: File \"chiuso.mot\" Non Leggibile: Permesso Negato\n"},
      {{"-f", "chiuso.mot", "pieno.mot"},
       "ERRORE: File \"chiuso.mot\" Non Leggibile: Permesso Negato\n"},
      {{"pieno.mot", "chiusa"}, "ERRORE: \"chiusa\" \u00E8 una Cartella, Non un File\n"},
  };
  for (const auto& c : cases) {
    const RunResult r = Run(c.args, true);
    EXPECT_EQ(r.exitCode, 2) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_FALSE(fs::exists(dir.Path() / "work" / "pieno.uso"));
  EXPECT_FALSE(fs::exists(dir.Path() / "home" / ".local" / "state"));
}

// Installed under a prefix, a bare "mottario" run from any folder finds the installed phrase
// file, for the installing user and for an unprivileged one.
TEST_F(NamesEndToEnd, BareNameAfterInstallUnderAPrefix) {
  const std::string prefix = dir.File("prefix");
  const RunResult installed = InstallBuildUnder(MOTTARIO_CMAKE_COMMAND, prefix);
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
  const std::string program = prefix + "/bin/mottario";
  const std::string phrases = prefix + "/share/mottario/MOTTARIO.MOT";
  ASSERT_TRUE(fs::exists(phrases));
  for (const std::string& p : {prefix, prefix + "/share", prefix + "/share/mottario"})
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);

  const RunResult r = Run({}, false, program);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(r.out.empty());
  // The prefix's share is the system's: the marks go to the user's state folder.
  EXPECT_FALSE(fs::exists(prefix + "/share/mottario/MOTTARIO.USO"));
  EXPECT_FALSE(fs::is_empty(dir.Path() / "home/.local/state/mottario"));

  const std::string title = "TEST del File \"" + phrases + "\":";
  for (bool unprivileged : {false, true}) {
    const RunResult test = Run({"/T"}, unprivileged, program);
    EXPECT_EQ(test.exitCode, 0) << unprivileged;
    EXPECT_NE(test.out.find(title), std::string::npos) << test.out;
  }
  // The user's own copy comes first.
  Write("home/.local/share/mottario/MOTTARIO.MOT", Saying("La mia copia"));
  EXPECT_EQ(Run({}, false, program).out, Shown("La mia copia"));
  EXPECT_EQ(Run({"mottario.mot"}, false, program).out, Shown("La mia copia"));
}

}  // namespace
}  // namespace mottario::testing

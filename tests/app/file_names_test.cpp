#include "app/file_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform_testing/fake_host.h"

namespace mottario::app {
namespace {

namespace fs = std::filesystem;

struct NamesCase {
  const char* given;
  std::optional<PhraseFileKind> kind;  // nothing: not a phrase file
  const char* usage = "";
  const char* index = "";
};

TEST(DerivePhraseFileNames, KindByTheLastExtensionAndNamesInItsCase) {
  const NamesCase cases[] = {
      {"FRASI.MOT", PhraseFileKind::Text, "FRASI.USO", "FRASI.USS"},
      {"frasi.txt", PhraseFileKind::Text, "frasi.uso", "frasi.uss"},
      {"Frasi.Mot", PhraseFileKind::Text, "Frasi.Uso", "Frasi.Uss"},
      {"frasi.tXT", PhraseFileKind::Text, "frasi.uSO", "frasi.uSS"},
      {"proverbi.it.mot", PhraseFileKind::Text, "proverbi.it.uso", "proverbi.it.uss"},
      {"le mie frasi.TXT", PhraseFileKind::Text, "le mie frasi.USO", "le mie frasi.USS"},
      {"/home/io/FRASIBELLE.CMP", PhraseFileKind::Compressed, "/home/io/FRASIBELLE.USO",
       "/home/io/FRASIBELLE.UCS"},
      {"dati.v2/frasi.cmp", PhraseFileKind::Compressed, "dati.v2/frasi.uso", "dati.v2/frasi.ucs"},
      {".mot", PhraseFileKind::Text, ".uso", ".uss"},
      {"FRASI", std::nullopt},
      {"FRASI.", std::nullopt},
      {"FRASI.DOC", std::nullopt},
      {"FRASI.MOT.BAK", std::nullopt},
      {"FRASI.MOTO", std::nullopt},
      {"frasi.mot/", std::nullopt},
      {"dati.mot/frasi", std::nullopt},
      {"", std::nullopt},
  };
  for (const NamesCase& c : cases) {
    const std::optional<PhraseFileNames> names = DerivePhraseFileNames(c.given);
    ASSERT_EQ(names.has_value(), c.kind.has_value()) << c.given;
    if (!names)
      continue;
    EXPECT_EQ(names->kind, *c.kind) << c.given;
    EXPECT_EQ(names->given, c.given);
    EXPECT_EQ(names->full, c.given);
    EXPECT_EQ(names->usage, c.usage) << c.given;
    EXPECT_EQ(names->index, c.index) << c.given;
  }
}

TEST(DerivePhraseFileNames, LongNamesWhole) {
  const std::string stem = "/" + std::string(300, 'd') + "/" + std::string(250, 'n');
  const std::optional<PhraseFileNames> names = DerivePhraseFileNames(stem + ".mot");
  ASSERT_TRUE(names);
  EXPECT_EQ(names->full, stem + ".mot");
  EXPECT_EQ(names->usage, stem + ".uso");
  EXPECT_EQ(names->index, stem + ".uss");
}

class PhraseFilesOnDisk : public ::testing::Test {
 protected:
  std::optional<PhraseFileNames> Derive(const std::string& typed, const std::string& found) {
    return DerivePhraseFileNames(fake.files, typed, dir.File(found));
  }
  testing::TempDir dir;
  testing::FakeHost fake;
};

// The names come from the file as found; the name as typed stays for messages.
TEST_F(PhraseFilesOnDisk, NamesOfTheFoundFileTheTypedOneForMessages) {
  dir.Write("FRASI.MOT", "x");
  const std::optional<PhraseFileNames> names = Derive("frasi.mot", "FRASI.MOT");
  ASSERT_TRUE(names);
  EXPECT_EQ(names->given, "frasi.mot");
  EXPECT_EQ(names->full, dir.File("FRASI.MOT"));
  EXPECT_EQ(names->usage, dir.File("FRASI.USO"));
  EXPECT_EQ(names->index, dir.File("FRASI.USS"));
}

// A compressed file shares no marks with a text file of the same name beside it; alone, it
// keeps the usage file of old collections.
TEST_F(PhraseFilesOnDisk, CompressedBesideATextFileKeepsItsOwnMarks) {
  struct Case {
    std::vector<std::string> beside;
    const char* compressed;
    const char* usage;
    const char* index;
  };
  const Case cases[] = {
      {{}, "FRASI.CMP", "FRASI.USO", "FRASI.UCS"},
      {{"FRASI.MOT"}, "FRASI.CMP", "FRASI.UCO", "FRASI.UCS"},
      {{"frasi.txt"}, "frasi.cmp", "frasi.uco", "frasi.ucs"},
      {{"Frasi.Txt"}, "FRASI.CMP", "FRASI.UCO", "FRASI.UCS"},
      {{"ALTRE.MOT", "FRASI.DOC"}, "FRASI.CMP", "FRASI.USO", "FRASI.UCS"},
      {{"FRASI.IT.MOT"}, "FRASI.CMP", "FRASI.USO", "FRASI.UCS"},
  };
  for (const Case& c : cases) {
    testing::TempDir here;
    for (const std::string& file : c.beside)
      here.Write(file, "x");
    here.Write(c.compressed, "x");
    const std::optional<PhraseFileNames> names =
        DerivePhraseFileNames(fake.files, c.compressed, here.File(c.compressed));
    ASSERT_TRUE(names) << c.compressed;
    EXPECT_EQ(names->kind, PhraseFileKind::Compressed);
    EXPECT_EQ(names->usage, here.File(c.usage)) << c.compressed;
    EXPECT_EQ(names->index, here.File(c.index)) << c.compressed;
  }
  // A directory of the text file's name is no text file. (The files are all made before the
  // first lookup: the file service keeps what it lists.)
  fs::create_directory(dir.Path() / "FRASI.MOT");
  dir.Write("FRASI.CMP", "x");
  dir.Write("ALTRE.MOT", "x");
  dir.Write("ALTRE.CMP", "x");
  EXPECT_EQ(Derive("FRASI.CMP", "FRASI.CMP")->usage, dir.File("FRASI.USO"));
  // The text file itself keeps its usual names.
  EXPECT_EQ(Derive("ALTRE.MOT", "ALTRE.MOT")->usage, dir.File("ALTRE.USO"));
  EXPECT_EQ(Derive("ALTRE.CMP", "ALTRE.CMP")->usage, dir.File("ALTRE.UCO"));
  EXPECT_FALSE(fake.files.ErrorPending());
}

// A file with none of the program's extensions is a cookie file by its text alone; its marks
// are its name followed by ".uso" and ".uss". Any other such file is no phrase file.
TEST_F(PhraseFilesOnDisk, CookieFilesByTheirText) {
  struct Case {
    const char* file;
    std::string bytes;
    std::optional<PhraseFileKind> kind;
    const char* usage = "";
    const char* index = "";
  };
  const Case cases[] = {
      {"fortunes", "Uno.\n%\nDue.\n", PhraseFileKind::Cookie, "fortunes.uso", "fortunes.uss"},
      {"proverbi.it", "Uno.\r\n%\r\n", PhraseFileKind::Cookie, "proverbi.it.uso",
       "proverbi.it.uss"},
      {"FRASI.DOC", "%\nUno.", PhraseFileKind::Cookie, "FRASI.DOC.uso", "FRASI.DOC.uss"},
      // A separator beyond the first 64 KiB is not looked for.
      {"lontano", std::string(70000, 'x') + "\n%\n", std::nullopt},
      {"frasi", "Nessun segno.\nAl 100%\n", std::nullopt},
      {"binario", std::string("Uno.\n%\n\0", 8), std::nullopt},
      {"vuoto", "", std::nullopt},
      // The program's own extensions keep their kinds whatever the text.
      {"frasi.mot", "Uno.\n%\n", PhraseFileKind::Text, "frasi.uso", "frasi.uss"},
  };
  for (const Case& c : cases) {
    dir.Write(c.file, c.bytes);
    const std::optional<PhraseFileNames> names = Derive(c.file, c.file);
    ASSERT_EQ(names.has_value(), c.kind.has_value()) << c.file;
    if (names) {
      EXPECT_EQ(names->kind, *c.kind) << c.file;
      EXPECT_EQ(names->usage, dir.File(c.usage)) << c.file;
      EXPECT_EQ(names->index, dir.File(c.index)) << c.file;
    }
  }
  // A folder, or no file at all, is none; the name alone never tells a cookie file.
  fs::create_directory(dir.Path() / "cartella");
  EXPECT_FALSE(Derive("cartella", "cartella"));
  EXPECT_FALSE(Derive("mancante", "mancante"));
  EXPECT_FALSE(DerivePhraseFileNames(dir.File("fortunes")));
  EXPECT_FALSE(fake.files.ErrorPending());
}

// A cookie file is stored in rot13 when the folder it lies in is named "off", as Debian keeps
// fortune's offensive cookies; the name alone tells it, never the file's own name.
TEST(CookieCodingOf, Rot13InAFolderNamedOff) {
  using phrases::CookieCoding;
  const std::pair<const char*, CookieCoding> cases[] = {
      {"/usr/share/games/fortunes/off/art", CookieCoding::Rot13},
      {"off/art", CookieCoding::Rot13},
      {"./off//art", CookieCoding::Rot13},
      {"/off/art", CookieCoding::Rot13},
      {"/usr/share/games/fortunes/art", CookieCoding::Plain},
      {"off", CookieCoding::Plain},
      {"art", CookieCoding::Plain},
      {"/a/off/b/art", CookieCoding::Plain},
      {"/a/OFF/art", CookieCoding::Plain},
      {"/a/offensive/art", CookieCoding::Plain},
      {"/a/ off/art", CookieCoding::Plain},
  };
  for (const auto& [name, coding] : cases)
    EXPECT_EQ(CookieCodingOf(name), coding) << name;
}

TEST(StateHome, XdgWhenAbsoluteElseUnderHome) {
  EXPECT_EQ(StateHome("/x/state", "/home/io"), "/x/state");
  EXPECT_EQ(StateHome("", "/home/io"), "/home/io/.local/state");
  EXPECT_EQ(StateHome("relativo", "/home/io/"), "/home/io/.local/state");
  EXPECT_EQ(StateHome("", ""), "");
}

TEST(AbsolutePath, JoinedAndCleaned) {
  EXPECT_EQ(AbsolutePath("/home/io", "frasi.mot"), "/home/io/frasi.mot");
  EXPECT_EQ(AbsolutePath("/home/io/", "./dati//frasi.mot"), "/home/io/dati/frasi.mot");
  EXPECT_EQ(AbsolutePath("/home/io", "/usr/share/./mottario/MOTTARIO.MOT"),
            "/usr/share/mottario/MOTTARIO.MOT");
  EXPECT_EQ(AbsolutePath("/home/io", "../tu/frasi.mot"), "/home/io/../tu/frasi.mot");
  EXPECT_EQ(AbsolutePath("/", "frasi.mot"), "/frasi.mot");
}

TEST(DeriveStateFileNames, NamedAfterTheWholePath) {
  const StateFileNames names =
      DeriveStateFileNames("/usr/share/mottario/MOTTARIO.MOT", "/home/io/.local/state");
  EXPECT_EQ(names.directory, "/home/io/.local/state/mottario");
  EXPECT_EQ(names.usage, "/home/io/.local/state/mottario/%usr%share%mottario%MOTTARIO.MOT.uso");
  EXPECT_EQ(names.index, "/home/io/.local/state/mottario/%usr%share%mottario%MOTTARIO.MOT.uss");
  EXPECT_EQ(names.prints, "/home/io/.local/state/mottario/%usr%share%mottario%MOTTARIO.MOT.ump");
  EXPECT_EQ(DeriveStateFileNames("/a/50%=b.mot", "/s/").usage, "/s/mottario/%a%50=%==b.mot.uso");
}

// Paths that differ give names that differ, however the characters fall, and no name passes
// the system's 255 bytes.
TEST(DeriveStateFileNames, TwoPathsNeverShareANameAndNoneIsTooLong) {
  const std::string deep = "/" + std::string(200, 'd') + "/" + std::string(100, 'n');
  const std::vector<std::string> paths = {
      "/a%/b.mot",   "/a/%b.mot",    "/a=%/b.mot",         "/a/=%b.mot",
      "/a%%b.mot",   "/a/=/b.mot",   "/a==/b.mot",         "/a/b.mot",
      "/a/b.cmp",    "/a%b.mot",     "/a=%b.mot",          "/a/b.MOT",
      deep + ".mot", deep + "x.mot", "/x" + deep + ".mot", deep.substr(0, 250) + ".mot",
  };
  std::set<std::string> usages;
  std::set<std::string> indexes;
  std::set<std::string> prints;
  for (const std::string& path : paths) {
    const StateFileNames names = DeriveStateFileNames(path, "/s");
    EXPECT_TRUE(usages.insert(names.usage).second) << path;
    EXPECT_TRUE(indexes.insert(names.index).second) << path;
    EXPECT_TRUE(prints.insert(names.prints).second) << path;
    EXPECT_NE(names.usage, names.index);
    EXPECT_NE(names.prints, names.usage);
    EXPECT_NE(names.prints, names.index);
    for (const std::string* name : {&names.usage, &names.index, &names.prints}) {
      const std::string file = name->substr(names.directory.size() + 1);
      EXPECT_LE(file.size(), 255u) << path;
      EXPECT_EQ(file.find('/'), std::string::npos) << path;
    }
    // The same path gives the same names in every run.
    EXPECT_EQ(DeriveStateFileNames(path, "/s").usage, names.usage);
  }
  const std::string hashed = DeriveStateFileNames(deep + ".mot", "/s").usage;
  EXPECT_EQ(hashed.substr(0, 12), "/s/mottario/");
  EXPECT_EQ(hashed[12], '#');
  EXPECT_EQ(hashed.size(), 12u + 255u);
  EXPECT_TRUE(hashed.ends_with(std::string(50, 'n') + ".mot.uso"));
}

}  // namespace
}  // namespace mottario::app

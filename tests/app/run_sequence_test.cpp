#include "app/run_sequence.h"
#include "app/file_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/phrase_files.h"
#include "cmdline/command_line.h"
#include "platform_testing/fake_host.h"
#include "platform_testing/forwarding_files.h"
#include "usage/usage_table.h"

namespace mottario::testing {
namespace {

using platform::DateTime;
using platform::PackDateTime;

// The file services with a count of what each operation did to each kind of file (keyed by
// the name's last four characters, such as ".USS").
class CountingFiles : public testing::ForwardingFiles {
 public:
  struct Counts {
    int opens = 0;
    int creates = 0;
    int reads = 0;
    int seeks = 0;
    std::size_t bytesRead = 0;
    std::size_t bytesWritten = 0;
  };

  using ForwardingFiles::ForwardingFiles;

  Handle Open(std::string_view name, platform::OpenMode mode) override {
    const Handle handle = inner_.Open(name, mode);
    ++counts[Kind(name)].opens;
    Remember(handle, name);
    return Mirror(handle);
  }
  Handle Create(std::string_view name) override {
    const Handle handle = inner_.Create(name);
    ++counts[Kind(name)].creates;
    Remember(handle, name);
    return Mirror(handle);
  }
  std::size_t Read(Handle handle, std::span<std::uint8_t> into) override {
    const std::size_t n = inner_.Read(handle, into);
    Counts& c = counts[KindOf(handle)];
    ++c.reads;
    c.bytesRead += n;
    return Mirror(n);
  }
  std::size_t Write(Handle handle, std::span<const std::uint8_t> from) override {
    const std::size_t n = inner_.Write(handle, from);
    counts[KindOf(handle)].bytesWritten += n;
    return Mirror(n);
  }
  std::optional<std::int64_t> Seek(Handle handle, std::int64_t offset,
                                   platform::SeekFrom from) override {
    ++counts[KindOf(handle)].seeks;
    return ForwardingFiles::Seek(handle, offset, from);
  }
  // A seek and a read.
  std::size_t ReadAt(Handle handle, std::int64_t offset, std::span<std::uint8_t> into) override {
    const std::size_t n = inner_.ReadAt(handle, offset, into);
    Counts& c = counts[KindOf(handle)];
    ++c.seeks;
    ++c.reads;
    c.bytesRead += n;
    return Mirror(n);
  }
  bool Close(Handle handle) override {
    kinds_.erase(handle);
    return ForwardingFiles::Close(handle);
  }

  std::map<std::string, Counts> counts;

 private:
  static std::string Kind(std::string_view name) {
    return std::string(name.substr(name.size() >= 4 ? name.size() - 4 : 0));
  }
  std::string KindOf(Handle handle) {
    auto it = kinds_.find(handle);
    return it == kinds_.end() ? "?" : it->second;
  }
  void Remember(Handle handle, std::string_view name) {
    if (handle != kNoHandle)
      kinds_[handle] = Kind(name);
  }

  std::map<Handle, std::string> kinds_;
};

// File services that run an edit of the phrase file right after its first read, as if it
// were saved from an editor while the run counts its phrases.
class EditedWhileReadFiles : public testing::ForwardingFiles {
 public:
  EditedWhileReadFiles(platform::Files& inner, std::function<void()> edit)
      : ForwardingFiles(inner), edit_(std::move(edit)) {}

  Handle Open(std::string_view name, platform::OpenMode mode) override {
    const Handle handle = ForwardingFiles::Open(name, mode);
    if (name.ends_with(".TXT"))
      phraseHandles_.insert(handle);
    return handle;
  }
  std::size_t Read(Handle handle, std::span<std::uint8_t> into) override {
    const std::size_t n = ForwardingFiles::Read(handle, into);
    if (edit_ && phraseHandles_.contains(handle))
      std::exchange(edit_, nullptr)();
    return n;
  }
  bool Close(Handle handle) override {
    phraseHandles_.erase(handle);
    return ForwardingFiles::Close(handle);
  }

 private:
  std::function<void()> edit_;
  std::set<Handle> phraseHandles_;
};

// The options of a normal run on the file, in the default colours.
cmdline::Options Options(std::string_view file, bool reset = false) {
  cmdline::Options options;
  options.typedName = file;
  options.fileName = file;
  options.resetUsage = reset;
  return options;
}

struct RunOutcome {
  int exitCode = 0;
  std::vector<std::string> rows;
};

class RunSequenceTest : public ::testing::Test {
 protected:
  std::string Name(std::string_view file) const { return dir.File(file); }

  // One run as the program makes it, in a fresh host; draws are handed to the random source.
  RunOutcome Run(std::string_view file, std::deque<std::uint32_t> draws = {}, bool reset = false,
                 platform::Files* files = nullptr) {
    FakeHost host(1u << 24, 50);
    host.random.values = std::move(draws);
    platform::Services services{host.console,
                                host.keyboard,
                                host.speaker,
                                host.clock,
                                files != nullptr ? *files : host.files,
                                host.heap,
                                host.process,
                                host.random,
                                host.messages};
    RunOutcome outcome;
    outcome.exitCode = app::RunSequence(services, Options(Name(file), reset));
    outcome.rows = ScreenRows(host.console);
    EXPECT_EQ(host.heap.Used(), 0u) << "memory given back at the end of the run";
    return outcome;
  }

  void SetStamp(std::string_view file, const DateTime& when) {
    platform::PosixFiles files;
    const auto handle = files.Open(Name(file), platform::OpenMode::Read);
    ASSERT_NE(handle, platform::Files::kNoHandle);
    ASSERT_TRUE(files.SetStamp(handle, PackDateTime(when)));
    files.Close(handle);
  }

  std::uint32_t StampOf(std::string_view file) {
    platform::PosixFiles files;
    const auto handle = files.Open(Name(file), platform::OpenMode::Read);
    const auto stamp = files.GetStamp(handle);
    files.Close(handle);
    return stamp.value_or(0);
  }

  void SetUp() override {
    // Names of the fixtures stay short enough for the file services.
    ASSERT_LT(dir.Path().string().size(), 60u);
  }

  TempDir dir;
};

// Three sayings, the second over two lines with a note between them; CR LF line ends.
const std::string kThree =
    CrLfLines({"; raccolta di prova", "", "Chi cerca trova. (Proverbio)",
               "Tanto va la gatta al lardo", "; nota in mezzo",
               "^che ci lascia lo zampino. (Proverbio)", "Volere \x8A potere. (Proverbio)"});
const std::vector<std::vector<std::string>> kThreeShown = {
    {"Chi cerca trova. (Proverbio)"},
    {"Tanto va la gatta al lardo", "che ci lascia lo zampino. (Proverbio)"},
    {"Volere \x8A potere. (Proverbio)"}};

std::string Sayings(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i)
    text += "Detto numero " + std::to_string(i) + ". (Autore)\r\n";
  return text;
}

TEST(SplitFileNameTest, DirectoryNameAndLastExtensionWhole) {
  struct Case {
    std::string given, directory, name, extension;
  };
  const std::string longDir = std::string(270, 'd') + "/";
  const Case cases[] = {
      {"FRASI.TXT", "", "FRASI", ".TXT"},
      {"/home/io/FRASIBELLE.TXT", "/home/io/", "FRASIBELLE", ".TXT"},
      {"A.B.TXT", "", "A.B", ".TXT"},
      {"proverbi.it.mot", "", "proverbi.it", ".mot"},
      {"le mie frasi.Txt", "", "le mie frasi", ".Txt"},
      {"frasi.", "", "frasi", "."},
      {"FRASI.TEXT", "", "FRASI", ".TEXT"},
      {"FRASI", "", "FRASI", ""},
      {"DIR.X/FRASI", "DIR.X/", "FRASI", ""},
      {".MOT", "", "", ".MOT"},
      {"SOLO/", "SOLO/", "", ""},
      {longDir + "F.MOT", longDir, "F", ".MOT"},
  };
  for (const Case& c : cases) {
    const app::FileNameParts parts = app::SplitFileName(c.given);
    EXPECT_EQ(parts.directory, c.directory) << c.given;
    EXPECT_EQ(parts.name, c.name) << c.given;
    EXPECT_EQ(parts.extension, c.extension) << c.given;
  }
}

TEST_F(RunSequenceTest, WrongExtensionEndsWithTheMessageAndCode2) {
  for (const char* file : {"FRASI", "FRASI.DOC", "A.TXT.B", "FRASI.mot~", "FRASI.", "FRASI.TEXT"}) {
    dir.Write(file, kThree);
    const RunOutcome outcome = Run(file);
    EXPECT_EQ(outcome.exitCode, 2) << file;
    ASSERT_EQ(outcome.rows.size(), 2u) << file;
    EXPECT_EQ(outcome.rows[0],
              "ERRORE: Posso Leggere Solo i File Con Estensione \".MOT/.TXT\" o \".CMP\"")
        << file;
    EXPECT_EQ(outcome.rows[1], "File \"" + Name(file) + "\"") << file;
  }
  EXPECT_FALSE(dir.Exists("FRASI.USO"));
  EXPECT_FALSE(dir.Exists("A.USO"));
}

TEST_F(RunSequenceTest, ExtensionMessageColours) {
  FakeHost host;
  EXPECT_EQ(app::RunSequence(host.services, Options("FRASI.DOC")), 2);
  const std::string row = RowText(host.console, 1);
  auto colourAt = [&](std::string_view text) {
    return host.console.At(static_cast<int>(row.find(text)) + 1, 1).attr & 0x0F;
  };
  EXPECT_EQ(colourAt("ERRORE"), 13);
  EXPECT_EQ(colourAt("Posso"), 12);
  EXPECT_EQ(colourAt(".MOT"), 11);
  EXPECT_EQ(colourAt("/.TXT"), 12);
  EXPECT_EQ(colourAt(".CMP"), 11);
  // The file's name on the next row, in the colour of the extensions.
  const std::string named = RowText(host.console, 2);
  EXPECT_EQ(named, "File \"FRASI.DOC\"");
  EXPECT_EQ(host.console.At(1, 2).attr & 0x0F, 12);
  EXPECT_EQ(host.console.At(7, 2).attr & 0x0F, 11);
  EXPECT_EQ(host.console.At(15, 2).attr & 0x0F, 11);
  EXPECT_EQ(host.console.At(16, 2).attr & 0x0F, 12);
  // The message ends its line.
  EXPECT_EQ(host.console.Column(), 1);
  EXPECT_EQ(host.console.Row(), 3);
}

TEST_F(RunSequenceTest, MissingTextFileIsFatalWithTheGivenName) {
  for (const char* file : {"NESSUNO.TXT", "FRASIBELLE.MOT"}) {
    const RunOutcome outcome = Run(file);
    EXPECT_EQ(outcome.exitCode, 2);
    const std::string all = outcome.rows.empty() ? "" : outcome.rows[0];
    EXPECT_EQ(all, "ERRORE: File \"" + Name(file) + "\" Non Trovato");
  }
  EXPECT_FALSE(dir.Exists("NESSUNO.USO"));
}

TEST_F(RunSequenceTest, LongNamePartOpensTheWholeNames) {
  dir.Write("FRASIBEL.TXT", "Il nome tagliato. (No)\r\n");
  dir.Write("FRASIBELLE.TXT", kThree);
  const RunOutcome outcome = Run("FRASIBELLE.TXT", {0});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.rows, kThreeShown[0]);
  EXPECT_TRUE(dir.Exists("FRASIBELLE.USO"));
  EXPECT_TRUE(dir.Exists("FRASIBELLE.USS"));
  EXPECT_FALSE(dir.Exists("FRASIBEL.USO"));
}

TEST_F(RunSequenceTest, FirstRunWritesIndexAndUsageFiles) {
  dir.Write("FRASI.TXT", kThree);
  SetStamp("FRASI.TXT", {2024, 3, 15, 10, 20, 30});
  const RunOutcome outcome = Run("FRASI.TXT", {1});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.rows, kThreeShown[1]);

  // Phrase 2 starts behind "; raccolta di prova", "" and the first saying; phrase 3 behind
  // the two lines and the note of the second.
  const std::size_t second = kThree.find("Tanto");
  const std::size_t third = kThree.find("Volere");
  EXPECT_EQ(dir.Read("FRASI.USS"), PutLe32(0) + PutLe32(static_cast<std::uint32_t>(second)) +
                                       PutLe32(static_cast<std::uint32_t>(third)));
  const std::uint32_t stamp = PackDateTime({2024, 3, 15, 10, 20, 30});
  EXPECT_EQ(dir.Read("FRASI.USO"),
            UsageFileBytes(3, static_cast<std::int32_t>(kThree.size()), stamp, "\x02"));
  EXPECT_EQ(StampOf("FRASI.USO"), stamp);
}

TEST_F(RunSequenceTest, DirectoryLongerThan67CharactersKeepsItsFilesInIt) {
  const std::string sub = std::string(70 - dir.Path().string().size(), 'd');
  std::filesystem::create_directory(dir.Path() / sub);
  const std::string file = sub + "/F.MOT";
  ASSERT_GT(Name(file).size() - 5, 67u);
  ASSERT_LE(Name(file).size(), 79u);
  dir.Write(file, kThree);
  const RunOutcome outcome = Run(file, {0});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.rows, kThreeShown[0]);
  EXPECT_TRUE(dir.Exists(sub + "/F.USO"));
  EXPECT_TRUE(dir.Exists(sub + "/F.USS"));
}

TEST_F(RunSequenceTest, NRunsShowNDifferentSayingsThenANewCycle) {
  constexpr int kCount = 7;
  dir.Write("FRASI.MOT", Sayings(kCount));
  std::set<std::vector<std::string>> shown;
  for (int run = 1; run <= kCount; ++run) {
    const RunOutcome outcome = Run("FRASI.MOT", {static_cast<std::uint32_t>(run * 3)});
    ASSERT_EQ(outcome.rows.size(), 1u);
    EXPECT_TRUE(shown.insert(outcome.rows).second) << "shown twice: " << outcome.rows[0];
    EXPECT_EQ(MarkedPhrases(dir.Read("FRASI.USO")).size(), static_cast<std::size_t>(run));
  }
  EXPECT_EQ(shown.size(), static_cast<std::size_t>(kCount));

  const RunOutcome next = Run("FRASI.MOT", {4});
  EXPECT_EQ(next.rows, std::vector<std::string>{"Detto numero 5. (Autore)"});
  EXPECT_EQ(MarkedPhrases(dir.Read("FRASI.USO")), std::vector<int>{5});
}

TEST_F(RunSequenceTest, ScriptedDrawsReachTheirPhrases) {
  dir.Write("FRASI.TXT", kThree);
  EXPECT_EQ(Run("FRASI.TXT", {2}).rows, kThreeShown[2]);
  // Phrase 3 is marked: a draw of it is thrown back and the next one taken.
  EXPECT_EQ(Run("FRASI.TXT", {2, 0}).rows, kThreeShown[0]);
  EXPECT_EQ(Run("FRASI.TXT", {0, 2, 1}).rows, kThreeShown[1]);
  EXPECT_EQ(MarkedPhrases(dir.Read("FRASI.USO")), (std::vector<int>{1, 2, 3}));
}

TEST_F(RunSequenceTest, TouchingRebuildsTheIndexAndKeepsTheMarks) {
  dir.Write("FRASI.TXT", kThree);
  SetStamp("FRASI.TXT", {2024, 3, 15, 10, 20, 30});
  Run("FRASI.TXT", {0});
  const std::string index = dir.Read("FRASI.USS");
  // An index that no longer fits the file is noticed only through the phrase file's stamp.
  dir.Write("FRASI.USS", std::string(12, '\xFF'));
  SetStamp("FRASI.TXT", {2024, 3, 15, 10, 21, 0});

  const RunOutcome outcome = Run("FRASI.TXT", {2});
  EXPECT_EQ(outcome.rows, kThreeShown[2]);
  EXPECT_EQ(dir.Read("FRASI.USS"), index);
  const std::string usage = dir.Read("FRASI.USO");
  EXPECT_EQ(MarkedPhrases(usage), (std::vector<int>{1, 3}));
  EXPECT_EQ(Le32(usage, 8), PackDateTime({2024, 3, 15, 10, 21, 0}));
}

TEST_F(RunSequenceTest, AnIndexOffItsPhrasesIsRebuiltInTheSameRun) {
  dir.Write("FRASI.TXT", kThree);
  Run("FRASI.TXT", {0});
  const std::string index = dir.Read("FRASI.USS");
  const std::string usage = dir.Read("FRASI.USO");
  // Entries 2 and 3 point at the start of the file, though the stamp matches.
  dir.Write("FRASI.USS", PutLe32(0) + PutLe32(0) + PutLe32(0));
  EXPECT_EQ(Run("FRASI.TXT", {2}).rows, kThreeShown[2]);
  EXPECT_EQ(dir.Read("FRASI.USS"), index);
  EXPECT_EQ(MarkedPhrases(dir.Read("FRASI.USO")), (std::vector<int>{1, 3}));
  EXPECT_EQ(dir.Read("FRASI.USO").substr(0, 12), usage.substr(0, 12));
}

// Only the chosen entry is off its phrase: it is found when the phrase is to be read, the
// table counted again, the mark of that draw taken back and a new draw made.
TEST_F(RunSequenceTest, AnEntryOffItsPhraseIsFoundBeforeItIsShown) {
  dir.Write("FRASI.TXT", kThree);
  Run("FRASI.TXT", {0});
  const std::string index = dir.Read("FRASI.USS");
  dir.Write("FRASI.USS", index.substr(0, 4) + PutLe32(Le32(index, 4) + 3) + index.substr(8));
  EXPECT_EQ(Run("FRASI.TXT", {1, 2}).rows, kThreeShown[2]);
  EXPECT_EQ(dir.Read("FRASI.USS"), index);
  EXPECT_EQ(MarkedPhrases(dir.Read("FRASI.USO")), (std::vector<int>{1, 3}));
}

TEST_F(RunSequenceTest, AnEditedFileIsCountedAgain) {
  dir.Write("FRASI.TXT", kThree);
  Run("FRASI.TXT", {1});
  dir.Write("FRASI.TXT", kThree + CrLfLines({"Quarto detto. (Io)", "Quinto detto. (Tu)"}));
  const RunOutcome outcome = Run("FRASI.TXT", {4});
  EXPECT_EQ(outcome.rows, std::vector<std::string>{"Quinto detto. (Tu)"});
  const std::string usage = dir.Read("FRASI.USO");
  EXPECT_EQ(Le32(usage, 0), 5u);
  EXPECT_EQ(MarkedPhrases(usage), (std::vector<int>{2, 5}));
  EXPECT_EQ(dir.Read("FRASI.USS").size(), 20u);
}

// A file edited while its phrases are counted: the table keeps the date and time from before
// the count, so the next run counts the new text instead of trusting a count and an index
// made of a mixture of both.
TEST_F(RunSequenceTest, FileEditedWhileItIsCountedIsCountedAgainByTheNextRun) {
  dir.Write("FRASI.TXT", kThree);
  SetStamp("FRASI.TXT", {2024, 3, 15, 10, 20, 30});
  platform::PosixFiles posix;
  EditedWhileReadFiles editing(posix, [&] {
    dir.Write("FRASI.TXT", CrLfLines({"Un detto nuovo in testa. (Io)"}) + kThree);
    SetStamp("FRASI.TXT", {2024, 3, 15, 10, 22, 0});
  });
  ASSERT_EQ(Run("FRASI.TXT", {0}, false, &editing).exitCode, 0);
  EXPECT_EQ(Le32(dir.Read("FRASI.USO"), 8), PackDateTime({2024, 3, 15, 10, 20, 30}));

  const RunOutcome next = Run("FRASI.TXT", {1});
  EXPECT_EQ(next.rows, kThreeShown[0]);
  const std::string usage = dir.Read("FRASI.USO");
  EXPECT_EQ(Le32(usage, 0), 4u);
  EXPECT_EQ(Le32(usage, 8), PackDateTime({2024, 3, 15, 10, 22, 0}));
}

TEST_F(RunSequenceTest, ResetForgetsTheMarks) {
  dir.Write("FRASI.TXT", kThree);
  Run("FRASI.TXT", {0});
  Run("FRASI.TXT", {1});
  dir.Write("FRASI.USS", std::string(12, '\0'));
  const RunOutcome outcome = Run("FRASI.TXT", {0}, true);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.rows, kThreeShown[0]);
  EXPECT_EQ(MarkedPhrases(dir.Read("FRASI.USO")), std::vector<int>{1});
  EXPECT_EQ(Le32(dir.Read("FRASI.USS"), 8), kThree.find("Volere"));
}

TEST_F(RunSequenceTest, ResetWithoutFilesIsAFirstRun) {
  dir.Write("FRASI.TXT", kThree);
  const RunOutcome outcome = Run("FRASI.TXT", {2}, true);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.rows, kThreeShown[2]);
  EXPECT_EQ(MarkedPhrases(dir.Read("FRASI.USO")), std::vector<int>{3});
}

std::string Joined(const std::vector<std::string>& rows) {
  std::string all;
  for (const std::string& row : rows)
    all += row;
  return all;
}

// A file of no sayings (empty, notes and empty lines only, or all after its end mark) ends with its
// message and exit code 2; nothing is kept of the run: the usage file is not created, or stays as
// it was.
TEST_F(RunSequenceTest, FileWithoutPhrasesEndsWithItsMessage) {
  const std::string before = UsageFileBytes(3, 10, 0, "\x01");
  for (const std::string& contents : {std::string(), std::string("; solo note\r\n\r\n"),
                                      std::string("\x1A"
                                                  "Dopo la fine. (X)\r\n")}) {
    for (bool earlier : {false, true}) {
      dir.Write("VUOTO.TXT", contents);
      if (earlier)
        dir.Write("VUOTO.USO", before);
      const RunOutcome outcome = Run("VUOTO.TXT");
      EXPECT_EQ(outcome.exitCode, 2);
      EXPECT_EQ(Joined(outcome.rows),
                "ERRORE: Il File \"" + Name("VUOTO.TXT") + "\" Non Contiene Frasi");
      if (earlier) {
        EXPECT_EQ(dir.Read("VUOTO.USO"), before);
      } else {
        EXPECT_FALSE(dir.Exists("VUOTO.USO"));
      }
      std::filesystem::remove(dir.File("VUOTO.USO"));
    }
  }
}

// The name in the message is shown as it is: its "^" and "%" are no markup.
TEST_F(RunSequenceTest, NameInTheMessageIsNoMarkup) {
  dir.Write("A^C14%n.TXT", "");
  const RunOutcome outcome = Run("A^C14%n.TXT");
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(Joined(outcome.rows),
            "ERRORE: Il File \"" + Name("A^C14%n.TXT") + "\" Non Contiene Frasi");
}

TEST_F(RunSequenceTest, CompressedFileCyclesThroughItsSayings) {
  const std::vector<std::string> lines = {"; compresso", "Prima, (Uno)", "Seconda riga",
                                          "^e il suo seguito. (Due)", "Terza! (Tre)"};
  dir.Write("FRASI.CMP", CompressedPhraseFile(lines));
  const std::vector<std::vector<std::string>> expected = {
      {"Prima, (Uno)"}, {"Seconda riga", "e il suo seguito. (Due)"}, {"Terza! (Tre)"}};
  std::set<std::vector<std::string>> shown;
  for (std::uint32_t draw : {2u, 0u, 1u}) {
    const RunOutcome outcome = Run("FRASI.CMP", {draw});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.rows, expected[draw]);
    shown.insert(outcome.rows);
  }
  EXPECT_EQ(shown.size(), 3u);
  EXPECT_EQ(dir.Read("FRASI.USS"), "");
  EXPECT_EQ(MarkedPhrases(dir.Read("FRASI.USO")), (std::vector<int>{1, 2, 3}));
}

TEST_F(RunSequenceTest, MissingCompressedFileReadsAsEmpty) {
  const RunOutcome outcome = Run("NESSUNO.CMP");
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(Joined(outcome.rows),
            "ERRORE: Il File \"" + Name("NESSUNO.CMP") + "\" Non Contiene Frasi");
  EXPECT_FALSE(dir.Exists("NESSUNO.USO"));
}

// Without room for the usage table's bit set the run ends with its message, writing nothing.
TEST_F(RunSequenceTest, TooLittleMemoryForTheUsageTableEndsTheRun) {
  dir.Write("FRASI.TXT", kThree);
  FakeHost host(usage::kUsedBitsSize + 9);
  EXPECT_EQ(app::RunSequence(host.services, Options(Name("FRASI.TXT"))), 2);
  EXPECT_EQ(ScreenRows(host.console),
            std::vector<std::string>{"ERRORE: Memoria Bassa Scarsa (servono 64k)!"});
  EXPECT_FALSE(dir.Exists("FRASI.USO"));
  EXPECT_FALSE(dir.Exists("FRASI.USS"));
}

TEST_F(RunSequenceTest, ProgramMainRunsTheCommandLineAndReturnsCode0) {
  dir.Write("FRASI.TXT", kThree);
  FakeHost host;
  host.random.values = {2};
  const std::string name = Name("frasi.txt");
  const std::vector<std::string_view> params = {name, "/CT14"};
  EXPECT_EQ(app::ProgramMain(host.services, params), 0);
  EXPECT_EQ(ScreenRows(host.console), kThreeShown[2]);
  // A text colour without a background stands on the terminal's own.
  EXPECT_EQ(host.console.At(1, 1).attr, 14 | platform::kDefaultBackground);
  EXPECT_EQ(MarkedPhrases(dir.Read("FRASI.USO")), std::vector<int>{3});
  EXPECT_EQ(host.heap.Used(), 0u);
}

TEST(CompressedPhraseFileTest, MatchesTheKnownBytes) {
  // a and b in method 0, without a line end; then the helper's own line ends.
  const std::string ab = CompressedPhraseFile({"ab"});
  EXPECT_EQ(ab.substr(0, 6), std::string("\x04\x00\x00\x00\xD0\x79", 6));
}

// A run with a valid usage table reaches its phrase through two index reads and reads of a
// page or two, whatever the size of the file, and writes the one byte of the usage file
// that holds its new mark; only a stale table reads the whole file.
TEST_F(RunSequenceTest, ValidTableReadsOnePhraseThroughTheIndex) {
  constexpr int kCount = 20000;
  const std::string text = Sayings(kCount);
  ASSERT_GT(text.size(), 400000u);
  dir.Write("GRANDE.TXT", text);
  SetStamp("GRANDE.TXT", {2024, 1, 1, 12, 0, 0});

  platform::PosixFiles posix;
  {
    CountingFiles first(posix);
    Run("GRANDE.TXT", {123}, false, &first);
    EXPECT_GE(first.counts[".TXT"].bytesRead, text.size()) << "a stale table scans the file";
    // The drawn phrase is reached through the opening that wrote the index.
    EXPECT_EQ(first.counts[".USS"].creates, 1);
    EXPECT_EQ(first.counts[".USS"].opens, 0);
  }
  for (std::uint32_t draw : {0u, 9999u, 19998u}) {
    CountingFiles files(posix);
    const RunOutcome outcome = Run("GRANDE.TXT", {draw}, false, &files);
    EXPECT_EQ(outcome.rows,
              std::vector<std::string>{"Detto numero " + std::to_string(draw + 1) + ". (Autore)"});
    // Four entries are read: the last two, which must rise, the last one's phrase showing
    // that the count and the index fit the file, and the chosen one with the one after it,
    // where its phrase must end. Each is checked by the few bytes around it before its phrase
    // is read. One opening of the index serves the check and the draw.
    const CountingFiles::Counts& index = files.counts[".USS"];
    EXPECT_EQ(index.opens, 1);
    EXPECT_EQ(index.creates, 0);
    EXPECT_EQ(index.bytesRead, 16u);
    // The phrase file is opened once, as the source, whose opening the lock shares; the
    // source starts over through its own handle (a seek to its start, twice) and is placed
    // three times: at the last phrase, and at the chosen one for its proof and again for the
    // display, which reads the same bytes.
    const CountingFiles::Counts& phrases = files.counts[".TXT"];
    EXPECT_EQ(phrases.opens, 1);
    EXPECT_LE(phrases.seeks, 7);
    EXPECT_LE(phrases.reads, 6);  // the last phrase's read finds the end of the file
    EXPECT_LE(phrases.bytesRead, 3 * 4096u + 8u);
    EXPECT_EQ(files.counts[".USO"].bytesWritten, 1u);
  }

  SetStamp("GRANDE.TXT", {2024, 1, 1, 12, 0, 10});
  CountingFiles touched(posix);
  Run("GRANDE.TXT", {5}, false, &touched);
  EXPECT_GE(touched.counts[".TXT"].bytesRead, text.size());
  EXPECT_EQ(touched.counts[".USS"].creates, 1);
}

// A file named alone is opened once a run, as the source whose opening the lock shares, from
// its fitting to its save: on the runs of a cycle and on the run that begins the next one,
// with -s as without.
TEST_F(RunSequenceTest, AFileNamedAloneIsOpenedOnceEvenWhenItsCycleEnds) {
  dir.Write("FRASI.TXT", kThree);
  platform::PosixFiles posix;
  for (const cmdline::LengthKind kind : {cmdline::LengthKind::Any, cmdline::LengthKind::Short}) {
    SCOPED_TRACE(kind == cmdline::LengthKind::Any ? "any" : "short");
    for (int run = 1; run <= 5; ++run) {
      CountingFiles files(posix);
      FakeHost host;
      host.random.values = {static_cast<std::uint32_t>(run)};
      platform::Services services{host.console, host.keyboard, host.speaker, host.clock,   files,
                                  host.heap,    host.process,  host.random,  host.messages};
      cmdline::Options options = Options(Name("FRASI.TXT"));
      options.lengthKind = kind;
      options.lengthLimit = 1000;
      ASSERT_EQ(app::RunSequence(services, options), 0) << "run " << run;
      ASSERT_FALSE(ScreenRows(host.console).empty()) << "run " << run;
      EXPECT_EQ(files.counts[".TXT"].opens, 1) << "run " << run;
      EXPECT_EQ(host.heap.Used(), 0u);
    }
  }
}

// Usage and index files of any bytes never take the run outside its buffers; at worst the
// table is rebuilt or an empty saying is shown.
TEST_F(RunSequenceTest, UsageAndIndexFilesOfAnyBytes) {
  dir.Write("FRASI.TXT", kThree);
  SetStamp("FRASI.TXT", {2024, 2, 2, 2, 2, 2});
  const std::uint32_t stamp = PackDateTime({2024, 2, 2, 2, 2, 2});
  std::mt19937 random(2024);
  auto bytes = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
      s += static_cast<char>(random() & 0xFF);
    return s;
  };
  const std::int32_t counts[] = {-1,    -70000, 1,      3,      4,         1000,
                                 65535, 65536,  524280, 524281, 0x7FFFFFFF};
  for (int round = 0; round < 120; ++round) {
    std::string usage;
    if (round % 3 == 0) {
      usage = bytes(random() % 40);
    } else {
      // A header that matches the phrase file, so the index is trusted.
      const std::int32_t count = counts[random() % std::size(counts)];
      usage = PutLe32(static_cast<std::uint32_t>(count)) +
              PutLe32(static_cast<std::uint32_t>(kThree.size())) + PutLe32(stamp) +
              PutLe32(static_cast<std::uint32_t>(random())) + bytes(random() % 300);
    }
    dir.Write("FRASI.USO", usage);
    dir.Write("FRASI.USS", bytes(random() % 24));
    const RunOutcome outcome = Run("FRASI.TXT");
    ASSERT_EQ(outcome.exitCode, 0) << "round " << round;
    ASSERT_LE(outcome.rows.size(), 3u) << "round " << round;
  }
}

}  // namespace
}  // namespace mottario::testing

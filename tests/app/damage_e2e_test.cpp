// The binary run over damaged states of a collection: index files missing or broken, counts
// that do not fit, an edit that keeps size and date, a full disk, a file past the limits.
// Every run must show a whole saying of the file, and the state must be sound afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/phrase_files.h"
#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"
#include "platform_testing/unprivileged.h"

namespace mottario::testing {
namespace {

using Saying = std::vector<std::string>;

// A saying starts its line; a continuation line begins with "^".
std::string PhraseText(const std::vector<Saying>& sayings) {
  std::string text;
  for (std::size_t i = 0; i < sayings.size(); ++i) {
    if (i == 3)
      text += "; una nota\r\n\r\n";
    for (std::size_t line = 0; line < sayings[i].size(); ++line)
      text += (line == 0 ? "" : "^") + sayings[i][line] + "\r\n";
  }
  return text;
}

// Offsets of the start lines of a file of CR LF lines: the index a sound state holds.
std::string ExpectedIndex(const std::string& text) {
  std::string index;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    const char first = text[at];
    if (end != at && first != ';' && first != '^')
      index += PutLe32(static_cast<std::uint32_t>(at));
    at = end == std::string::npos ? text.size() : end + 2;
  }
  return index;
}

const std::vector<Saying> kSayings = {
    {"Chi dorme non piglia pesci. (Proverbio)"},
    {"Tanto va la gatta al lardo", "che ci lascia lo zampino. (Proverbio)"},
    {"Chi trova un amico trova un tesoro. (Proverbio)"},
    {"Chi va piano va sano e va lontano. (Proverbio)"},
    {"L'abito non fa il monaco. (Proverbio)"},
    {"Volere e' potere. (Proverbio)"}};

// The same file with the first saying one byte shorter and the last one byte longer: the same
// size, every start line but the first one byte earlier.
const std::vector<Saying> kEditedSayings = {
    {"Chi dorme non piglia pesci (Proverbio)"},
    {"Tanto va la gatta al lardo", "che ci lascia lo zampino. (Proverbio)"},
    {"Chi trova un amico trova un tesoro. (Proverbio)"},
    {"Chi va piano va sano e va lontano. (Proverbio)"},
    {"L'abito non fa il monaco. (Proverbio)"},
    {"Volere, e' potere. (Proverbio)"}};

constexpr const char* kPhraseFile = "FRASI.TXT";

class Collection {
 public:
  explicit Collection(std::filesystem::path folder = {}) : folder_(std::move(folder)) {
    if (folder_.empty())
      folder_ = dir_.Path();
  }

  std::string File(std::string_view name) const { return (folder_ / name).string(); }
  std::string StateHome() const { return (dir_.Path() / "state").string(); }
  // The usage file and the index the runs keep: beside the phrase file, or in the state
  // folder once the usage file beside it may not be written (a link, another's file); the
  // index alone there once the index beside it cannot be written (a folder, a read-only
  // file), while the usage file beside keeps its marks.
  void StateMoves() { usageMoved_ = indexMoved_ = true; }
  void IndexMoves() { indexMoved_ = true; }
  std::string UsageFile() const { return StateFile(".uso", "FRASI.USO", usageMoved_); }
  std::string IndexFile() const { return StateFile(".uss", "FRASI.USS", indexMoved_); }
  void Write(std::string_view name, std::string_view bytes) const { WriteBytes(File(name), bytes); }
  std::string Read(std::string_view name) const { return ReadBytes(File(name)); }

  void UseSayings(const std::vector<Saying>& sayings) {
    sayings_ = sayings;
    Write(kPhraseFile, PhraseText(sayings));
  }
  const std::vector<Saying>& Sayings() const { return sayings_; }

  // The words that start every later run, followed by the program and its arguments.
  void RunThrough(std::vector<std::string> words) { through_ = std::move(words); }

  RunResult Run(std::vector<std::string> args = {kPhraseFile}, std::string input = {},
                int exitCode = 0) const {
    RunRequest request;
    request.program = MottarioBinary();
    if (!through_.empty()) {
      args.insert(args.begin(), request.program);
      args.insert(args.begin(), through_.begin() + 1, through_.end());
      request.program = through_.front();
    }
    request.args = std::move(args);
    request.workingDir = folder_.string();
    request.env["XDG_STATE_HOME"] = StateHome();
    if (!input.empty())
      request.input = std::move(input);
    request.timeoutSeconds = 120;
    RunResult result = RunProgram(request);
    ExpectEndedWithMessageOnlyOnError(result);
    EXPECT_EQ(result.exitCode, exitCode) << result.err;
    return result;
  }

  // The number (from 1) of the saying a run showed, 0 when it showed none of them whole.
  int Shown(const RunResult& result) const {
    for (std::size_t i = 0; i < sayings_.size(); ++i) {
      std::string out;
      for (const std::string& line : sayings_[i])
        out += line + "\n";
      if (result.out == out)
        return static_cast<int>(i) + 1;
    }
    return 0;
  }

  // A run that shows a whole saying of the file; its number.
  int RunShowingASaying() const {
    const RunResult result = Run();
    const int shown = Shown(result);
    EXPECT_GE(shown, 1) << "not a whole saying: \"" << result.out << "\"";
    return shown;
  }

  std::string StateFile(std::string_view extension, std::string_view beside, bool moved) const {
    if (!moved)
      return File(beside);
    std::string name;
    for (const char c : File(kPhraseFile)) {
      if (c == '/')
        name += '%';
      else if (c == '%' || c == '=')
        name += std::string("=") + c;
      else
        name += c;
    }
    return StateHome() + "/mottario/" + name + std::string(extension);
  }

  std::uint32_t PhraseStamp() const {
    platform::PosixFiles files;
    const auto handle = files.Open(File(kPhraseFile), platform::OpenMode::Read);
    const auto stamp = files.GetStamp(handle);
    files.Close(handle);
    return stamp.value_or(0);
  }

  // The usage file holds the real count, the phrase file's size and date, and the index the
  // offset of every saying.
  void ExpectSound() const {
    const std::string text = Read(kPhraseFile);
    const std::string usage = ReadBytes(UsageFile());
    ASSERT_GE(usage.size(), 16u);
    EXPECT_EQ(Le32(usage, 0), sayings_.size());
    EXPECT_EQ(Le32(usage, 4), text.size());
    EXPECT_EQ(Le32(usage, 8), PhraseStamp());
    EXPECT_EQ(ReadBytes(IndexFile()), ExpectedIndex(text));
  }

  // The index could not be written: the real count is kept without size and date, so that the
  // next run counts again.
  void ExpectCountedAgainNextRun() const {
    const std::string usage = Read("FRASI.USO");
    ASSERT_GE(usage.size(), 16u);
    EXPECT_EQ(Le32(usage, 0), sayings_.size());
    EXPECT_EQ(Le32(usage, 4), 0u);
    EXPECT_EQ(Le32(usage, 8), 0u);
  }

 private:
  TempDir dir_;
  std::filesystem::path folder_;
  std::vector<Saying> sayings_;
  std::vector<std::string> through_;
  bool usageMoved_ = false;
  bool indexMoved_ = false;
};

// The usage file with another count and the bits it held.
void SetUsageCount(Collection& c, std::uint32_t count) {
  std::string usage = c.Read("FRASI.USO");
  const std::string bits = usage.substr(16) + std::string(2, '\0');
  const std::size_t bytes = count > 16 ? 2 : (count + 7) / 8;
  c.Write("FRASI.USO", PutLe32(count) + usage.substr(4, 8) +
                           PutLe32(static_cast<std::uint32_t>(bytes)) + bits.substr(0, bytes));
}

std::string RandomBytes(std::size_t n) {
  std::mt19937 random(14);
  std::string bytes;
  for (std::size_t i = 0; i < n; ++i)
    bytes += static_cast<char>(random() & 0xFF);
  return bytes;
}

// What the damage sends to the state folder: nothing; the index alone, which cannot be
// written beside the phrase file (a folder, a read-only file) while the usage file there goes
// on with its cycle; or both, where the usage file beside may not be written (a link, another
// user's file), a new cycle there.
enum class Moves { Nothing, Index, Both };

struct DamageCase {
  const char* name;
  std::function<void(Collection&)> damage;  // after a first run on a sound state
  Moves moves = Moves::Nothing;
  // What else must hold after the runs.
  std::function<void(const Collection&)> afterwards = nullptr;
  // The sayings (from 1) that the damage changes into new ones: a mark of theirs is forgotten,
  // as marks follow the sayings and not their numbers.
  std::set<int> madeNew = {};
};

// The bytes a damage case leaves in a file that must never be written.
const std::string kOtherFile = "parole di un altro file\n";

const DamageCase kDamageCases[] = {
    {"IndexMissing", [](Collection& c) { std::filesystem::remove(c.File("FRASI.USS")); }},
    {"IndexEmpty", [](Collection& c) { c.Write("FRASI.USS", ""); }},
    {"IndexShort", [](Collection& c) { c.Write("FRASI.USS", c.Read("FRASI.USS").substr(0, 10)); }},
    {"IndexOfRandomBytes", [](Collection& c) { c.Write("FRASI.USS", RandomBytes(24)); }},
    {"IndexReadOnly", [](Collection& c) { ASSERT_EQ(chmod(c.File("FRASI.USS").c_str(), 0444), 0); },
     Moves::Index},
    {"IndexReadOnlyOfRandomBytes",
     [](Collection& c) {
       c.Write("FRASI.USS", RandomBytes(24));
       ASSERT_EQ(chmod(c.File("FRASI.USS").c_str(), 0444), 0);
     },
     Moves::Index, [](const Collection& c) { EXPECT_EQ(c.Read("FRASI.USS"), RandomBytes(24)); }},
    {"IndexAFolder",
     [](Collection& c) {
       std::filesystem::remove(c.File("FRASI.USS"));
       std::filesystem::create_directory(c.File("FRASI.USS"));
     },
     Moves::Index},
    {"IndexPointingMidLine",
     [](Collection& c) {
       const std::string index = c.Read("FRASI.USS");
       std::string moved = index.substr(0, 4);
       for (std::size_t at = 4; at < index.size(); at += 4)
         moved += PutLe32(Le32(index, at) + 2);
       c.Write("FRASI.USS", moved);
     }},
    {"CountTooLow", [](Collection& c) { SetUsageCount(c, 5); }},
    {"CountTooLowWithItsIndexCut",
     [](Collection& c) {
       SetUsageCount(c, 3);
       c.Write("FRASI.USS", c.Read("FRASI.USS").substr(0, 12));
     }},
    {"CountTooHigh", [](Collection& c) { SetUsageCount(c, 9); }},
    {"CountTooHighWithItsIndexLengthened",
     [](Collection& c) {
       SetUsageCount(c, 9);
       const std::string index = c.Read("FRASI.USS");
       c.Write("FRASI.USS",
               index + index.substr(20, 4) + index.substr(20, 4) + index.substr(20, 4));
     }},
    {"CountFarTooHigh", [](Collection& c) { SetUsageCount(c, 0x7FFFFFFF); }},
    {"SameSizeEditKeepingTheDate",
     [](Collection& c) {
       struct stat before {};
       ASSERT_EQ(stat(c.File(kPhraseFile).c_str(), &before), 0);
       c.UseSayings(kEditedSayings);
       ASSERT_EQ(c.Read(kPhraseFile).size(), static_cast<std::size_t>(before.st_size));
       // As cp -p leaves it: the date and time to the nanosecond.
       const timespec times[2] = {before.st_atim, before.st_mtim};
       ASSERT_EQ(utimensat(AT_FDCWD, c.File(kPhraseFile).c_str(), times, 0), 0);
     },
     Moves::Nothing,
     nullptr,
     {1, 6}},
    // A link planted under the usage file's name: it is never written through, and the state
    // goes to the state folder.
    {"UsageFileALinkToAnotherFile",
     [](Collection& c) {
       c.Write("ALTRO.TXT", kOtherFile);
       std::filesystem::remove(c.File("FRASI.USO"));
       std::filesystem::create_symlink(c.File("ALTRO.TXT"), c.File("FRASI.USO"));
     },
     Moves::Both, [](const Collection& c) { EXPECT_EQ(c.Read("ALTRO.TXT"), kOtherFile); }},
    // A usage file that is also another file under another name (a hard link): never written,
    // the state in the state folder.
    {"UsageFileHardLinkedToAnotherFile",
     [](Collection& c) {
       c.Write("ALTRO.TXT", kOtherFile);
       std::filesystem::remove(c.File("FRASI.USO"));
       std::filesystem::create_hard_link(c.File("ALTRO.TXT"), c.File("FRASI.USO"));
     },
     Moves::Both,
     [](const Collection& c) {
       EXPECT_EQ(c.Read("ALTRO.TXT"), kOtherFile);
       EXPECT_EQ(std::filesystem::hard_link_count(c.File("ALTRO.TXT")), 2u);
     }},
    // A usage file of another user: neither read nor written, the state in the state folder.
    // Where the tests run as root, the file is given to the unprivileged account. Where they
    // run as a user who may give a file to no one, the program runs in a user namespace of its
    // own, as its root, with a file of the real root's (/etc/passwd, on every system) mounted
    // over the usage file: no account of that namespace owns it, so it is another user's there.
    {"UsageFileOfAnotherUser",
     [](Collection& c) {
       c.Write("FRASI.USO", kOtherFile);
       if (geteuid() == 0) {
         const std::optional<Account> account = UnprivilegedAccount();
         ASSERT_TRUE(account);
         ASSERT_EQ(chown(c.File("FRASI.USO").c_str(), account->uid, account->gid), 0)
             << std::strerror(errno);
       } else {
         c.RunThrough({"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "--", "/bin/sh",
                       "-c", "mount --bind /etc/passwd \"$0\" && exec \"$@\"",
                       c.File("FRASI.USO")});
       }
     },
     Moves::Both, [](const Collection& c) { EXPECT_EQ(c.Read("FRASI.USO"), kOtherFile); }},
};

void PrintTo(const DamageCase& c, std::ostream* out) {
  *out << c.name;
}

class DamagedState : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedState, EveryRunShowsASayingAndTheStateHeals) {
  const DamageCase& c = GetParam();
  Collection collection;
  collection.UseSayings(kSayings);
  std::set<int> shown{collection.RunShowingASaying()};
  c.damage(collection);
  if (::testing::Test::HasFatalFailure())
    return;
  if (c.moves == Moves::Index)
    collection.IndexMoves();
  if (c.moves == Moves::Both) {
    collection.StateMoves();
    shown.clear();
  }
  for (const int n : c.madeNew)
    shown.erase(n);
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    const int n = collection.RunShowingASaying();
    EXPECT_TRUE(shown.insert(n).second) << "saying " << n << " shown twice in a cycle";
    collection.ExpectSound();
  }
  EXPECT_EQ(MarkedPhrases(ReadBytes(collection.UsageFile())),
            std::vector<int>(shown.begin(), shown.end()));
  if (c.afterwards)
    c.afterwards(collection);
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedState, ::testing::ValuesIn(kDamageCases),
                         [](const auto& named) { return std::string(named.param.name); });

// A file of notes and empty lines has no saying to show: every run says so, and leaves no
// file behind, neither beside it nor in the state folder.
TEST(DamagedStates, NotesOnlyFileSaysSoAndKeepsNoState) {
  Collection collection;
  collection.Write(kPhraseFile, "; solo note\r\n\r\n;altre\r\n");
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    const RunResult refused = collection.Run({kPhraseFile}, {}, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "ERRORE: Il File \"FRASI.TXT\" Non Contiene Frasi\n");
    EXPECT_FALSE(std::filesystem::exists(collection.File("FRASI.USO")));
    EXPECT_FALSE(std::filesystem::exists(collection.File("FRASI.USS")));
    EXPECT_FALSE(std::filesystem::exists(collection.StateHome()));
  }
}

// A small file system the test mounts and fills: the index cannot be written.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    mountPoint = std::filesystem::path(temp.Path()) / "disk";
    std::filesystem::create_directory(mountPoint);
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
      GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                   << "): the full-disk case is not run";
    mounted = true;
  }
  void TearDown() override {
    if (mounted)
      umount2(mountPoint.c_str(), MNT_DETACH);
  }

  // Fills the file system up to its last byte.
  void Fill() {
    const int fd = open((mountPoint / "FILLER").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    for (std::size_t size = block.size(); size > 0; size /= 2) {
      while (write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
      }
    }
    close(fd);
  }

  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(mountPoint))
      names.insert(entry.path().filename().string());
    return names;
  }

  TempDir temp;
  std::filesystem::path mountPoint;
  bool mounted = false;
};

TEST_F(FullDisk, NothingIsLostAndTheNextRunWithSpaceCountsAgain) {
  Collection collection(mountPoint);
  std::vector<Saying> sayings;
  for (int i = 1; i <= 1200; ++i)
    sayings.push_back({"Detto numero " + std::to_string(i) + ". (Autore)"});
  collection.UseSayings(sayings);
  std::set<int> shown{collection.RunShowingASaying()};
  collection.ExpectSound();
  const std::string oldIndex = collection.Read("FRASI.USS");

  // An edit of the same size with a new date, made on the full disk: its index (4,800 bytes)
  // cannot be written.
  sayings.front() = {"Detto numero 1 (Autore)"};
  sayings.back() = {"Detto numero 1200.. (Autore)"};
  Fill();
  collection.UseSayings(sayings);
  struct stat info {};
  ASSERT_EQ(stat(collection.File(kPhraseFile).c_str(), &info), 0);
  const timespec later[2] = {info.st_atim, {info.st_mtim.tv_sec + 10, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, collection.File(kPhraseFile).c_str(), later, 0), 0);
  const std::string text = collection.Read(kPhraseFile);

  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    const int n = collection.RunShowingASaying();
    EXPECT_TRUE(shown.insert(n).second) << n;
    EXPECT_EQ(collection.Read(kPhraseFile), text);
    EXPECT_EQ(collection.Read("FRASI.USS"), oldIndex);
    collection.ExpectCountedAgainNextRun();
    // No half-written file is left behind.
    EXPECT_EQ(Entries(), (std::set<std::string>{"FILLER", kPhraseFile, "FRASI.USO", "FRASI.USS"}));
  }
  EXPECT_EQ(MarkedPhrases(collection.Read("FRASI.USO")),
            std::vector<int>(shown.begin(), shown.end()));

  std::filesystem::remove(mountPoint / "FILLER");
  const int n = collection.RunShowingASaying();
  EXPECT_TRUE(shown.insert(n).second) << n;
  collection.ExpectSound();
  EXPECT_EQ(MarkedPhrases(collection.Read("FRASI.USO")),
            std::vector<int>(shown.begin(), shown.end()));
}

// A phrase file past 2 GiB, sparse: a saying at its start, a note running through the hole,
// a saying past 2 GiB, which no run can reach through a 32-bit entry and none draws.
TEST(PastTheLimits, SayingsPastTwoGibAreLeftOutAndTheReportSaysSo) {
  Collection collection;
  const std::string name = collection.File("GRANDE.TXT");
  WriteBytes(name, "Chi va piano va sano. (Proverbio)\r\n; un buco\x01");
  std::filesystem::resize_file(name, (std::uintmax_t{1} << 31) + 100);
  {
    const int fd = open(name.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    const std::string tail = "\r\nOltre il limite. (Nessuno)\r\n";
    ASSERT_EQ(write(fd, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
    close(fd);
  }
  struct stat info {};
  ASSERT_EQ(stat(name.c_str(), &info), 0);
  if (info.st_blocks * 512 > (1 << 20))
    GTEST_SKIP() << "the temporary folder's file system keeps no sparse files";

  for (int run = 0; run < 2; ++run)
    EXPECT_EQ(collection.Run({"GRANDE.TXT"}).out, "Chi va piano va sano. (Proverbio)\n");
  EXPECT_EQ(Le32(collection.Read("GRANDE.USO"), 0), 1u);
  EXPECT_EQ(collection.Read("GRANDE.USS"), PutLe32(0));

  const std::string report = collection.Run({"GRANDE.TXT", "/T"}, "\x1B").out;
  EXPECT_NE(report.find(" Struttura: 1 Frase "), std::string::npos) << report;
  EXPECT_NE(report.find("    Limite: 1 Frase Oltre il Limite, non Letta\n"), std::string::npos)
      << report;
  std::filesystem::remove(name);
}

}  // namespace
}  // namespace mottario::testing

// The summary of a collection: its bytes read back as written, anything else refused, its
// place by the entries named, and a run over a folder that opens only the file it draws from
// once the summary vouches for the others.
#include "app/collection_summary.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/run_sequence.h"
#include "cmdline/command_line.h"
#include "platform_testing/fake_host.h"
#include "platform_testing/forwarding_files.h"

namespace mottario::testing {
namespace {

namespace fs = std::filesystem;
using app::CollectionSummary;
using app::DecodeSummary;
using app::EncodeSummary;
using app::SummaryMember;

CollectionSummary ThreeMembers() {
  CollectionSummary summary;
  summary.key = "D/home/x/biscotti\n";
  SummaryMember cookie{"/home/x/biscotti/uno",
                       "/home/x/biscotti/uno.uso",
                       "/home/x/biscotti/uno.uss",
                       app::PhraseFileKind::Cookie,
                       {{1, 2, 300, 4, 5}, platform::FileVersion{1, 7, 24, 8, 9}, 12, 3}};
  SummaryMember text{"/home/x/biscotti/FRASI.MOT",
                     "/s/%home%x%biscotti%FRASI.MOT.uso",
                     "/s/%home%x%biscotti%FRASI.MOT.uss",
                     app::PhraseFileKind::Text,
                     {{1, 3, 70000, 10, 11}, std::nullopt, 40, 40}};
  SummaryMember other;  // a file of the folder that is no phrase file
  other.path = "/home/x/biscotti/leggimi";
  other.state.phraseVersion = {1, 4, 99, 12, 13};
  other.phraseFile = false;
  summary.members = {other, cookie, text};
  return summary;
}

void ExpectSame(const CollectionSummary& a, const CollectionSummary& b) {
  EXPECT_EQ(a.key, b.key);
  ASSERT_EQ(a.members.size(), b.members.size());
  for (std::size_t i = 0; i < a.members.size(); ++i) {
    const SummaryMember& x = a.members[i];
    const SummaryMember& y = b.members[i];
    EXPECT_EQ(x.path, y.path);
    EXPECT_EQ(x.usage, y.usage);
    EXPECT_EQ(x.index, y.index);
    EXPECT_EQ(x.kind, y.kind);
    EXPECT_EQ(x.phraseFile, y.phraseFile);
    EXPECT_EQ(x.state.phraseVersion, y.state.phraseVersion);
    EXPECT_EQ(x.state.usageVersion, y.state.usageVersion);
    EXPECT_EQ(x.state.count, y.state.count);
    EXPECT_EQ(x.state.unshown, y.state.unshown);
  }
}

TEST(CollectionSummary, ReadBackAsWritten) {
  const CollectionSummary summary = ThreeMembers();
  const std::optional<CollectionSummary> read = DecodeSummary(EncodeSummary(summary), summary.key);
  ASSERT_TRUE(read);
  ExpectSame(*read, summary);
  CollectionSummary empty;
  empty.key = "F/a\nF/b\n";
  const std::optional<CollectionSummary> none = DecodeSummary(EncodeSummary(empty), empty.key);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->members.empty());
}

// A summary cut short anywhere, or with any one byte changed, is refused whole.
TEST(CollectionSummary, CutOrChangedBytesAreRefused) {
  const CollectionSummary summary = ThreeMembers();
  const std::vector<std::uint8_t> bytes = EncodeSummary(summary);
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    EXPECT_FALSE(DecodeSummary(std::span(bytes).first(length), summary.key)) << length;
  }
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::vector<std::uint8_t> changed = bytes;
    changed[at] ^= 0x40;
    EXPECT_FALSE(DecodeSummary(changed, summary.key)) << at;
  }
  std::vector<std::uint8_t> longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(DecodeSummary(longer, summary.key));
}

// Whole and with a right check sum, a summary is still refused when it is another
// collection's, or when a member's fields are out of their bounds.
TEST(CollectionSummary, ForeignOrOutOfBoundsSummariesAreRefused) {
  const CollectionSummary summary = ThreeMembers();
  EXPECT_FALSE(DecodeSummary(EncodeSummary(summary), "D/home/x/altri\n"));
  EXPECT_FALSE(DecodeSummary(EncodeSummary(summary), ""));
  struct Damage {
    const char* name;
    void (*apply)(SummaryMember&);
  };
  const Damage damages[] = {
      {"more unshown than sayings", [](SummaryMember& m) { m.state.unshown = m.state.count + 1; }},
      {"unshown below 0", [](SummaryMember& m) { m.state.unshown = -1; }},
      {"count below 0", [](SummaryMember& m) { m.state.count = -5; }},
      {"no kind of ours", [](SummaryMember& m) { m.kind = static_cast<app::PhraseFileKind>(7); }},
      {"no path", [](SummaryMember& m) { m.path.clear(); }},
      {"no usage file", [](SummaryMember& m) { m.usage.clear(); }},
      {"a name past the longest path", [](SummaryMember& m) { m.index.assign(5000, 'x'); }},
  };
  for (const Damage& damage : damages) {
    CollectionSummary damaged = ThreeMembers();
    damage.apply(damaged.members.back());
    EXPECT_FALSE(DecodeSummary(EncodeSummary(damaged), damaged.key)) << damage.name;
  }
}

cmdline::NamedEntry Entry(const std::string& name, bool folder) {
  return {name, name, 0, false, folder};
}

// The same entries give the same place wherever the run is made from, entries named by
// relative paths from the same folder too; another entry, order or kind, or relative entries
// from elsewhere, another place. Nothing is placed without a state home.
TEST(CollectionSummary, PlacedByTheEntriesNamed) {
  const std::vector<cmdline::NamedEntry> folder{Entry("/data/biscotti", true)};
  const auto place = app::PlaceSummary("/home/x/.local/state", "/", folder);
  ASSERT_TRUE(place);
  EXPECT_EQ(place->fileName.rfind("/home/x/.local/state/mottario/@", 0), 0u) << place->fileName;
  EXPECT_TRUE(place->fileName.ends_with(".usc"));
  EXPECT_EQ(app::PlaceSummary("/home/x/.local/state", "/elsewhere", folder)->fileName,
            place->fileName);
  const std::vector<cmdline::NamedEntry> relative{Entry("biscotti", true)};
  const auto fromData = app::PlaceSummary("/home/x/.local/state", "/data", relative);
  ASSERT_TRUE(fromData);
  EXPECT_EQ(app::PlaceSummary("/home/x/.local/state", "/data/", relative)->fileName,
            fromData->fileName);
  EXPECT_NE(app::PlaceSummary("/home/x/.local/state", "/elsewhere", relative)->fileName,
            fromData->fileName);
  const std::vector<std::vector<cmdline::NamedEntry>> others = {
      {Entry("/data/biscotti", false)},
      {Entry("/data/altri", true)},
      {Entry("/data/biscotti", true), Entry("/data/altri", true)},
      {Entry("/data/altri", true), Entry("/data/biscotti", true)},
  };
  std::map<std::string, std::size_t> names{{place->fileName, 0}, {fromData->fileName, 0}};
  for (std::size_t i = 0; i < others.size(); ++i) {
    const auto other = app::PlaceSummary("/home/x/.local/state", "/", others[i]);
    ASSERT_TRUE(other);
    EXPECT_TRUE(names.emplace(other->fileName, i + 1).second) << i;
  }
  EXPECT_NE(place->fileName, fromData->fileName);
  EXPECT_FALSE(app::PlaceSummary("", "/", folder));
  EXPECT_FALSE(app::PlaceSummary("/home/x/.local/state", "", relative));
}

// File services that count the openings of each name and make directories as the host does.
class OpeningsCounted : public ForwardingFiles {
 public:
  using ForwardingFiles::ForwardingFiles;
  Handle Open(std::string_view name, platform::OpenMode mode) override {
    ++openings[std::string(name)];
    return ForwardingFiles::Open(name, mode);
  }
  bool CreateDirectories(std::string_view name) override {
    return Mirror(inner_.CreateDirectories(name));
  }
  std::map<std::string, int> openings;
};

class SummaryRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.Path() / "biscotti");
    dir.Write("biscotti/uno", "Uno\n%\n");
    dir.Write("biscotti/due", "Due uno\n%\nDue due\n%\n");
    dir.Write("biscotti/tre", "Tre uno\n%\nTre due\n%\nTre tre\n%\n");
  }

  // One run over the folder; the names it opened, and the row it showed.
  std::map<std::string, int> Run(std::deque<std::uint32_t> draws, std::string& shown) {
    FakeHost host(1u << 24, 50);
    host.process.environment["XDG_STATE_HOME"] = dir.File("state");
    host.random.values = std::move(draws);
    OpeningsCounted files(host.files);
    platform::Services services{host.console, host.keyboard, host.speaker, host.clock,   files,
                                host.heap,    host.process,  host.random,  host.messages};
    cmdline::Options options;
    options.entries = {{"biscotti", dir.File("biscotti"), 0, false, true}};
    options.typedName = "biscotti";
    options.fileName = dir.File("biscotti");
    EXPECT_EQ(app::RunSequence(services, options), 0);
    const std::vector<std::string> rows = ScreenRows(host.console);
    shown = rows.empty() ? std::string() : rows.front();
    EXPECT_EQ(host.heap.Used(), 0u);
    return files.openings;
  }

  int OpeningsOf(const std::map<std::string, int>& openings, const std::string& file) const {
    const auto it = openings.find(dir.File(file));
    return it == openings.end() ? 0 : it->second;
  }

  TempDir dir;
};

// The first run looks at every file; the next opens only the one it draws from (by its unshown
// sayings, as the summary has them, in the folder's order: due 2, tre 3, uno 1, less the one
// shown), neither the phrase nor the usage file of the others. A file added since is looked
// at, and no other.
TEST_F(SummaryRun, WarmRunOpensOnlyTheFileDrawnFrom) {
  std::string shown;
  const auto first = Run({2, 0}, shown);  // the third of six unshown: tre's first
  for (const char* file : {"biscotti/uno", "biscotti/due", "biscotti/tre"})
    EXPECT_GE(OpeningsOf(first, file), 1) << file;
  EXPECT_EQ(shown.substr(0, 3), "Tre");
  // Five unshown now: due's two, tre's two, uno's one; the value 4 falls to uno.
  const auto warm = Run({4, 0}, shown);
  EXPECT_EQ(shown, "Uno");
  EXPECT_GE(OpeningsOf(warm, "biscotti/uno"), 1);
  for (const char* file : {"biscotti/due", "biscotti/tre", "biscotti/due.uso", "biscotti/tre.uso"})
    EXPECT_EQ(OpeningsOf(warm, file), 0) << file;
  dir.Write("biscotti/quattro", "Quattro\n%\n");
  // due 2, quattro 1, tre 2, uno 0: the value 0 falls to due.
  const auto added = Run({0, 0}, shown);
  EXPECT_EQ(shown.substr(0, 3), "Due");
  EXPECT_GE(OpeningsOf(added, "biscotti/quattro"), 1);
  EXPECT_EQ(OpeningsOf(added, "biscotti/tre"), 0);
  EXPECT_EQ(OpeningsOf(added, "biscotti/uno"), 0);
}

}  // namespace
}  // namespace mottario::testing

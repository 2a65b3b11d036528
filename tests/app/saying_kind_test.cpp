// Short and long sayings against the test doubles: the length, the draw of one kind (its
// first draws and its read-through), and a new cycle of one kind that keeps the other's marks.
#include "app/saying_kind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "app/phrase_files.h"
#include "app/run_sequence.h"
#include "cmdline/command_line.h"
#include "platform_testing/fake_host.h"

namespace mottario::testing {
namespace {

using cmdline::LengthKind;

phrases::PhraseBuffer Phrase(const std::vector<std::string>& lines) {
  phrases::PhraseBuffer phrase;
  for (const std::string& line : lines)
    phrase.AddLine().text = line;
  phrases::SplitTextAuthor(phrase);
  return phrase;
}

TEST(SayingLength, CharactersOfTheLinesAndOneForEachLineEnd) {
  EXPECT_EQ(app::SayingLength(Phrase({})), 0);
  EXPECT_EQ(app::SayingLength(Phrase({"abc"})), 4);
  EXPECT_EQ(app::SayingLength(Phrase({"ab", "", "cd (Nome)"})), 3 + 1 + 10);
  EXPECT_EQ(app::SayingLength(Phrase(std::vector<std::string>(23, std::string(80, 'x')))), 23 * 81);
  // Characters, not bytes; a cookie's author counts with the blank before it.
  EXPECT_EQ(app::SayingLength(Phrase({"città (Лев)"})), 12);
  phrases::PhraseBuffer cookie;
  cookie.AddLine().text = "Uno (due)";
  cookie.authorApart = true;
  cookie.author = "(Tre)";
  EXPECT_EQ(app::SayingLength(cookie), 9 + 1 + 5 + 1);
}

TEST(SayingLength, TheLimitItselfIsShort) {
  const phrases::PhraseBuffer ten = Phrase({std::string(9, 'x')});
  EXPECT_TRUE(app::OfKind(ten, {LengthKind::Short, 10}));
  EXPECT_FALSE(app::OfKind(ten, {LengthKind::Long, 10}));
  EXPECT_FALSE(app::OfKind(ten, {LengthKind::Short, 9}));
  EXPECT_TRUE(app::OfKind(ten, {LengthKind::Long, 9}));
  EXPECT_TRUE(app::OfKind(ten, {LengthKind::Any, 1}));
}

// As fortune waits: a second for every whole 20 characters, line ends counted, 6 at least.
TEST(WaitAfterSaying, ASecondForEveryTwentyCharactersSixAtLeast) {
  const struct {
    std::vector<std::string> lines;
    int milliseconds;
  } cases[] = {
      {{"x"}, 6000},
      {{std::string(138, 'x')}, 6000},                         // 139 characters
      {{std::string(139, 'x')}, 7000},                         // 140
      {{std::string(159, 'x')}, 8000},                         // 160
      {{std::string(99, 'x'), std::string(100, 'x')}, 10000},  // 201, over two lines
      // 139 characters in 149 bytes: characters count, as -n counts them.
      {{std::string(127, 'x') + " \u00E8\u00E8\u00E8\u00E8\u00E8\u00E8\u00E8\u00E8\u00E8\u00E8"},
       6000},
      {{std::string(2400, 'x')}, 120000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(app::WaitAfterSaying(Phrase(c.lines)), c.milliseconds) << c.lines.front().size();
}

// Sayings 1 and 3 are short, 2 and 4 long, at a limit of 20 characters.
const std::string kMixed = CrLfLines({"Breve uno (A)", "Una frase assai lunga, la prima (B)",
                                      "Breve due (C)", "Una frase assai lunga, la seconda (D)"});

std::string Marked(const std::vector<int>& marked) {
  char bits = 0;
  for (int n : marked)
    bits = static_cast<char>(bits | (1 << (n - 1)));
  return UsageFileBytes(4, 0, 0, std::string(1, bits));
}

struct Outcome {
  int exitCode = 0;
  std::vector<std::string> rows;
  std::vector<std::uint32_t> bounds;
};

class KindRun : public ::testing::Test {
 protected:
  Outcome Run(LengthKind kind, std::deque<std::uint32_t> draws = {}) {
    FakeHost host(1u << 24, 50);
    host.random.values = std::move(draws);
    cmdline::Options options;
    options.typedName = dir.File("MISTE.MOT");
    options.fileName = options.typedName;
    options.lengthKind = kind;
    options.lengthLimit = 20;
    Outcome outcome;
    outcome.exitCode = app::RunSequence(host.services, options);
    outcome.rows = ScreenRows(host.console);
    outcome.bounds = host.random.bounds;
    EXPECT_EQ(host.heap.Used(), 0u);
    return outcome;
  }
  std::vector<int> Marks() const { return MarkedPhrases(dir.Read("MISTE.USO")); }

  void SetUp() override { dir.Write("MISTE.MOT", kMixed); }

  TempDir dir;
};

// A long saying drawn first is put back unmarked, and the next draw, a short one, is shown.
TEST_F(KindRun, DrawsOfTheOtherKindArePutBack) {
  const Outcome outcome = Run(LengthKind::Short, {1, 2});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.rows, std::vector<std::string>{"Breve due (C)"});
  EXPECT_EQ(Marks(), std::vector<int>{3});
}

// When the first draws all miss the kind, one read-through decides: each saying of the kind
// met takes the place of the one kept with a chance of one in the number met.
TEST_F(KindRun, ReadThroughWhenTheDrawsMiss) {
  std::deque<std::uint32_t> draws(8, 1);  // saying 2, long, every time
  draws.push_back(0);                     // the second short one met replaces the first
  const Outcome outcome = Run(LengthKind::Short, draws);
  EXPECT_EQ(outcome.rows, std::vector<std::string>{"Breve due (C)"});
  EXPECT_EQ(outcome.bounds.back(), 2u) << "the read-through's draw among two met";
  EXPECT_EQ(Marks(), std::vector<int>{3});
}

// Every short saying shown: the short ones begin anew, the long one shown stays marked.
TEST_F(KindRun, NewCycleOfOneKindKeepsTheOtherKindsMarks) {
  struct Case {
    LengthKind kind;
    std::vector<int> marked;
    std::vector<int> kept;              // the other kind's marks
    std::map<std::string, int> ofKind;  // the sayings of the kind, shown as, and their numbers
  };
  const Case cases[] = {
      {LengthKind::Short, {1, 2, 3}, {2}, {{"Breve uno (A)", 1}, {"Breve due (C)", 3}}},
      {LengthKind::Long,
       {1, 2, 3, 4},
       {1, 3},
       {{"Una frase assai lunga, la prima (B)", 2}, {"Una frase assai lunga, la seconda (D)", 4}}},
  };
  for (const Case& c : cases) {
    dir.Write("MISTE.USO", Marked(c.marked));
    const Outcome outcome = Run(c.kind);
    ASSERT_EQ(outcome.rows.size(), 1u);
    const auto shown = c.ofKind.find(outcome.rows.front());
    ASSERT_NE(shown, c.ofKind.end()) << outcome.rows.front();
    std::vector<int> expected = c.kept;
    expected.push_back(shown->second);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Marks(), expected);
  }
}

TEST_F(KindRun, FileWithoutSayingsOfTheKind) {
  dir.Write("MISTE.MOT", CrLfLines({"Breve uno (A)", "Breve due (C)"}));
  const Outcome outcome = Run(LengthKind::Long);
  EXPECT_EQ(outcome.exitCode, 2);
  ASSERT_FALSE(outcome.rows.empty());
  EXPECT_EQ(outcome.rows.front(),
            "ERRORE: Il File \"" + dir.File("MISTE.MOT") + "\" Non Contiene Frasi Lunghe");
}

// -w waits once, after the saying is shown and its mark saved, for the saying drawn; a run
// that shows no saying (the listing, a search) or one without -w does not wait.
TEST(WaitAfterSaying, TheRunWaitsAfterTheSayingOnly) {
  TempDir dir;
  dir.Write("UNA.MOT", CrLfLines({std::string(150, 'x') + " (Autore)"}));
  const auto run = [&](bool wait, bool list, std::vector<int> expected) {
    FakeHost host(1u << 24, 50);
    cmdline::Options options;
    options.typedName = dir.File("UNA.MOT");
    options.fileName = options.typedName;
    options.entries = {{options.typedName, options.fileName}};
    options.waitAfter = wait;
    options.listFiles = list;
    EXPECT_EQ(app::RunSequence(host.services, options), 0);
    EXPECT_EQ(host.clock.waits, expected) << wait << list;
    EXPECT_TRUE(host.speaker.events.empty());
    if (!list) {
      ASSERT_FALSE(ScreenRows(host.console).empty());
      EXPECT_EQ(MarkedPhrases(dir.Read("UNA.USO")), std::vector<int>{1});
    }
  };
  run(true, false, {8000});  // 150 + 1 + 8 + 1 characters
  run(false, false, {});
  run(true, true, {});
}

}  // namespace
}  // namespace mottario::testing

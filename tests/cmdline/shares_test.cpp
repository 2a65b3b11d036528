/*
 * Feeds lists of command-line words to ReadShares and checks how percentages are tied to names. A
 * ShareCase holds the words and either the names expected or the problem with the word blamed for
 * it, and the parameterized test compares one side or the other. A last test checks the total
 * reported when the shares pass a hundred.
 */
#include "cmdline/shares.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace mottario::cmdline {

// Found by the test macros through the type's namespace.
bool operator==(const SharedName& a, const SharedName& b) {
  // A 20% that was written and a 20% that came from the split are different results, so the flag
  // counts too.
  return a.name == b.name && a.percent == b.percent && a.shareGiven == b.shareGiven;
}

// GoogleTest calls this for failure messages: "a 40% given" for a written share, "b 20%" for a
// computed one.
void PrintTo(const SharedName& n, std::ostream* out) {
  *out << n.name << " " << n.percent << (n.shareGiven ? "% given" : "%");
}

namespace {

struct ShareCase {
  const char* name;
  std::vector<std::string> words;
  ShareProblem problem;
  std::vector<SharedName> names;  // when there is no problem
  std::string word = {};          // when there is one
};

// In RestSplitEvenly, 40% leaves 60 for three names, 20 each. With no share written the
// percentages stay 0.
std::vector<ShareCase> ShareCases() {
  const auto none = ShareProblem::None;
  return {
      {"NoSharesNoPercents", {"a.mot", "frasi"}, none, {{"a.mot", 0, false}, {"frasi", 0, false}}},
      {"WordOfItsOwn", {"90%", "a", "10%", "b"}, none, {{"a", 90, true}, {"b", 10, true}}},
      {"Glued", {"90%a", "10%b/c"}, none, {{"a", 90, true}, {"b/c", 10, true}}},
      {"RestSplitEvenly",
       {"40%", "a", "b", "c", "d"},
       none,
       {{"a", 40, true}, {"b", 20, false}, {"c", 20, false}, {"d", 20, false}}},
      {"AllSharedBelowAHundred", {"30%", "a", "20%b"}, none, {{"a", 30, true}, {"b", 20, true}}},
      {"ExactlyAHundred", {"100%", "a"}, none, {{"a", 100, true}}},
      {"PercentInsideANameIsTheName",
       {"^C10a%b.mot", "%x", "a%"},
       none,
       {{"^C10a%b.mot", 0, false}, {"%x", 0, false}, {"a%", 0, false}}},
      {"OverAHundredAlone", {"101%", "a"}, ShareProblem::OverHundred, {}, "101%"},
      {"OverAHundredTogether", {"60%", "a", "50%", "b"}, ShareProblem::OverHundred, {}, "50%"},
      {"LongDigitsAreOverAHundred",
       {"99999999999999%", "a"},
       ShareProblem::OverHundred,
       {},
       "99999999999999%"},
      {"ShareAtTheEnd", {"a", "10%"}, ShareProblem::WithoutName, {}, "10%"},
      {"TwoSharesInARow", {"10%", "20%", "a"}, ShareProblem::WithoutName, {}, "10%"},
      {"NothingLeftForTheRest", {"100%", "a", "b"}, ShareProblem::NothingLeft, {}, "b"},
      {"LonePercent", {"%", "a"}, ShareProblem::Malformed, {}, "%"},
      {"Fraction", {"1.5%", "a"}, ShareProblem::Malformed, {}, "1.5%"},
      {"Zero", {"0%", "a"}, ShareProblem::Malformed, {}, "0%"},
      {"LettersAfterDigits", {"9x%", "a"}, ShareProblem::Malformed, {}, "9x%"},
  };
}

class Shares : public ::testing::TestWithParam<ShareCase> {};

// A problem must leave no half-read names behind.
TEST_P(Shares, ReadAsTheCookieProgramsWriteThem) {
  const ShareCase& c = GetParam();
  const ShareReading reading = ReadShares(c.words);
  EXPECT_EQ(reading.problem, c.problem);
  if (c.problem == ShareProblem::None) {
    EXPECT_EQ(reading.names, c.names);
  } else {
    EXPECT_TRUE(reading.names.empty());
    EXPECT_EQ(reading.word, c.word);
  }
}

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Shares, ::testing::ValuesIn(ShareCases()),
                         [](const ::testing::TestParamInfo<ShareCase>& param) {
                           return std::string(param.param.name);
                         });

// The sum includes the share that passes the limit: 60 + 50 = 110.
TEST(SharesTotal, OverAHundredTellsTheSum) {
  EXPECT_EQ(ReadShares({"60%", "a", "50%", "b"}).total, 110);
  EXPECT_EQ(ReadShares({"101%", "a"}).total, 101);
}

}  // namespace
}  // namespace mottario::cmdline

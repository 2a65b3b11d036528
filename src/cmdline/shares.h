// Shares of the runs given on the command line: "90%" before a file or folder name, or glued
// to it ("90%frasi"), as the fortune cookie programs write them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mottario::cmdline {

// A name of the command line with the percent of the runs it is drawn in.
struct SharedName {
  std::string name;
  double percent = 0;  // 0 when the command line gives no share at all
  bool shareGiven = false;
};

enum class ShareProblem {
  None,
  Malformed,    // "%" alone, "1.5%", "0%", "x%" after a digit...
  OverHundred,  // one share, or all of them together, above 100%
  WithoutName,  // a share with no name after it
  NothingLeft,  // shares of 100% in all, and names without one
};

struct ShareReading {
  std::vector<SharedName> names;
  ShareProblem problem = ShareProblem::None;
  std::string word;  // the word the problem is about, as typed
  int total = 0;     // the shares given, added up
};

// The names with their shares. A share is a whole number of percent from 1 to 100 followed by
// "%": a word of its own that gives the share of the name after it, or glued before the name.
// A word that holds a "%" but does not begin with a digit is a name ("^C10a%b.mot"). Names
// without a share split what the shares leave evenly; where every name has a share and they
// add up to less than 100%, each is drawn in proportion to the others. Without any share,
// every percent is 0. The first problem found is told, with no names.
ShareReading ReadShares(const std::vector<std::string>& words);

}  // namespace mottario::cmdline

#include "cmdline/shares.h"

#include <cstddef>
#include <utility>

namespace mottario::cmdline {
namespace {

constexpr int kLargestShare = 100;

enum class WordKind { Name, Share, Malformed, OverHundred };

struct ShareWord {
  WordKind kind = WordKind::Name;
  int percent = 0;
  std::string_view name;  // the name glued after the share; empty when the share stands alone
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Only the first "%" splits the word, so "90%a%b" is 90 percent of "a%b". Without a "%", or with a
// non-digit in front, the default kind Name stands.
ShareWord ReadShareWord(std::string_view word) {
  ShareWord out;
  const std::size_t sign = word.find('%');
  if (sign == std::string_view::npos)
    return out;
  const std::string_view head = word.substr(0, sign);
  if (head.empty()) {
    if (word.size() == 1)
      out.kind = WordKind::Malformed;
    return out;  // "%" and a name: the name is "%..."
  }
  if (!IsDigit(head.front()))
    return out;
  int percent = 0;
  for (char c : head) {
    if (!IsDigit(c)) {
      out.kind = WordKind::Malformed;
      return out;
    }
    // Bounded: past 100 the value only tells that it is too large.
    percent = percent > kLargestShare ? percent : percent * 10 + (c - '0');
  }
  // Catches "0%" and "00%"; the head has at least one digit here.
  if (percent == 0) {
    out.kind = WordKind::Malformed;
    return out;
  }
  out.kind = percent > kLargestShare ? WordKind::OverHundred : WordKind::Share;
  out.percent = percent;
  out.name = word.substr(sign + 1);
  return out;
}

// Starts from a fresh reading, so names gathered before the problem are dropped.
ShareReading Refused(ShareProblem problem, std::string_view word, int total = 0) {
  ShareReading reading;
  reading.problem = problem;
  reading.word = word;
  reading.total = total;
  return reading;
}

// The names read without a share split evenly what the shares (`total` percent) leave; refused
// when they leave nothing. A reading without any share is left as it is.
ShareReading SplitWhatIsLeft(ShareReading reading, int total) {
  std::size_t without = 0;
  bool anyShare = false;
  for (const SharedName& name : reading.names) {
    anyShare = anyShare || name.shareGiven;
    without += name.shareGiven ? 0 : 1;
  }
  if (!anyShare)
    return reading;
  const int left = kLargestShare - total;
  for (SharedName& name : reading.names) {
    if (name.shareGiven)
      continue;
    if (left == 0)
      return Refused(ShareProblem::NothingLeft, name.name, total);
    name.percent = static_cast<double>(left) / static_cast<double>(without);
  }
  reading.total = total;
  return reading;
}

}  // namespace

ShareReading ReadShares(const std::vector<std::string>& words) {
  ShareReading reading;
  std::optional<int> pending;  // a share standing alone, waiting for its name
  std::string pendingWord;
  int total = 0;
  for (const std::string& word : words) {
    const ShareWord share = ReadShareWord(word);
    switch (share.kind) {
      case WordKind::Malformed:
        return Refused(ShareProblem::Malformed, word);
      case WordKind::OverHundred:
        return Refused(ShareProblem::OverHundred, word, share.percent);
      case WordKind::Share:
        if (pending)
          return Refused(ShareProblem::WithoutName, pendingWord);
        total += share.percent;
        if (total > kLargestShare)
          return Refused(ShareProblem::OverHundred, word, total);
        if (share.name.empty()) {
          pending = share.percent;
          pendingWord = word;
        } else {
          reading.names.push_back(
              {std::string(share.name), static_cast<double>(share.percent), true});
        }
        break;
      case WordKind::Name:
        reading.names.push_back(
            {word, pending ? static_cast<double>(*pending) : 0.0, pending.has_value()});
        pending.reset();
        break;
    }
  }
  if (pending)
    return Refused(ShareProblem::WithoutName, pendingWord);
  return SplitWhatIsLeft(std::move(reading), total);
}

}  // namespace mottario::cmdline

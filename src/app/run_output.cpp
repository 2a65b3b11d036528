#include "app/run_output.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace mottario::app {
namespace {

// A number right-aligned in a field of width characters (never cut).
std::string RightAligned(std::string text, std::size_t width) {
  if (text.size() < width)
    text.insert(0, width - text.size(), ' ');
  return text;
}

// A percent with two decimals ("33.33"), rounded to the nearest hundredth.
std::string PercentText(double percent) {
  const std::int64_t hundredths = std::llround(percent * 100.0);
  const std::int64_t cents = hundredths % 100;
  return std::to_string(hundredths / 100) + (cents < 10 ? ".0" : ".") + std::to_string(cents);
}

}  // namespace

void ShowFileName(platform::Console& console, std::string_view name,
                  const phrases::Colours& colours) {
  const std::uint16_t attribute = console.Attribute();
  console.SetTextColour(colours.author);
  console.SetBackground(colours.background);
  console.Write('(');
  console.WriteText(name);
  console.Write(')');
  console.SetAttribute(attribute);
  console.LineBreak();
  console.Write('%');
  console.LineBreak();
}

bool ShowDrawn(platform::Services& host, const DrawnSaying& drawn, const phrases::Colours& colours,
               bool showFile, std::string_view shownName) {
  if (showFile)
    ShowFileName(host.console, shownName, colours);
  phrases::ShowPhrase(host.console, host.speaker, host.clock, host.keyboard, drawn.phrase, colours,
                      false);
  // The saying counts as shown once it is out; a reader that quit early had what it wanted.
  return host.console.FlushScreen() != platform::OutputState::kFailed;
}

std::vector<double> DrawShares(const Collection& collection, const std::vector<FileCount>& counts) {
  // The sayings of each share, and the percents of the shares that hold any.
  std::vector<double> sayings(collection.groupPercents.size(), 0.0);
  for (std::size_t i = 0; i < collection.files.size() && i < counts.size(); ++i)
    sayings[collection.files[i].group] += counts[i].count > 0 ? counts[i].count : 0;
  double percents = 0;
  for (std::size_t g = 0; g < sayings.size(); ++g)
    percents += sayings[g] > 0 ? collection.groupPercents[g] : 0.0;
  std::vector<double> shares(collection.files.size(), 0.0);
  for (std::size_t i = 0; i < collection.files.size() && i < counts.size(); ++i) {
    const std::size_t g = collection.files[i].group;
    if (counts[i].count > 0 && percents > 0)
      shares[i] = 100.0 * collection.groupPercents[g] / percents * counts[i].count / sayings[g];
  }
  return shares;
}

// (Put together by hand: printf's formatting of numbers would weigh on every run's memory.)
void ListFiles(platform::Console& console, platform::Messages& messages,
               const Collection& collection, const std::vector<FileCount>& counts) {
  // The headings stand over the columns: a share of 8 columns, sayings of 8, the unshown of
  // 13, then the file.
  console.Write(messages.Text("  Quota    Frasi  Da Mostrare  File"));
  console.LineBreak();
  const std::vector<double> shares = DrawShares(collection, counts);
  for (std::size_t i = 0; i < collection.files.size(); ++i) {
    if (!counts[i].read)
      continue;
    const std::string numbers = RightAligned(PercentText(shares[i]), 6) + "% " +
                                RightAligned(std::to_string(counts[i].count), 8) + " " +
                                RightAligned(std::to_string(counts[i].unshown), 12) + "  ";
    console.Write(numbers);
    console.WriteText(collection.files[i].names.given);
    console.LineBreak();
  }
}

}  // namespace mottario::app

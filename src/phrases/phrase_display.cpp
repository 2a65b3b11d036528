#include "phrases/phrase_display.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace mottario::phrases {
namespace {

constexpr std::uint8_t kBlink = 0x80;
constexpr std::string_view kMissingAuthor = "<MANCA IL NOME DELL'AUTORE>";

constexpr int kFirstToneHertz = 1000;
constexpr int kFirstToneMs = 150;
constexpr int kSecondToneHertz = 2000;
constexpr int kSecondToneMs = 100;

// Two tones and the blinking message on the next line; keys typed meanwhile are discarded.
void WarnMissingAuthor(platform::Console& console, platform::Speaker& speaker,
                       platform::Clock& clock, platform::Keyboard& keyboard,
                       std::int16_t authorColour) {
  console.SetTextColour(authorColour);
  console.SetAttribute(static_cast<std::uint16_t>(console.Attribute() | kBlink));
  speaker.StartTone(kFirstToneHertz);
  clock.Pause(kFirstToneMs);
  console.LineBreak();
  console.Write(kMissingAuthor);
  speaker.StartTone(kSecondToneHertz);
  clock.Pause(kSecondToneMs);
  while (keyboard.KeyWaiting())
    keyboard.ReadKeyPair();
  speaker.StopTone();
}

}  // namespace

void ShowPhrase(platform::Console& console, platform::Speaker& speaker, platform::Clock& clock,
                platform::Keyboard& keyboard, const PhraseBuffer& buffer, const Colours& colours,
                bool testMode) {
  const std::uint16_t saved = console.Attribute();
  console.SetBackground(colours.background);
  console.SetTextColour(colours.text);

  const std::size_t count =
      static_cast<std::size_t>(std::clamp<int>(buffer.count, 0, kMaxPhraseLines));
  for (std::size_t i = 0; i + 1 < count; ++i) {
    console.WriteGlyphs(buffer.lines[i].View());
    console.ClearToEndOfRow();
    console.LineBreak();
  }

  // A phrase without lines is shown as one empty line, without author.
  const std::string_view last = count > 0 ? buffer.lines[count - 1].View() : std::string_view();
  const std::size_t open = last.rfind('(');
  console.WriteGlyphs(last.substr(0, open));
  if (open != std::string_view::npos) {
    console.SetTextColour(colours.author);
    console.WriteGlyphs(last.substr(open));
    console.ClearToEndOfRow();
  } else if (testMode) {
    WarnMissingAuthor(console, speaker, clock, keyboard, colours.author);
  }

  console.SetAttribute(saved);
  console.LineBreak();
}

}  // namespace mottario::phrases

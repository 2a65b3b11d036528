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
void WarnMissingAuthor(RunContext& ctx) {
  platform::Console& console = ctx.host.console;
  platform::Speaker& speaker = ctx.host.speaker;
  console.SetTextColour(ctx.authorColour);
  console.SetAttribute(static_cast<std::uint8_t>(console.Attribute() | kBlink));
  speaker.StartTone(kFirstToneHertz);
  ctx.host.clock.Pause(kFirstToneMs);
  console.LineBreak();
  console.Write(kMissingAuthor);
  speaker.StartTone(kSecondToneHertz);
  ctx.host.clock.Pause(kSecondToneMs);
  while (ctx.host.keyboard.KeyWaiting())
    ReadKeyPair(ctx);
  speaker.StopTone();
}

}  // namespace

void ShowPhrase(RunContext& ctx, const PhraseBuffer& buffer) {
  platform::Console& console = ctx.host.console;
  const std::uint8_t saved = console.Attribute();
  console.SetBackground(ctx.backgroundColour);
  console.SetTextColour(ctx.textColour);

  const std::size_t count =
      static_cast<std::size_t>(std::clamp<int>(buffer.count, 0, kMaxPhraseLines));
  for (std::size_t i = 0; i + 1 < count; ++i) {
    console.Write(buffer.lines[i].View());
    console.ClearToEndOfRow();
    console.LineBreak();
  }

  // A phrase without lines is shown as one empty line, without author.
  const std::string_view last = count > 0 ? buffer.lines[count - 1].View() : std::string_view();
  const std::size_t open = last.rfind('(');
  console.Write(last.substr(0, open));
  if (open != std::string_view::npos) {
    console.SetTextColour(ctx.authorColour);
    console.Write(last.substr(open));
    console.ClearToEndOfRow();
  } else if (ctx.testMode) {
    WarnMissingAuthor(ctx);
  }

  console.SetAttribute(saved);
  console.LineBreak();
}

void ReadKeyPair(RunContext& ctx) {
  platform::Keyboard& keyboard = ctx.host.keyboard;
  ctx.lastKey = keyboard.ReadKey();
  ctx.lastExtended = ctx.lastKey == 0 ? keyboard.ReadKey() : 0;
}

}  // namespace mottario::phrases

#include "phrases/cookie_markup.h"

#include <algorithm>
#include <array>

#include "platform/unicode.h"

namespace mottario::phrases {
namespace {

constexpr char kBackspace = 0x08;
constexpr char kTab = 0x09;
constexpr char kBell = 0x07;
constexpr char kEscape = 0x1B;
constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kLastC1 = 0x9F;

// A parameter of a colour sequence is read up to this value; a larger one means nothing.
constexpr int kLargestParameter = 9999;

// The DOS colour of each of SGR's eight colours (30-37, 90-97): black, red, green, yellow,
// blue, magenta, cyan, white.
constexpr std::array<std::int8_t, 8> kDosColour = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr bool IsControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= kLastC1);
}

// A byte of a CSI before its final byte: parameters (0x30-0x3F) and intermediates (0x20-0x2F).
constexpr bool IsCsiBody(char c) {
  return c >= 0x20 && c <= 0x3F;
}
constexpr bool IsFinal(char c, char first) {
  return c >= first && c <= 0x7E;
}

// The style that colour sequences have set so far. The colour is kept as written, so that
// bold on and off brightens and restores it.
struct SgrState {
  std::int8_t colour = -1;
  bool bold = false;
  bool underline = false;
};

TextStyle StyleOf(const SgrState& sgr) {
  TextStyle style;
  style.bold = sgr.bold;
  style.underline = sgr.underline;
  style.colour = sgr.bold && sgr.colour >= 0 && sgr.colour < 8
                     ? static_cast<std::int8_t>(sgr.colour + 8)
                     : sgr.colour;
  return style;
}

// One parameter of a colour sequence, up to the next ";": its value (0 when empty), and
// whether it holds sub-parameters (":"), which this reader does not take.
struct SgrField {
  int value = 0;
  bool compound = false;
};

SgrField ReadField(std::string_view params, std::size_t& pos) {
  SgrField field;
  for (; pos < params.size() && params[pos] != ';'; ++pos) {
    if (params[pos] == ':')
      field.compound = true;
    else
      field.value = std::min(field.value * 10 + (params[pos] - '0'), kLargestParameter);
  }
  ++pos;  // past the ";"
  return field;
}

// One parameter of a colour sequence applied to the state; whether it is 38, 48 or 58, whose
// colour values follow it.
bool ApplySgrValue(int value, SgrState& sgr) {
  if (value == 0) {
    sgr = SgrState{};
  } else if (value == 1 || value == 22) {
    sgr.bold = value == 1;
  } else if (value == 4 || value == 24) {
    sgr.underline = value == 4;
  } else if (value >= 30 && value <= 37) {
    sgr.colour = kDosColour[static_cast<std::size_t>(value - 30)];
  } else if (value >= 90 && value <= 97) {
    sgr.colour = static_cast<std::int8_t>(kDosColour[static_cast<std::size_t>(value - 90)] + 8);
  } else if (value == 39) {
    sgr.colour = -1;
  }
  return value == 38 || value == 48 || value == 58;
}

// The colour sequence's parameters (digits, ";" and ":" only) applied to the state.
void ApplySgr(std::string_view params, SgrState& sgr) {
  // The values that follow 38, 48 and 58: a mode (5: one index, 2: three components) first.
  bool modeFollows = false;
  int toSkip = 0;
  std::size_t pos = 0;
  do {
    const SgrField field = ReadField(params, pos);
    if (modeFollows) {
      modeFollows = false;
      toSkip = field.value == 5 ? 1 : field.value == 2 ? 3 : 0;
    } else if (toSkip > 0) {
      --toSkip;
    } else if (!field.compound) {
      modeFollows = ApplySgrValue(field.value, sgr);
    }
  } while (pos <= params.size());
}

// One character place of the line being built: a cluster of characters (its bytes in the
// pool) and its style.
struct Cell {
  std::uint32_t start = 0;
  std::uint32_t length = 0;
  TextStyle style;
};

class MarkupReader {
 public:
  explicit MarkupReader(std::string_view line) : line_(line) {}

  StyledLine Read() {
    while (pos_ < line_.size())
      Step();
    return Result();
  }

 private:
  void Step() {
    const char b = line_[pos_];
    if (b == kEscape) {
      pos_ = SkipEscape(pos_ + 1);
      Dropped();
    } else if (b == kBackspace) {
      ++pos_;
      if (canMoveBack_ && cursor_ > 0)
        --cursor_;
      else
        canMoveBack_ = false;
    } else if (b == kTab) {
      ++pos_;
      Put(" ");
    } else {
      StepCharacter();
    }
  }

  void StepCharacter() {
    const platform::Utf8Char c = platform::DecodeUtf8At(line_, pos_);
    if (!c.valid) {
      ++pos_;
      std::string replacement;
      platform::AppendUtf8(replacement, kReplacement);
      Put(replacement);
      return;
    }
    if (IsControl(c.codePoint)) {
      pos_ = SkipC1(c.codePoint, pos_ + c.length);
      Dropped();
      return;
    }
    const std::size_t end = ClusterEnd(pos_);
    Put(line_.substr(pos_, end - pos_));
    pos_ = end;
  }

  // The end of the cluster at pos, which never takes in a control character.
  std::size_t ClusterEnd(std::size_t pos) const {
    const std::size_t end = platform::GraphemeEnd(line_, pos);
    for (std::size_t i = pos + 1; i < end; ++i) {
      const auto b = static_cast<unsigned char>(line_[i]);
      const bool c1 = b == 0xC2 && i + 1 < end && static_cast<unsigned char>(line_[i + 1]) <= 0x9F;
      if (b < 0x20 || b == 0x7F || c1)
        return i;
    }
    return end;
  }

  // Past the escape sequence whose ESC stands just before pos.
  std::size_t SkipEscape(std::size_t pos) {
    if (pos >= line_.size())
      return pos;
    const char c = line_[pos];
    if (c == '[')
      return SkipCsi(pos + 1);
    if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_')
      return SkipControlString(pos + 1);
    while (pos < line_.size() && line_[pos] >= 0x20 && line_[pos] <= 0x2F)
      ++pos;
    return pos < line_.size() && IsFinal(line_[pos], 0x30) ? pos + 1 : pos;
  }

  // Past the C1 control whose bytes end just before pos, with the sequence it starts.
  std::size_t SkipC1(char32_t control, std::size_t pos) {
    switch (control) {
      case 0x9B:
        return SkipCsi(pos);
      case 0x90:
      case 0x98:
      case 0x9D:
      case 0x9E:
      case 0x9F:
        return SkipControlString(pos);
      default:
        return pos;
    }
  }

  // Past a CSI whose introducer ends just before pos; a colour sequence is applied.
  std::size_t SkipCsi(std::size_t pos) {
    const std::size_t start = pos;
    while (pos < line_.size() && IsCsiBody(line_[pos]))
      ++pos;
    if (pos >= line_.size() || !IsFinal(line_[pos], 0x40))
      return pos;
    const std::string_view params = line_.substr(start, pos - start);
    if (line_[pos] == 'm' && params.find_first_not_of("0123456789;:") == std::string_view::npos)
      ApplySgr(params, sgr_);
    return pos + 1;
  }

  // Past a control string (OSC, DCS and the like): up to its BEL or ST, a new ESC, or the end.
  std::size_t SkipControlString(std::size_t pos) const {
    for (; pos < line_.size(); ++pos) {
      const char c = line_[pos];
      if (c == kBell)
        return pos + 1;
      if (c == kEscape)
        return pos;
      if (static_cast<unsigned char>(c) == 0xC2 && pos + 1 < line_.size() &&
          static_cast<unsigned char>(line_[pos + 1]) == 0x9C)
        return pos + 2;
    }
    return pos;
  }

  void Dropped() { canMoveBack_ = false; }

  // A cluster written at the cursor: added at the end, or over the one the cursor stands on.
  void Put(std::string_view cluster) {
    const TextStyle style = StyleOf(sgr_);
    canMoveBack_ = true;
    if (cursor_ == cells_.size()) {
      cells_.push_back({Store(cluster), static_cast<std::uint32_t>(cluster.size()), style});
      ++cursor_;
      return;
    }
    Overstrike(cells_[cursor_], cluster, style);
    ++cursor_;
  }

  void Overstrike(Cell& cell, std::string_view cluster, const TextStyle& style) {
    const std::string_view old = std::string_view(pool_).substr(cell.start, cell.length);
    TextStyle merged = style;
    merged.bold = merged.bold || cell.style.bold;
    merged.underline = merged.underline || cell.style.underline;
    if (cluster == old) {
      merged.bold = true;
    } else if (cluster == "_") {
      merged.underline = true;
    } else if (old == "_") {
      merged.underline = true;
      Replace(cell, cluster);
    } else {
      merged = style;
      Replace(cell, cluster);
    }
    cell.style = merged;
  }

  void Replace(Cell& cell, std::string_view cluster) {
    cell.start = Store(cluster);
    cell.length = static_cast<std::uint32_t>(cluster.size());
  }

  std::uint32_t Store(std::string_view cluster) {
    const auto start = static_cast<std::uint32_t>(pool_.size());
    pool_ += cluster;
    return start;
  }

  StyledLine Result() const {
    StyledLine out;
    const TextStyle plain;
    for (const Cell& cell : cells_) {
      const auto start = static_cast<std::uint32_t>(out.text.size());
      out.text.append(pool_, cell.start, cell.length);
      const auto end = static_cast<std::uint32_t>(out.text.size());
      if (cell.style == plain)
        continue;
      if (!out.runs.empty() && out.runs.back().end == start && out.runs.back().style == cell.style)
        out.runs.back().end = end;
      else
        out.runs.push_back({start, end, cell.style});
    }
    return out;
  }

  std::string_view line_;
  std::size_t pos_ = 0;
  std::string pool_;
  std::vector<Cell> cells_;
  std::size_t cursor_ = 0;
  SgrState sgr_;
  bool canMoveBack_ = false;
};

// Whether the line holds anything but valid UTF-8 characters that are no controls.
bool NeedsReading(std::string_view line) {
  for (std::size_t pos = 0; pos < line.size();) {
    const auto b = static_cast<unsigned char>(line[pos]);
    if (b < 0x80) {
      if (IsControl(b))
        return true;
      ++pos;
      continue;
    }
    const platform::Utf8Char c = platform::DecodeUtf8At(line, pos);
    if (!c.valid || IsControl(c.codePoint))
      return true;
    pos += c.length;
  }
  return false;
}

}  // namespace

StyledLine ReadCookieMarkup(std::string_view line) {
  line = line.substr(0, std::min(line.size(), kMaxMarkupLineBytes));
  if (!NeedsReading(line))
    return {std::string(line), {}};
  return MarkupReader(line).Read();
}

}  // namespace mottario::phrases

// The compressed phrase file as a line source, through the character coder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "compressed/char_coder.h"
#include "phrases/line_source.h"
#include "platform/files.h"
#include "platform/heap.h"

namespace mottario::phrases {

// A file that cannot be opened, or is shorter than its header, is at its end at once: it reads
// as a file without lines. Nothing it does leaves a pending file error.
class CompressedSource final : public LineSource {
 public:
  // The file under name, not yet open: its buffer is taken when it is opened.
  CompressedSource(platform::FileHandles& files, platform::Heap& heap, std::string_view name);
  CompressedSource(const CompressedSource&) = delete;
  CompressedSource& operator=(const CompressedSource&) = delete;

  // Opens the file (closing it first), reads its method field and selects that method.
  void StartOver() override;
  // The coded line is read whole (up to 255 code page 437 characters), each byte its glyph.
  void ReadLine(std::string& line) override;
  bool AtEnd() override;
  void Close() override;
  std::optional<std::uint8_t> CodingMethod() const override;
  platform::Files::Handle OpenFile() const override { return coder_.bits.handle; }

  // Where the line last read started (the line in the look-ahead), and where the next read
  // starts; the places the compressed index keeps. Nothing while the file is not open.
  std::optional<compressed::CoderPosition> LastLineStart() const;
  std::optional<compressed::CoderPosition> NextLineStart() const;
  // Moves the open file to `at`, so that the next line read is the one that started there.
  // False when `at` is no place of the file (or nothing is open): the source is then at its
  // end until it is started over.
  bool MoveToLine(const compressed::CoderPosition& at);

 private:
  compressed::CharCoder coder_;
  std::string name_;
  String255 codedLine_;
  std::optional<compressed::CoderPosition> lastLineStart_;
};

}  // namespace mottario::phrases

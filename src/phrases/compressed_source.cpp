/*
 * Reads a coded phrase file line by line, turning code page 437 bytes into glyphs and noting where
 * each line began. StartOver opens the coder, so it comes before ReadLine or MoveToLine.
 */
#include "phrases/compressed_source.h"

#include "platform/cp437.h"

namespace mottario::phrases {

CompressedSource::CompressedSource(platform::FileHandles& files, platform::Heap& heap,
                                   std::string_view name)
    : coder_(files, heap), name_(name) {}

void CompressedSource::StartOver() {
  compressed::OpenCoder(coder_, name_);
  // Opening only reads the method field; without this call the decoder installed earlier would
  // stay in use.
  compressed::SelectMethod(coder_, compressed::MethodRead(coder_));
  lastLineStart_.reset();
}

void CompressedSource::ReadLine(std::string& line) {
  // Taken before the read, because decoding moves the coder on to the following line.
  lastLineStart_ = NextLineStart();
  compressed::ReadCodedLine(coder_, codedLine_);
  line.clear();
  for (std::size_t i = 0; i < codedLine_.Size(); ++i)
    line += platform::Cp437Glyph(codedLine_[i]);
}

bool CompressedSource::AtEnd() {
  return compressed::EndFlag(coder_) || compressed::ErrorFlag(coder_);
}

void CompressedSource::Close() {
  compressed::CloseCoder(coder_);
  lastLineStart_.reset();
}

std::optional<std::uint8_t> CompressedSource::CodingMethod() const {
  return compressed::MethodRead(coder_);
}

std::optional<compressed::CoderPosition> CompressedSource::LastLineStart() const {
  return lastLineStart_;
}

std::optional<compressed::CoderPosition> CompressedSource::NextLineStart() const {
  if (!coder_.open)
    return std::nullopt;
  return compressed::TellCoder(coder_);
}

bool CompressedSource::MoveToLine(const compressed::CoderPosition& at) {
  // Cleared even when the seek succeeds, as no line has been read from there yet.
  lastLineStart_.reset();
  return compressed::SeekCoder(coder_, at);
}

}  // namespace mottario::phrases

#include "phrases/compressed_source.h"

namespace mottario::phrases {

CompressedSource::CompressedSource(platform::Files& files, platform::Heap& heap,
                                   std::string_view name)
    : coder_(files, heap), name_(name) {}

void CompressedSource::StartOver() {
  compressed::OpenCoder(coder_, name_);
  compressed::SelectMethod(coder_, compressed::MethodRead(coder_));
}

void CompressedSource::ReadLine(Line80& line) {
  compressed::ReadCodedLine(coder_, codedLine_);
  line = codedLine_;
}

bool CompressedSource::AtEnd() {
  return compressed::EndFlag(coder_) || compressed::ErrorFlag(coder_);
}

void CompressedSource::Close() {
  compressed::CloseCoder(coder_);
}

std::optional<std::uint8_t> CompressedSource::CodingMethod() const {
  return compressed::MethodRead(coder_);
}

}  // namespace mottario::phrases

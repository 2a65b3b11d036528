#include "phrases/compressed_source.h"

namespace mottario::phrases {

CompressedSource::CompressedSource(platform::Files& files, platform::Heap& heap,
                                   std::string_view name)
    : name_(name) {
  compressed::InitCoder(files, heap);
}

CompressedSource::~CompressedSource() {
  if (compressed::CoderOpen())
    compressed::CloseCoder();
}

void CompressedSource::StartOver() {
  compressed::OpenCoder(name_);
  compressed::SelectMethod(compressed::MethodRead());
}

void CompressedSource::ReadLine(Line80& line) {
  compressed::ReadCodedLine(codedLine_);
  line = codedLine_;
}

bool CompressedSource::AtEnd() {
  return compressed::EndFlag() || compressed::ErrorFlag();
}

void CompressedSource::Close() {
  compressed::CloseCoder();
}

std::optional<std::uint8_t> CompressedSource::CodingMethod() const {
  return compressed::MethodRead();
}

}  // namespace mottario::phrases

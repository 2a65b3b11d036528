// Throughput of the compressed phrase files: decoding line by line through the 64,000-byte
// buffer, and writing, in MB of text per second, for both coding methods. Then reaching one
// saying of a file of 65,535: by a seek to where its first line starts, against decoding from
// the start up to it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "compressed/bit_file.h"
#include "compressed/char_coder.h"
#include "platform/heap.h"
#include "platform/posix_files.h"
#include "sayings.h"

// Every allocation of the program is counted, to show that none happens per character.
namespace {
std::size_t allocations = 0;
}  // namespace

#if defined(__GNUC__) && !defined(__clang__)
// The replaced operator delete frees what the replaced operator new took from malloc.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size))
    return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

namespace c = mottario::compressed;

constexpr std::size_t kTextBytes = 4'000'000;

// Sayings in the manner of Italian proverbs: lines of up to 80 characters, some phrases of
// several lines, the author in parentheses, a few accented letters (code page 437).
std::string MakeSayings(std::size_t bytes) {
  const std::array<const char*, 12> subjects = {
      "Chi va piano",          "Il buon vino",        "L'acqua cheta",    "Chi dorme",
      "Tra il dire e il fare", "La gatta frettolosa", "Chi semina vento", "Il lupo",
      "Una rondine",           "Chi trova un amico",  "Ogni medaglia",    "Can che abbaia"};
  const std::array<const char*, 12> predicates = {
      "va sano e va lontano",    "non ha bisogno di frasca",
      "rompe i ponti",           "non piglia pesci",
      "c'\x8A di mezzo il mare", "fa i gattini ciechi",
      "raccoglie tempesta",      "perde il pelo ma non il vizio",
      "non fa primavera",        "trova un tesoro",
      "ha il suo rovescio",      "non morde"};
  const std::array<const char*, 6> authors = {"(Proverbio)",        "(Anonimo)",
                                              "(Detto toscano)",    "(Nonna Pin\x85)",
                                              "(Proverbio veneto)", "(Cos\x8D \x8A, 1923)"};
  std::mt19937 random(1234);
  std::string text;
  text.reserve(bytes + 200);
  while (text.size() < bytes) {
    std::string line = std::string(subjects[random() % subjects.size()]) + " " +
                       predicates[random() % predicates.size()];
    if (random() % 3 == 0) {
      text += line + ",\r";
      line = "^e ";
      line += predicates[random() % predicates.size()];
      line += ".";
    } else {
      line += ".";
    }
    text += line + " " + authors[random() % authors.size()] + "\r";
    if (random() % 10 == 0)
      text += "; altri detti\r";
  }
  return text;
}

const std::string& Sayings() {
  static const std::string text = MakeSayings(kTextBytes);
  return text;
}

struct Workspace {
  Workspace() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "mottario-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr)
      dir = pattern;
  }
  ~Workspace() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string File(std::uint8_t method) const {
    return (dir / (method == 0 ? "S0.CMP" : "S1.CMP")).string();
  }
  std::filesystem::path dir;
  mottario::platform::PosixFiles files;
  mottario::platform::Heap heap{1u << 24};
  c::CharCoder coder{files, heap};
};

Workspace& Work() {
  static Workspace workspace;
  return workspace;
}

// The writer's steps: method field, then every character with its carriage returns.
bool Pack(c::CharCoder& coder, const std::string& name, const std::string& text,
          std::uint8_t method) {
  c::CreateBitFile(coder.bits, name, c::kCoderBufferSize);
  c::ResetGroup(coder);
  c::WriteBits(coder.bits, method, 4);
  c::SelectMethod(coder, method);
  for (char ch : text)
    c::EncodeChar(coder, static_cast<std::uint8_t>(ch));
  const bool ok = c::Status(coder.bits) == c::BitFileStatus::Writing;
  c::CloseBitFile(coder.bits);
  return ok && c::Status(coder.bits) == c::BitFileStatus::Closed;
}

// The text rate, and the allocations made per pass over the whole text.
void SetTextRate(benchmark::State& state, std::size_t allocationsBefore) {
  const double bytes =
      static_cast<double>(state.iterations()) * static_cast<double>(Sayings().size());
  state.counters["text_MB/s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
  state.counters["allocs/pass"] = static_cast<double>(allocations - allocationsBefore) /
                                  static_cast<double>(state.iterations());
}

void BM_Decode(benchmark::State& state) {
  const auto method = static_cast<std::uint8_t>(state.range(0));
  Workspace& work = Work();
  const std::string name = work.File(method);
  c::CharCoder& coder = work.coder;
  if (!Pack(coder, name, Sayings(), method)) {
    state.SkipWithError("packing failed");
    return;
  }
  mottario::String255 line;
  std::size_t delivered = 0;
  const std::size_t before = allocations;
  for (auto _ : state) {
    c::OpenCoder(coder, name);
    c::SelectMethod(coder, c::MethodRead(coder));
    delivered = 0;
    while (!c::ErrorFlag(coder) && !c::EndFlag(coder)) {
      c::ReadCodedLine(coder, line);
      delivered += line.Size() + 1;
    }
    c::CloseCoder(coder);
    benchmark::DoNotOptimize(delivered);
  }
  if (delivered != Sayings().size())
    state.SkipWithError("decoded text differs in length");
  SetTextRate(state, before);
}

void BM_Encode(benchmark::State& state) {
  const auto method = static_cast<std::uint8_t>(state.range(0));
  Workspace& work = Work();
  const std::string name = work.File(method) + ".OUT";
  const std::size_t before = allocations;
  for (auto _ : state) {
    if (!Pack(work.coder, name, Sayings(), method)) {
      state.SkipWithError("packing failed");
      return;
    }
  }
  SetTextRate(state, before);
}

// The bit-stream reads alone: 6-bit fields of the method-0 file, in millions per second.
void BM_ReadBits(benchmark::State& state) {
  Workspace& work = Work();
  const std::string name = work.File(0);
  if (!Pack(work.coder, name, Sayings(), 0)) {
    state.SkipWithError("packing failed");
    return;
  }
  c::BitFile& file = work.coder.bits;
  std::uint64_t fields = 0;
  for (auto _ : state) {
    c::OpenBitFile(file, name, c::kCoderBufferSize);
    std::uint32_t sum = 0;
    while (c::Status(file) == c::BitFileStatus::Reading) {
      sum += c::ReadBits(file, 6);
      ++fields;
    }
    c::CloseBitFile(file);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["Mfields/s"] =
      benchmark::Counter(static_cast<double>(fields) / 1e6, benchmark::Counter::kIsRate);
}

// The file of bench/sayings.h as the packer codes it (line feeds dropped), with the place and
// the line number of each saying's first line, and a fixed draw of sayings to reach.
struct SayingFile {
  std::string name;
  std::vector<c::CoderPosition> starts;
  std::vector<std::size_t> firstLines;
  std::vector<std::size_t> draws;
  bool ready = false;
};

SayingFile MakeSayingFile(std::uint8_t method) {
  Workspace& work = Work();
  SayingFile file;
  file.name = (work.dir / (method == 0 ? "SAYINGS0.CMP" : "SAYINGS1.CMP")).string();
  std::string text = mottario::bench::MakeSayingsFile();
  std::erase(text, '\n');
  c::CharCoder& coder = work.coder;
  if (!Pack(coder, file.name, text, method))
    return file;
  c::OpenCoder(coder, file.name);
  c::SelectMethod(coder, c::MethodRead(coder));
  mottario::String255 line;
  bool sayingEnded = true;
  for (std::size_t n = 0; !c::ErrorFlag(coder) && !c::EndFlag(coder); ++n) {
    const c::CoderPosition at = c::TellCoder(coder);
    c::ReadCodedLine(coder, line);
    const std::string_view view = line.View();
    if (view.empty() || view.front() == ';')
      continue;
    if (sayingEnded) {
      file.starts.push_back(at);
      file.firstLines.push_back(n);
    }
    sayingEnded = view.back() == ')';
  }
  c::CloseCoder(coder);
  std::mt19937 random(42);
  for (int i = 0; i < 512 && !file.starts.empty(); ++i)
    file.draws.push_back(random() % file.starts.size());
  file.ready = file.starts.size() == static_cast<std::size_t>(mottario::bench::kBenchSayings);
  return file;
}

const SayingFile& Sayings65535(std::uint8_t method) {
  static const std::array<SayingFile, 2> files = {MakeSayingFile(0), MakeSayingFile(1)};
  return files[method];
}

// What a run does to show one saying of the file: open it, then reach the saying's first line
// and read it.
void OpenAndSeek(c::CharCoder& coder, const SayingFile& file, std::size_t saying,
                 mottario::String255& line) {
  c::OpenCoder(coder, file.name);
  c::SelectMethod(coder, c::MethodRead(coder));
  c::SeekCoder(coder, file.starts[saying]);
  c::ReadCodedLine(coder, line);
}

void OpenAndDecodeTo(c::CharCoder& coder, const SayingFile& file, std::size_t saying,
                     mottario::String255& line) {
  c::OpenCoder(coder, file.name);
  c::SelectMethod(coder, c::MethodRead(coder));
  for (std::size_t n = 0; n <= file.firstLines[saying]; ++n)
    c::ReadCodedLine(coder, line);
}

void BM_SeekToSaying(benchmark::State& state) {
  const auto method = static_cast<std::uint8_t>(state.range(0));
  const SayingFile& file = Sayings65535(method);
  c::CharCoder& coder = Work().coder;
  if (!file.ready) {
    state.SkipWithError("the sayings file was not made");
    return;
  }
  // Both ways reach the same line.
  mottario::String255 sought;
  mottario::String255 decoded;
  for (std::size_t i = 0; i < 32; ++i) {
    OpenAndSeek(coder, file, file.draws[i], sought);
    OpenAndDecodeTo(coder, file, file.draws[i], decoded);
    if (sought.View() != decoded.View() || sought.Empty()) {
      state.SkipWithError("the seek reached another line");
      return;
    }
  }
  std::size_t i = 0;
  for (auto _ : state) {
    OpenAndSeek(coder, file, file.draws[i++ % file.draws.size()], sought);
    benchmark::DoNotOptimize(sought);
  }
  c::CloseCoder(coder);
}

void BM_DecodeToSaying(benchmark::State& state) {
  const auto method = static_cast<std::uint8_t>(state.range(0));
  const SayingFile& file = Sayings65535(method);
  c::CharCoder& coder = Work().coder;
  if (!file.ready) {
    state.SkipWithError("the sayings file was not made");
    return;
  }
  mottario::String255 line;
  std::size_t i = 0;
  for (auto _ : state) {
    OpenAndDecodeTo(coder, file, file.draws[i++ % file.draws.size()], line);
    benchmark::DoNotOptimize(line);
  }
  c::CloseCoder(coder);
}

// The open alone (the buffer taken and filled from the start): the part of OpenAndSeek before
// the seek.
void BM_OpenCoder(benchmark::State& state) {
  const SayingFile& file = Sayings65535(0);
  c::CharCoder& coder = Work().coder;
  if (!file.ready) {
    state.SkipWithError("the sayings file was not made");
    return;
  }
  for (auto _ : state) {
    c::OpenCoder(coder, file.name);
    benchmark::DoNotOptimize(coder.methodRead);
  }
  c::CloseCoder(coder);
}

// The seek and the line alone, in a file already open.
void BM_SeekInOpenFile(benchmark::State& state) {
  const auto method = static_cast<std::uint8_t>(state.range(0));
  const SayingFile& file = Sayings65535(method);
  c::CharCoder& coder = Work().coder;
  if (!file.ready) {
    state.SkipWithError("the sayings file was not made");
    return;
  }
  c::OpenCoder(coder, file.name);
  c::SelectMethod(coder, c::MethodRead(coder));
  mottario::String255 line;
  std::size_t i = 0;
  for (auto _ : state) {
    c::SeekCoder(coder, file.starts[file.draws[i++ % file.draws.size()]]);
    c::ReadCodedLine(coder, line);
    benchmark::DoNotOptimize(line);
  }
  c::CloseCoder(coder);
}

BENCHMARK(BM_Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Encode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadBits)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SeekToSaying)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DecodeToSaying)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCoder)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SeekInOpenFile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

// Throughput of the phrase reader: building the index over the benchmarks' phrase file of
// 65,535 sayings (text, through the large read buffer and through the file's own small one;
// compressed, both methods), in MB of phrase file per second; and the cost of reaching one
// phrase through the index.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "pack_lib.h"
#include "phrases/line_source.h"
#include "phrases/phrase_index.h"
#include "phrases/phrase_reader.h"
#include "platform/posix_files.h"
#include "platform/services.h"
#include "sayings.h"

namespace {

using namespace mottario;

// The services a run of the phrase reader touches, without a screen, keys or sound.
class NoBytes : public platform::ByteSource {
 public:
  std::optional<std::uint8_t> ReadByte(int) override { return std::nullopt; }
  bool ByteWaiting() override { return false; }
  bool Interactive() const override { return false; }
};
class NoSpeaker : public platform::Speaker {
 public:
  void StartTone(int) override {}
  void StopTone() override {}
};
class NoClock : public platform::Clock {
 public:
  void Pause(int) override {}
};
class NoProcess : public platform::Process {
 public:
  std::string ProgramPath() override { return {}; }
  std::string CurrentDirectory() override { return {}; }
  std::string Environment(std::string_view) override { return {}; }
  [[noreturn]] void Exit(int code) override { std::exit(code); }
};

class ItalianMessages : public platform::Messages {
 public:
  std::string Text(std::string_view italian) override { return std::string(italian); }
};

struct BenchHost {
  explicit BenchHost(std::size_t heapBudget) : keyboard(keys), heap(heapBudget) {}
  platform::Console console{25};
  NoBytes keys;
  platform::Keyboard keyboard;
  NoSpeaker speaker;
  NoClock clock;
  platform::PosixFiles files;
  platform::Heap heap;
  NoProcess process;
  platform::SeededRandom random{1};
  ItalianMessages messages;
  platform::Services services{console, keyboard, speaker, clock,   files,
                              heap,    process,  random,  messages};
};

// The phrase files, made once in a directory of their own.
struct BenchFiles {
  std::filesystem::path dir;
  std::string text, method0, method1;
  std::size_t textBytes = 0;

  BenchFiles() {
    char pattern[] = "/tmp/mottario-bench-XXXXXX";
    dir = mkdtemp(pattern);
    const std::string sayings = bench::MakeSayingsFile();
    textBytes = sayings.size();
    text = Write("FRASI.MOT", sayings);
    const pack::Lines lines = pack::ReadTextLines(sayings, pack::TextInput::Detect).lines;
    method0 = Write("FRASI0.CMP", pack::PackLines(lines, 0).value_or(""));
    method1 = Write("FRASI1.CMP", pack::PackLines(lines, 1).value_or(""));
  }
  ~BenchFiles() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
};

const BenchFiles& Files() {
  static const BenchFiles files;
  return files;
}

std::string IndexName() {
  return (Files().dir / "FRASI.USS").string();
}

phrases::PhraseSource SourceOf(BenchHost& host, const std::string& name, bool isCompressed) {
  return isCompressed ? phrases::CompressedPhraseSource(host.files, host.heap, name)
                      : phrases::TextPhraseSource(host.files, host.heap, name);
}

void BuildIndexOver(benchmark::State& state, const std::string& name, bool isCompressed,
                    std::size_t heapBudget) {
  BenchHost host(heapBudget);
  phrases::PhraseSource source = SourceOf(host, name, isCompressed);
  const std::string indexName = IndexName();
  for (auto _ : state) {
    if (phrases::BuildIndex(source, host.files, indexName) != bench::kBenchSayings)
      state.SkipWithError("wrong phrase count");
  }
  phrases::CloseSource(source);
  // Bytes of phrase text read per second, whichever kind of file holds them.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(Files().textBytes));
}

void BM_BuildIndexText(benchmark::State& state) {
  BuildIndexOver(state, Files().text, false, std::size_t{1} << 24);
}
BENCHMARK(BM_BuildIndexText)->Unit(benchmark::kMillisecond);

// Too little memory for a read buffer of its own: the file's 128-byte buffer.
void BM_BuildIndexTextSmallBuffer(benchmark::State& state) {
  BuildIndexOver(state, Files().text, false, 1000);
}
BENCHMARK(BM_BuildIndexTextSmallBuffer)->Unit(benchmark::kMillisecond);

void BM_BuildIndexCompressedMethod0(benchmark::State& state) {
  BuildIndexOver(state, Files().method0, true, std::size_t{1} << 24);
}
BENCHMARK(BM_BuildIndexCompressedMethod0)->Unit(benchmark::kMillisecond);

void BM_BuildIndexCompressedMethod1(benchmark::State& state) {
  BuildIndexOver(state, Files().method1, true, std::size_t{1} << 24);
}
BENCHMARK(BM_BuildIndexCompressedMethod1)->Unit(benchmark::kMillisecond);

// What a normal run does to reach its phrase: open, one index read, one seek, one phrase.
void BM_ReachPhraseThroughIndex(benchmark::State& state) {
  BenchHost host(std::size_t{1} << 24);
  phrases::PhraseSource source = SourceOf(host, Files().text, false);
  const std::string indexName = IndexName();
  phrases::BuildIndex(source, host.files, indexName);
  platform::SeededRandom random(7);
  phrases::PhraseBuffer phrase;
  for (auto _ : state) {
    const auto n = static_cast<std::int32_t>(random.Below(bench::kBenchSayings) + 1);
    phrases::GoToPhrase(source, host.files, indexName, n);
    phrases::ReadPhrase(source, phrase);
    benchmark::DoNotOptimize(phrase.count);
  }
  phrases::CloseSource(source);
}
BENCHMARK(BM_ReachPhraseThroughIndex)->Unit(benchmark::kMicrosecond);

}  // namespace

// Any list of parameters through the command-line reader: the help request, the switches, the
// file name and the search for the phrase file in the working directory, the program's
// directory and along PATH. Input: the parameters, separated by NUL bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/command_line.h"
#include "fuzz_support.h"
#include "platform_testing/fake_host.h"

using namespace mottario;

namespace {

// The places the search looks in, with a few files in each.
void MakePlaces() {
  static const bool made = [] {
    const std::string& dir = fuzz::ScratchDir();
    for (const char* sub : {"/bin", "/path1", "/DIR.MOT"})
      mkdir((dir + sub).c_str(), 0755);
    testing::WriteBytes(dir + "/FRASI.MOT", "Uno (A)\r\n");
    testing::WriteBytes(dir + "/bin/MOTTARIO.MOT", "Due (B)\r\n");
    testing::WriteBytes(dir + "/path1/ALTRO.TXT", "Tre (C)\r\n");
    testing::WriteBytes(dir + "/RO.MOT", "Quattro (D)\r\n");
    chmod((dir + "/RO.MOT").c_str(), 0444);
    return true;
  }();
  FUZZ_CHECK(made);
}

// Works in the scratch directory while an input runs, and goes back to where the process was
// (the fuzzer reads its corpus by names relative to it).
class InScratch {
 public:
  InScratch() : home_(open(".", O_RDONLY | O_DIRECTORY)) {
    FUZZ_CHECK(home_ >= 0 && chdir(fuzz::ScratchDir().c_str()) == 0);
  }
  ~InScratch() {
    FUZZ_CHECK(fchdir(home_) == 0);
    close(home_);
  }
  InScratch(const InScratch&) = delete;
  InScratch& operator=(const InScratch&) = delete;

 private:
  int home_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MakePlaces();
  const InScratch inScratch;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> params;
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(all.find('\0', start), all.size());
    params.push_back(all.substr(start, end - start));
    if (end == all.size())
      break;
    start = end + 1;
  }
  if (size == 0)
    params.clear();
  // Names stay inside the scratch directory: no way up and out of it.
  for (std::string_view p : params) {
    if (p.find("..") != std::string_view::npos)
      return 0;
  }

  testing::FakeHost host;
  host.process.programPath = fuzz::ScratchDir() + "/bin/mottario";
  host.process.environment["PATH"] = fuzz::ScratchDir() + "/nowhere::" + fuzz::ScratchDir() +
                                     "/path1:" + fuzz::ScratchDir() + "/DIR.MOT";
  cmdline::Options options;
  // The reader ends nothing itself: it returns how the program ends.
  const std::optional<cmdline::CommandLineEnd> end =
      cmdline::ReadCommandLine(host.services, params, options, nullptr);
  if (end) {
    FUZZ_CHECK((end->exitCode == 0 && end->message.empty()) ||
               (end->exitCode == 2 && !end->message.empty()));
    return 0;
  }
  // A colour not given is none; one given is in its range.
  FUZZ_CHECK(options.textColour.value_or(0) >= 0 && options.textColour.value_or(0) <= 15);
  FUZZ_CHECK(options.authorColour.value_or(0) >= 0 && options.authorColour.value_or(0) <= 15);
  FUZZ_CHECK(options.backgroundColour.value_or(0) >= 0 &&
             options.backgroundColour.value_or(0) <= 7);
  FUZZ_CHECK(!options.fileName.empty());
  return 0;
}

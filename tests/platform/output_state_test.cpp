// Whether what a console back end wrote reached its output: a reader that quit early is told
// apart from an output that failed.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "pipe_capture.h"
#include "platform/plain_console.h"
#include "platform/terminal_console.h"

namespace mottario::platform {
namespace {

using testing::PipeCapture;

// The output a case hands the back end, and what it keeps open meanwhile.
struct Output {
  std::unique_ptr<PipeCapture> pipe;
  int fd = -1;
  bool ownsFd = false;
  ~Output() {
    if (ownsFd && fd >= 0)
      close(fd);
  }
};

struct OutputCase {
  const char* name;
  std::function<void(Output&)> open;
  OutputState expected;
};

void PrintTo(const OutputCase& c, std::ostream* os) {
  *os << c.name;
}

const OutputCase kOutputCases[] = {
    {"Pipe",
     [](Output& o) {
       o.pipe = std::make_unique<PipeCapture>();
       o.fd = o.pipe->WriteFd();
     },
     OutputState::kWritten},
    // `mottario | head -1`: the reader has gone.
    {"ReaderQuit",
     [](Output& o) {
       o.pipe = std::make_unique<PipeCapture>();
       o.pipe->CloseRead();
       o.fd = o.pipe->WriteFd();
     },
     OutputState::kReaderQuit},
    {"FullDisk",
     [](Output& o) {
       o.fd = open("/dev/full", O_WRONLY);
       o.ownsFd = true;
     },
     OutputState::kFailed},
    // `mottario >&-`: no output at all.
    {"Closed",
     [](Output& o) {
       o.fd = open("/dev/null", O_WRONLY);
       close(o.fd);
     },
     OutputState::kFailed},
};

enum class Kind { kPlain, kTerminal };

class OutputStateTest : public ::testing::TestWithParam<std::tuple<Kind, OutputCase>> {
 protected:
  // A reader that quits shows as EPIPE, as in the program, not as a signal.
  static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }
};

TEST_P(OutputStateTest, TellsWhetherTheTextReachedTheOutput) {
  const auto& [kind, c] = GetParam();
  Output output;
  c.open(output);
  ASSERT_TRUE(output.fd >= 0 || c.expected == OutputState::kFailed);
  std::unique_ptr<ConsoleBackend> backend;
  if (kind == Kind::kPlain) {
    backend = std::make_unique<PlainConsole>(output.fd);
  } else {
    backend = std::make_unique<TerminalConsole>(output.fd, TerminalSize{25, kColumns});
  }
  Console console(25, backend.get());
  console.Write("Chi va piano va sano e va lontano. (Proverbio)");
  console.LineBreak();
  EXPECT_EQ(console.Output(), OutputState::kWritten) << "nothing written out yet";
  EXPECT_EQ(console.FlushScreen(), c.expected);
  EXPECT_EQ(console.Output(), c.expected);
  // The first state stays: later output is not written after a failure.
  console.Write("dopo");
  console.Finish();
  EXPECT_EQ(console.Output(), c.expected);
  if (c.expected == OutputState::kWritten && kind == Kind::kPlain) {
    EXPECT_EQ(output.pipe->Available(), "Chi va piano va sano e va lontano. (Proverbio)\ndopo\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputStateTest,
                         ::testing::Combine(::testing::Values(Kind::kPlain, Kind::kTerminal),
                                            ::testing::ValuesIn(kOutputCases)),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param) == Kind::kPlain
                                                  ? "Plain"
                                                  : "Terminal") +
                                  std::get<1>(test.param).name;
                         });

}  // namespace
}  // namespace mottario::platform

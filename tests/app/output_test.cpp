// A saying counts as shown only once it is written out: the run against a console whose output
// fails at the flush, and the program's binary with its standard output on a full disk, closed,
// or a pipe whose reader quits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/phrase_files.h"
#include "app/run_sequence.h"
#include "cmdline/command_line.h"
#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"

namespace mottario::testing {
namespace {

using platform::OutputState;

const std::string kSayings =
    CrLfLines({"Chi cerca trova. (Proverbio)", "Chi dorme non piglia pesci. (Proverbio)",
               "Volere \x8A potere. (Proverbio)", "Chi va piano va sano. (Proverbio)"});

// A back end whose output turns to a state of the test's choosing when the screen is flushed;
// it keeps the rows the screen held at that moment.
class FlushedOutput : public platform::ConsoleBackend {
 public:
  explicit FlushedOutput(OutputState atFlush) : atFlush_(atFlush) {}
  void FlushScreen(const platform::Console& screen) override {
    flushedRows = ScreenRows(screen);
    state_ = atFlush_;
  }
  OutputState Output() const override { return state_; }
  std::vector<std::string> flushedRows;

 private:
  OutputState atFlush_;
  OutputState state_ = OutputState::kWritten;
};

struct OutputCase {
  const char* name;
  OutputState atFlush;
  int exitCode;
  bool marked;
};

class RunOutputTest : public ::testing::TestWithParam<OutputCase> {};

// The saying is on the screen when it is flushed; a failure leaves the usage file as it was,
// on a first run (none made) and on a later one (its bytes kept); a reader that quit counts as
// a saying shown.
TEST_P(RunOutputTest, MarkedOnlyWhenWritten) {
  const OutputCase& c = GetParam();
  TempDir dir;
  dir.Write("FRASI.TXT", kSayings);
  cmdline::Options options;
  options.typedName = dir.File("FRASI.TXT");
  options.fileName = options.typedName;

  std::string usageBefore;
  for (int run = 0; run < 2; ++run) {
    FakeHost host;
    FlushedOutput output(c.atFlush);
    platform::Console console(25, &output);
    platform::Services services{console,   host.keyboard, host.speaker, host.clock,   host.files,
                                host.heap, host.process,  host.random,  host.messages};
    host.random.values = {static_cast<std::uint32_t>(run)};
    const int exitCode = app::RunSequence(services, options);
    EXPECT_EQ(exitCode, c.exitCode) << "run " << run;
    ASSERT_EQ(output.flushedRows.size(), 1u) << "run " << run;
    EXPECT_EQ(output.flushedRows[0], run == 0 ? "Chi cerca trova. (Proverbio)"
                                              : "Chi dorme non piglia pesci. (Proverbio)");
    EXPECT_EQ(host.heap.Used(), 0u);
    const std::string usageAfter = dir.Exists("FRASI.USO") ? dir.Read("FRASI.USO") : "";
    if (c.marked) {
      EXPECT_EQ(MarkedPhrases(usageAfter).size(), static_cast<std::size_t>(run + 1));
    } else {
      EXPECT_EQ(usageAfter, usageBefore) << "run " << run;
      // The next run of the test starts from a usage file made by a run that succeeded.
      dir.Write("FRASI.USO", UsageFileBytes(4, static_cast<std::int32_t>(kSayings.size()), 0,
                                            std::string(1, '\x04')));
    }
    usageBefore = dir.Exists("FRASI.USO") ? dir.Read("FRASI.USO") : "";
  }
}

INSTANTIATE_TEST_SUITE_P(States, RunOutputTest,
                         ::testing::Values(OutputCase{"Written", OutputState::kWritten, 0, true},
                                           OutputCase{"ReaderQuit", OutputState::kReaderQuit, 0,
                                                      true},
                                           OutputCase{"Failed", OutputState::kFailed, 1, false}),
                         [](const auto& named) { return std::string(named.param.name); });

struct ShellCase {
  const char* name;
  // The run of the program ("$0", in the test's folder) as a shell runs it.
  const char* script;
  int exitCode;
  bool marked;
  bool showsTheSaying;  // its first line reaches the test's pipe
};

class OutputEndToEndTest : public ::testing::TestWithParam<ShellCase> {};

TEST_P(OutputEndToEndTest, ExitStatusAndMark) {
  const ShellCase& c = GetParam();
  TempDir dir;
  dir.Write("FRASI.TXT", kSayings);
  RunRequest request;
  request.program = MottarioBinary();
  request.workingDir = dir.Path().string();
  request.args = {"FRASI.TXT"};
  const RunResult first = RunProgram(request);
  ASSERT_EQ(first.exitCode, 0);
  const std::string usageBefore = dir.Read("FRASI.USO");
  ASSERT_EQ(MarkedPhrases(usageBefore).size(), 1u);

  request.program = "/bin/bash";
  request.args = {"-c", c.script, MottarioBinary()};
  const RunResult run = RunProgram(request);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, c.exitCode);
  EXPECT_EQ(run.err, "");
  const std::string usageAfter = dir.Read("FRASI.USO");
  if (c.marked) {
    EXPECT_EQ(MarkedPhrases(usageAfter).size(), 2u);
  } else {
    EXPECT_EQ(usageAfter, usageBefore) << "no new mark, the file whole";
  }
  if (c.showsTheSaying) {
    EXPECT_TRUE(run.out.ends_with("(Proverbio)\n")) << run.out;
  } else {
    EXPECT_EQ(run.out, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputEndToEndTest,
    ::testing::Values(ShellCase{"FullDisk", "\"$0\" FRASI.TXT > /dev/full", 1, false, false},
                      ShellCase{"Closed", "\"$0\" FRASI.TXT >&-", 1, false, false},
                      ShellCase{"HeadOfOneLine",
                                "\"$0\" FRASI.TXT | head -1; exit \"${PIPESTATUS[0]}\"", 0, true,
                                true},
                      // A pipe whose reader is gone before the first byte: every write meets EPIPE.
                      ShellCase{"ReaderGoneBeforeTheStart",
                                "mkfifo gone && exec 4<>gone 5>gone 4<&- && \"$0\" FRASI.TXT >&5",
                                0, true, false}),
    [](const auto& named) { return std::string(named.param.name); });

}  // namespace
}  // namespace mottario::testing

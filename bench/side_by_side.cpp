// Whole runs of several commands taken in turns, one run of each per round, so that a busy
// spell of a shared machine weighs on all of them alike; prints the median wall time of each
// and its ratio to the first command's.
//
//   side_by_side ROUNDS "FLOOR ARGS..." "COMMAND ARGS..." ...
//
// A command is a program path and its arguments, split at spaces; it runs in the current
// directory with its output thrown away. Ten rounds of warm-up come first, not counted.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kWarmUpRounds = 10;

std::vector<std::string> Words(const char* command) {
  std::istringstream in(command);
  std::vector<std::string> words;
  for (std::string word; in >> word;)
    words.push_back(word);
  return words;
}

// Wall time of one run in milliseconds; a negative value when it could not run or failed.
double TimeOneRun(std::vector<std::string>& words, const posix_spawn_file_actions_t& output) {
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &output, nullptr, argv.data(), environ) != 0)
    return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: side_by_side ROUNDS FLOOR COMMAND...\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  if (rounds < 1) {
    std::fprintf(stderr, "side_by_side: ROUNDS must be a positive number\n");
    return 2;
  }
  std::vector<std::vector<std::string>> commands;
  for (int i = 2; i < argc; ++i) {
    commands.push_back(Words(argv[i]));
    if (commands.back().empty()) {
      std::fprintf(stderr, "side_by_side: empty command\n");
      return 2;
    }
  }
  posix_spawn_file_actions_t output;
  posix_spawn_file_actions_init(&output);
  posix_spawn_file_actions_addopen(&output, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<std::vector<double>> times(commands.size());
  for (int round = -kWarmUpRounds; round < rounds; ++round) {
    for (std::size_t c = 0; c < commands.size(); ++c) {
      const double ms = TimeOneRun(commands[c], output);
      if (ms < 0) {
        std::fprintf(stderr, "side_by_side: \"%s\" did not run or failed\n", argv[c + 2]);
        return 1;
      }
      if (round >= 0)
        times[c].push_back(ms);
    }
  }
  std::vector<double> medians;
  for (std::vector<double>& t : times) {
    std::nth_element(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(t.size() / 2), t.end());
    medians.push_back(t[t.size() / 2]);
  }
  std::printf("| command | median | ratio to the first |\n|---|---|---|\n");
  for (std::size_t c = 0; c < commands.size(); ++c) {
    std::printf("| `%s` | %.3f ms | %.2fx |\n", argv[c + 2], medians[c], medians[c] / medians[0]);
  }
  return 0;
}

// Whole runs of several commands taken in turns, one run of each per round, so that a busy
// spell of a shared machine weighs on all of them alike; prints for each the median and the
// 90th percentile of its wall time, its median's ratio to the first command's and its peak
// memory.
//
// The peak memory is the largest resident set (VmHWM) of the program itself, read at its exit
// in three more runs of each command made under ptrace after the timed ones. The maximum
// resident set size that wait4 reports would not do: a process started by posix_spawn or fork
// carries the high-water mark of the memory it was started from into that figure.
//
//   side_by_side [--warmup N] [--tsv FILE] ROUNDS [-n NAME] [-d DIR] [-p "PREPARE ARGS..."]
//                "FLOOR ARGS..." [-n NAME] [-d DIR] [-p "PREPARE ARGS..."] [-s STATUS]
//                "COMMAND ARGS..." ...
//
// A command is a program and its arguments, split at spaces; a program without a slash is
// looked for along PATH. It runs in the current directory, or in DIR after -d, with standard
// input from /dev/null and its output thrown away. -p gives a command run before each run of
// the next command, in the same directory, untimed (to delete the files a first run makes,
// say); -n names the next command in the table; -s gives the exit status the next command is
// to end with (0 unless said, 1 for a search that finds nothing). Ten rounds of warm-up come first,
// not counted, unless --warmup says otherwise.
// --tsv also writes one line per command: name, median ms, p90 ms, peak KB, separated by tabs.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Command {
  std::string name;
  std::vector<std::string> words;
  std::vector<std::string> prepare;  // empty: nothing to do before a run
  std::string dir;                   // empty: the current directory
  int status = 0;                    // the exit status of a run that went well
  std::vector<double> times;         // milliseconds, one per counted round
  long peakKb = 0;
};

constexpr int kMemoryRuns = 3;

std::vector<std::string> Words(const char* command) {
  std::istringstream in(command);
  std::vector<std::string> words;
  for (std::string word; in >> word;)
    words.push_back(word);
  return words;
}

std::vector<char*> Argv(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

// Wall time in milliseconds of one run to its end; nothing when it could not start or did not
// exit with the status expected.
std::optional<double> RunOnce(std::vector<std::string>& words, const posix_spawn_file_actions_t& io,
                              int expected = 0) {
  std::vector<char*> argv = Argv(words);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &io, nullptr, argv.data(), environ) != 0)
    return std::nullopt;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != expected)
    return std::nullopt;
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// The "VmHWM:" figure of /proc/PID/status in KB; 0 when it cannot be read.
long HighWaterKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0)
      return std::atol(line.c_str() + 6);
  }
  return 0;
}

// Peak resident set in KB of one run, read when the program exits; nothing when it could not
// be traced or did not exit with the status expected.
std::optional<long> PeakOfOneRun(std::vector<std::string>& words, const std::string& dir,
                                 int expected) {
  std::vector<char*> argv = Argv(words);
  const pid_t pid = fork();
  if (pid < 0)
    return std::nullopt;
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
        (!dir.empty() && chdir(dir.c_str()) != 0) ||
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
      _exit(127);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  long peak = 0;
  int status = 0;
  bool first = true;
  while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
    int signal = 0;
    if (first) {  // the stop at the exec
      ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT));
      first = false;
    } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      peak = HighWaterKb(pid);
    } else {
      signal = WSTOPSIG(status);  // passed on as it came
    }
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != expected || peak == 0)
    return std::nullopt;
  return peak;
}

// The value below which the given fraction of the sorted times lie (nearest rank).
double Quantile(const std::vector<double>& sorted, double fraction) {
  const auto rank =
      static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

double Median(const std::vector<double>& sorted) {
  const std::size_t n = sorted.size();
  return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

int Usage() {
  std::fprintf(stderr,
               "usage: side_by_side [--warmup N] [--tsv FILE] ROUNDS [-n NAME] [-p PREPARE] "
               "FLOOR [-n NAME] [-p PREPARE] COMMAND...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int warmUp = 10;
  const char* tsv = nullptr;
  int i = 1;
  for (; i + 1 < argc && argv[i][0] == '-' && argv[i][1] == '-'; i += 2) {
    if (std::strcmp(argv[i], "--warmup") == 0)
      warmUp = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--tsv") == 0)
      tsv = argv[i + 1];
    else
      return Usage();
  }
  if (i >= argc)
    return Usage();
  const int rounds = std::atoi(argv[i++]);
  if (rounds < 1 || warmUp < 0) {
    std::fprintf(stderr, "side_by_side: ROUNDS must be a positive number, N not negative\n");
    return 2;
  }
  std::vector<Command> commands;
  Command next;
  for (; i < argc; ++i) {
    const bool option = std::strcmp(argv[i], "-n") == 0 || std::strcmp(argv[i], "-p") == 0 ||
                        std::strcmp(argv[i], "-d") == 0 || std::strcmp(argv[i], "-s") == 0;
    if (option && i + 1 < argc) {
      if (argv[i][1] == 'n')
        next.name = argv[i + 1];
      else if (argv[i][1] == 'd')
        next.dir = argv[i + 1];
      else if (argv[i][1] == 's')
        next.status = std::atoi(argv[i + 1]);
      else
        next.prepare = Words(argv[i + 1]);
      ++i;
      continue;
    }
    next.words = Words(argv[i]);
    if (next.words.empty()) {
      std::fprintf(stderr, "side_by_side: empty command\n");
      return 2;
    }
    if (next.name.empty())
      next.name = std::string("`") + argv[i] + "`";
    commands.push_back(std::move(next));
    next = Command{};
  }
  if (commands.size() < 2)
    return Usage();

  // Standard input and output from and to /dev/null, and the command's directory.
  std::vector<posix_spawn_file_actions_t> actions(commands.size());
  for (std::size_t c = 0; c < commands.size(); ++c) {
    posix_spawn_file_actions_init(&actions[c]);
    posix_spawn_file_actions_addopen(&actions[c], STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions[c], STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (!commands[c].dir.empty())
      posix_spawn_file_actions_addchdir_np(&actions[c], commands[c].dir.c_str());
  }

  for (int round = -warmUp; round < rounds; ++round) {
    for (std::size_t c = 0; c < commands.size(); ++c) {
      Command& command = commands[c];
      const posix_spawn_file_actions_t& io = actions[c];
      if (!command.prepare.empty() && !RunOnce(command.prepare, io)) {
        std::fprintf(stderr, "side_by_side: the preparation of %s failed\n", command.name.c_str());
        return 1;
      }
      const std::optional<double> ms = RunOnce(command.words, io, command.status);
      if (!ms) {
        std::fprintf(stderr, "side_by_side: %s did not run or failed\n", command.name.c_str());
        return 1;
      }
      if (round >= 0)
        command.times.push_back(*ms);
    }
  }
  for (int run = 0; run < kMemoryRuns; ++run) {
    for (std::size_t c = 0; c < commands.size(); ++c) {
      Command& command = commands[c];
      if (!command.prepare.empty() && !RunOnce(command.prepare, actions[c]))
        return 1;
      const std::optional<long> peak = PeakOfOneRun(command.words, command.dir, command.status);
      if (!peak) {
        std::fprintf(stderr, "side_by_side: %s could not be traced for its memory\n",
                     command.name.c_str());
        return 1;
      }
      command.peakKb = std::max(command.peakKb, *peak);
    }
  }

  std::FILE* table = tsv ? std::fopen(tsv, "w") : nullptr;
  if (tsv && !table) {
    std::fprintf(stderr, "side_by_side: cannot write %s\n", tsv);
    return 1;
  }
  std::printf(
      "| command | median | p90 | ratio to the first | peak memory |\n"
      "|---|---|---|---|---|\n");
  double first = 0;
  for (Command& command : commands) {
    std::sort(command.times.begin(), command.times.end());
    const double median = Median(command.times);
    const double p90 = Quantile(command.times, 0.9);
    if (&command == &commands.front())
      first = median;
    std::printf("| %s | %.3f ms | %.3f ms | %.2fx | %ld KB |\n", command.name.c_str(), median, p90,
                median / first, command.peakKb);
    if (table)
      std::fprintf(table, "%s\t%.4f\t%.4f\t%ld\n", command.name.c_str(), median, p90,
                   command.peakKb);
  }
  if (table)
    std::fclose(table);
  return 0;
}

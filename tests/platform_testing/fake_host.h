// Test doubles of the host services: a recording console, scripted keys, a recording
// speaker, a heap with a budget, a process whose exit is recorded, scripted draws, and
// temporary directories. Files are the real file services, used inside a temporary directory.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix_files.h"
#include "platform/services.h"

namespace mottario::testing {

// Thrown by FakeProcess::Exit so a test can see the exit code of a routine that never returns.
struct ExitCalled {
  int code;
};

// Key bytes from a script. Bytes marked as typed ahead are "waiting"; the rest are answers.
class ScriptedBytes : public platform::ByteSource {
 public:
  explicit ScriptedBytes(std::string script = {}) { Add(script); }
  void Add(std::string_view bytes, bool typedAhead = false);
  std::optional<std::uint8_t> ReadByte(int timeoutMs) override;
  bool ByteWaiting() override;
  bool Interactive() const override { return false; }
  std::size_t Remaining() const { return bytes_.size(); }

 private:
  struct Byte {
    std::uint8_t value;
    bool typedAhead;
  };
  std::deque<Byte> bytes_;
};

class RecordingSpeaker : public platform::Speaker {
 public:
  enum class Kind { Start, Stop, Wait };
  struct Event {
    Kind kind;
    int value;
    friend bool operator==(const Event&, const Event&) = default;
  };
  void StartTone(int hertz) override { events.push_back({Kind::Start, hertz}); }
  void StopTone() override { events.push_back({Kind::Stop, 0}); }
  std::vector<Event> events;
};

// Pauses, recorded among the speaker's events (as Wait) so that a test sees how long each tone
// sounds; the date a test sets (none unless it does).
class RecordingClock : public platform::Clock {
 public:
  explicit RecordingClock(RecordingSpeaker& speaker) : speaker_(speaker) {}
  void Pause(int milliseconds) override {
    speaker_.events.push_back({RecordingSpeaker::Kind::Wait, milliseconds});
  }
  // The waits the user asked for, apart from the pauses.
  void Wait(int milliseconds) override { waits.push_back(milliseconds); }
  std::optional<platform::CalendarDate> Today() override { return today; }

  std::optional<platform::CalendarDate> today;
  std::vector<int> waits;

 private:
  RecordingSpeaker& speaker_;
};

// The file services of a file system without unnamed files: every replacement is a named one.
class NamedReplacementFiles : public platform::PosixFiles {
 protected:
  bool UnnamedReplacements() const override { return false; }
};

class FakeProcess : public platform::Process {
 public:
  std::string ProgramPath() override { return programPath; }
  std::string CurrentDirectory() override { return currentDirectory; }
  std::string Environment(std::string_view name) override;
  [[noreturn]] void Exit(int code) override { throw ExitCalled{code}; }

  std::string programPath;
  std::string currentDirectory;
  std::map<std::string, std::string, std::less<>> environment;
};

// Hands out scripted values first (each taken modulo the bound), then seeded draws.
class ScriptedRandom : public platform::Random {
 public:
  std::uint32_t Below(std::uint32_t bound) override;
  std::deque<std::uint32_t> values;
  std::vector<std::uint32_t> bounds;  // every bound asked for
  platform::SeededRandom fallback{12345};
};

// Messages translated by a table a test fills (Italian text to its translation, both code
// page 437 markup); a text the table lacks stays Italian, as without a catalog.
class FakeMessages : public platform::Messages {
 public:
  std::string Text(std::string_view italian) override;
  std::map<std::string, std::string, std::less<>> translations;
};

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string File(std::string_view name) const { return (path_ / name).string(); }
  void Write(std::string_view name, std::string_view bytes) const;
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

// All doubles wired together; `services` is what the program's logic takes.
struct FakeHost {
  explicit FakeHost(std::size_t heapBudget = 1u << 24, int rows = 25)
      : console(rows), keyboard(keys), heap(heapBudget) {}

  platform::Console console;
  ScriptedBytes keys;
  platform::Keyboard keyboard;
  RecordingSpeaker speaker;
  RecordingClock clock{speaker};
  platform::PosixFiles files;
  platform::Heap heap;
  FakeProcess process;
  ScriptedRandom random;
  FakeMessages messages;
  platform::Services services{console, keyboard, speaker, clock,   files,
                              heap,    process,  random,  messages};
};

// The characters of a console's row up to its last non-blank one as code page 437 bytes: each
// character the byte whose glyph it is, "?" for one that has none.
std::string RowText(const platform::Console& console, int row);
// The rows of a console as code page 437 text, rows 1 to the last non-blank one.
std::vector<std::string> ScreenRows(const platform::Console& console);
// The characters of a console's row up to its last non-blank one in UTF-8, each cell's cluster.
std::string RowUtf8(const platform::Console& console, int row);
// The rows of a console in UTF-8, rows 1 to the last non-blank one.
std::vector<std::string> ScreenUtf8Rows(const platform::Console& console);

// Reads a whole file's bytes; empty when it cannot be read.
std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace mottario::testing

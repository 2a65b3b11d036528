// A pipe that stands in for a back end's output or a terminal's input in the tests.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace mottario::testing {

class PipeCapture {
 public:
  PipeCapture() {
    if (pipe(fds_) != 0)
      throw std::runtime_error("pipe failed");
  }
  ~PipeCapture() {
    for (int fd : fds_) {
      if (fd >= 0)
        close(fd);
    }
  }
  PipeCapture(const PipeCapture&) = delete;
  PipeCapture& operator=(const PipeCapture&) = delete;

  int ReadFd() const { return fds_[0]; }
  int WriteFd() const { return fds_[1]; }

  void Put(std::string_view bytes) const {
    if (write(fds_[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("write to pipe failed");
    }
  }
  // The writing end is closed: a reader sees the end of the input.
  void CloseWrite() {
    close(fds_[1]);
    fds_[1] = -1;
  }
  // The reading end is closed: a writer sees a reader that has quit (EPIPE).
  void CloseRead() {
    close(fds_[0]);
    fds_[0] = -1;
  }
  // What has been written so far, without waiting.
  std::string Available() const {
    fcntl(fds_[0], F_SETFL, fcntl(fds_[0], F_GETFL) | O_NONBLOCK);
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fds_[0], chunk, sizeof chunk)) > 0)
      text.append(chunk, static_cast<std::size_t>(n));
    return text;
  }

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace mottario::testing

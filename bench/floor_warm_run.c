/* The file work of a warm run done by hand, the least a warm run can cost: reads the usage file
 * whole, reads the 4-byte index entry of a phrase drawn at random, reads 4 KB of the phrase file
 * at that offset, marks the phrase by writing its one byte of the usage file in place and writes
 * the phrase's first line to standard output.
 *
 *   floor_warm_run PHRASES USAGE INDEX
 *
 * Built statically, as the program is. Exit code 0 after the line is written, 1 otherwise. */
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { kUsageHeader = 16, kUsageMax = kUsageHeader + 65535, kPhraseRead = 4096 };

int main(int argc, char** argv) {
  if (argc != 4)
    return 1;
  static unsigned char usage[kUsageMax];
  const int usageFd = open(argv[2], O_RDWR);
  if (usageFd < 0)
    return 1;
  const ssize_t usageBytes = read(usageFd, usage, sizeof usage);
  if (usageBytes <= kUsageHeader)
    return 1;

  const int indexFd = open(argv[3], O_RDONLY);
  if (indexFd < 0)
    return 1;
  const off_t entries = lseek(indexFd, 0, SEEK_END) / 4;
  const off_t markable = (off_t)(usageBytes - kUsageHeader) * 8;
  const off_t count = entries < markable ? entries : markable;
  if (count <= 0)
    return 1;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const off_t n = (off_t)(((uint64_t)now.tv_nsec ^ (uint64_t)getpid()) % (uint64_t)count);
  unsigned char entry[4];
  if (pread(indexFd, entry, 4, n * 4) != 4)
    return 1;
  close(indexFd);
  const off_t offset =
      (off_t)entry[0] | (off_t)entry[1] << 8 | (off_t)entry[2] << 16 | (off_t)entry[3] << 24;

  char text[kPhraseRead];
  const int phraseFd = open(argv[1], O_RDONLY);
  if (phraseFd < 0)
    return 1;
  const ssize_t got = pread(phraseFd, text, sizeof text, offset);
  close(phraseFd);
  if (got <= 0)
    return 1;

  unsigned char* mark = &usage[kUsageHeader + n / 8];
  *mark = (unsigned char)(*mark | 1u << (n % 8));
  if (pwrite(usageFd, mark, 1, kUsageHeader + n / 8) != 1)
    return 1;
  close(usageFd);

  const char* end = memchr(text, '\r', (size_t)got);
  const size_t length = end ? (size_t)(end - text) : (size_t)got;
  char line[kPhraseRead + 1];
  memcpy(line, text, length);
  line[length] = '\n';
  return write(STDOUT_FILENO, line, length + 1) == (ssize_t)(length + 1) ? 0 : 1;
}

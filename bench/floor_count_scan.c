/* The least a count of a phrase file's lines can cost: reads the file in 64 KB blocks and
 * counts its CR bytes with memchr, then prints the count.
 *
 *   floor_count_scan FILE
 *
 * Built statically, as the program is. Exit code 0 after the count is written, 1 otherwise. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

enum { kBlock = 65536 };

int main(int argc, char** argv) {
  if (argc != 2)
    return 1;
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0)
    return 1;
  static char block[kBlock];
  unsigned long count = 0;
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) > 0) {
    const char* at = block;
    const char* const end = block + got;
    while ((at = memchr(at, '\r', (size_t)(end - at))) != NULL) {
      ++count;
      ++at;
    }
  }
  close(fd);
  if (got < 0)
    return 1;
  printf("%lu\n", count);
  return 0;
}

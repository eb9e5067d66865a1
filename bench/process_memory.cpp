/*
 * Reads this process's memory figures from the text of /proc/self/status and resets the kernel's
 * peak mark through /proc/self/clear_refs.
 */
#include "process_memory.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace bench {

long long status_bytes(const char *field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(field);
  // The colon test rejects longer names with the same beginning. The kernel reports kB, so "VmRSS:
  // 2048 kB" gives 2097152.
  while (std::getline(status, line))
    if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
      return std::atoll(line.c_str() + length + 1) * 1024;
  return -1;
}

long long resident_bytes() {
  malloc_trim(0);
  return status_bytes("VmRSS");
}

bool reset_peak() {
  std::FILE *file = std::fopen("/proc/self/clear_refs", "w");
  if (!file) return false;
  const bool written = std::fputs("5", file) >= 0;
  // The text is buffered, so a refused write may only show at fclose.
  return std::fclose(file) == 0 && written;
}

}  // namespace bench

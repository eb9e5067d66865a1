// main() of every test program: GoogleTest plus the scratch-folder cleaner.
//
// A program whose tests need the X display that runs them (ctest runs it
// with --needs-display) skips them all when DISPLAY is not set: it says so
// and exits with GUT_SKIP_EXIT_CODE, which ctest counts as skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gut {
void install_scratch_cleaner();
}

namespace {

bool set(const char *variable) {
  const char *value = std::getenv(variable);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  bool needs_display = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--needs-display") == 0) needs_display = true;
  if (needs_display && !set("DISPLAY")) {
    std::printf("skipped: DISPLAY is not set, and these tests open OpenGL windows on it\n");
    return GUT_SKIP_EXIT_CODE;
  }
  gut::install_scratch_cleaner();
  return RUN_ALL_TESTS();
}

// main() of every test program: GoogleTest plus the scratch-folder cleaner.
#include <gtest/gtest.h>

namespace gut {
void install_scratch_cleaner();
}

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gut::install_scratch_cleaner();
  return RUN_ALL_TESTS();
}

// How long the viewer sleeps after a frame, including across the wrap of the
// 32-bit millisecond tick count.

#include "frame_pacing.h"

#include "test_support.h"

namespace {

TEST(FramePacing, SleepsWhatIsLeftOfThePeriod) {
  struct Case {
    Uint32 start, now, delay;
  };
  const Case cases[] = {
      {1000, 1000, 20},                // nothing spent
      {1000, 1007, 13},                //
      {1000, 1019, 1},                 // last millisecond that still sleeps
      {1000, 1020, 0},                 // a whole period: no sleep
      {1000, 1500, 0},                 // a slow frame: no catching up either
      {0xFFFFFFF6u, 0xFFFFFFFFu, 11},  // just before the wrap
      {0xFFFFFFF6u, 4, 6},             // across the wrap: 14 ms spent
      {0xFFFFFFFFu, 19, 0},            // across the wrap: 20 ms spent
      {0xFFFFFFF0u, 0x10, 0},          // across the wrap: 32 ms spent
  };
  for (const Case &c : cases)
    EXPECT_EQ(frame_delay_ms(c.start, c.now), c.delay) << "start " << c.start << ", now " << c.now;
}

}  // namespace

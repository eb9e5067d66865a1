// A table case of a whole-file decoder: a small file built in the test and
// the texels it gives (top row first), or a part of its refusal. Each case
// is also checked cut at every length (refused with a reason, never a
// crash) and at its size limit (the same texels).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder_run.h"
#include "test_support.h"

namespace gut {

struct DecoderCase {
  const char *what;
  std::string file;
  int width = 0, height = 0;
  std::vector<Rgba> texels;  // empty: refused
  const char *refusal = "";
};

inline void check_decoder_case(gu::WholeFileDecoder decode, gu::SizeLimit size_limit,
                               const DecoderCase &c) {
  SCOPED_TRACE(c.what);
  const Decoded d = run_decoder(decode, c.file);
  if (c.texels.empty()) {
    EXPECT_FALSE(d.ok);
    EXPECT_NE(d.why.find(c.refusal), std::string::npos) << "refusal: \"" << d.why << "\"";
    return;
  }
  ASSERT_TRUE(d.ok) << d.why;
  ASSERT_EQ(d.image.width, c.width);
  ASSERT_EQ(d.image.height, c.height);
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      EXPECT_EQ(d.image.at(x, y), c.texels[std::size_t(y) * c.width + x])
          << "texel (" << x << ", " << y << ")";
  // The reader reads no more than the limit: the file cut there is the same.
  const unsigned long long limit = run_size_limit(size_limit, c.file);
  if (limit < c.file.size()) {
    const Decoded at_limit = run_decoder(decode, c.file.substr(0, std::size_t(limit)));
    EXPECT_TRUE(at_limit.ok && at_limit.image.pixels == d.image.pixels)
        << "cut at its size limit of " << limit << ": " << at_limit.why;
  }
  for (std::size_t n = 0; n < c.file.size(); ++n) {
    const Decoded cut = run_decoder(decode, c.file.substr(0, n));
    if (!cut.ok) {
      EXPECT_NE(cut.why, "") << "cut at " << n;
    }
  }
}

}  // namespace gut

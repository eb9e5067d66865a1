// Tent-filter resampling of RGBA images in integer arithmetic.
//
// Along one axis, output texel i of n covers source positions centred on
// c = (i + 1/2) * m / n - 1/2 (m source pixels), and source pixel j weighs
// max(0, 1 - |j - c| / r) with r = max(1, m / n). Scaled by 2n (2m when
// shrinking) that is the integer max(0, 2 max(m, n) - |2nj - (2i + 1)m + n|),
// so no weight depends on how a machine rounds.
//
// The colours are weighted by alpha: a horizontal pass sums w * c * a and
// w * a * 255 for each source row (kept, scaled by 16 and rounded, for the
// rows the vertical taps still need), a vertical pass sums those, and the
// texel is their ratio (straight colours) or their sum over the weights
// (premultiplied).
#include "texture/scale.h"

#include <cstdint>
#include <new>
#include <vector>

namespace {

// A texel's taps along one axis: source indices and integer weights.
struct Taps {
  std::vector<int> start;  // n + 1 offsets into index and weight
  std::vector<int> index;
  std::vector<std::uint64_t> weight;
  std::vector<std::uint64_t> total;  // the weights' sum, by texel
};

void make_taps(int m, int n, Taps &taps) {
  const long long reach = 2LL * (m > n ? m : n);
  taps.start.assign(std::size_t(n) + 1, 0);
  taps.total.assign(std::size_t(n), 0);
  for (int i = 0; i < n; ++i) {
    taps.start[std::size_t(i)] = int(taps.index.size());
    // |2nj - (2i + 1)m + n| < reach for j within [low, high].
    const long long centre = (2LL * i + 1) * m - n;  // 2n * c
    const long long low = (centre - reach) / (2LL * n) - 1;
    const long long high = (centre + reach) / (2LL * n) + 1;
    for (long long j = low; j <= high; ++j) {
      const long long distance = 2LL * n * j - centre;
      const long long w = reach - (distance < 0 ? -distance : distance);
      if (w <= 0) continue;
      const int source = j < 0 ? 0 : j >= m ? m - 1 : int(j);
      // Taps clamped to the same edge pixel are merged.
      if (taps.index.size() > std::size_t(taps.start[std::size_t(i)]) &&
          taps.index.back() == source) {
        taps.weight.back() += std::uint64_t(w);
      } else {
        taps.index.push_back(source);
        taps.weight.push_back(std::uint64_t(w));
      }
      taps.total[std::size_t(i)] += std::uint64_t(w);
    }
  }
  taps.start[std::size_t(n)] = int(taps.index.size());
}

constexpr std::uint64_t KEEP = 16;  // fraction bits kept between the passes, as a factor

std::uint64_t rounded_ratio(std::uint64_t num, std::uint64_t den) {
  return (num + den / 2) / den;
}

}  // namespace

namespace gu {

bool scale_rgba(const unsigned char *src, int src_width, int src_height, unsigned char *dst,
                int dst_width, int dst_height, bool premultiplied) {
  try {
    Taps across, down;
    make_taps(src_width, dst_width, across);
    make_taps(src_height, dst_height, down);
    // The most source rows one output row reads: the ring of kept rows.
    int ring = 1;
    for (int y = 0; y < dst_height; ++y) {
      const int first = down.index[std::size_t(down.start[std::size_t(y)])];
      const int last = down.index[std::size_t(down.start[std::size_t(y) + 1]) - 1];
      if (last - first + 1 > ring) ring = last - first + 1;
    }
    const std::size_t kept_row = std::size_t(dst_width) * 4;
    std::vector<std::uint32_t> kept(kept_row * std::size_t(ring));
    std::vector<int> kept_source(std::size_t(ring), -1);
    const std::size_t src_row = std::size_t(src_width) * 4;

    for (int y = 0; y < dst_height; ++y) {
      const std::size_t t0 = std::size_t(down.start[std::size_t(y)]);
      const std::size_t t1 = std::size_t(down.start[std::size_t(y) + 1]);
      // The horizontal pass of each source row this output row reads.
      for (std::size_t t = t0; t < t1; ++t) {
        const int sy = down.index[t];
        const std::size_t slot = std::size_t(sy % ring);
        if (kept_source[slot] == sy) continue;
        kept_source[slot] = sy;
        const unsigned char *row = src + std::size_t(sy) * src_row;
        std::uint32_t *out = kept.data() + slot * kept_row;
        for (int x = 0; x < dst_width; ++x, out += 4) {
          std::uint64_t sum[4] = {0, 0, 0, 0};
          for (int k = across.start[std::size_t(x)]; k < across.start[std::size_t(x) + 1]; ++k) {
            const unsigned char *p = row + std::size_t(across.index[std::size_t(k)]) * 4;
            const std::uint64_t w = across.weight[std::size_t(k)], a = p[3];
            sum[0] += w * p[0] * a;
            sum[1] += w * p[1] * a;
            sum[2] += w * p[2] * a;
            sum[3] += w * a * 255;
          }
          const std::uint64_t total = across.total[std::size_t(x)];
          for (int c = 0; c < 4; ++c) out[c] = std::uint32_t(rounded_ratio(sum[c] * KEEP, total));
        }
      }
      // The vertical pass.
      unsigned char *d = dst + std::size_t(y) * kept_row;
      const std::uint64_t total = down.total[std::size_t(y)];
      for (int x = 0; x < dst_width; ++x, d += 4) {
        std::uint64_t sum[4] = {0, 0, 0, 0};
        for (std::size_t t = t0; t < t1; ++t) {
          const std::uint32_t *k =
              kept.data() + std::size_t(down.index[t] % ring) * kept_row + std::size_t(x) * 4;
          const std::uint64_t w = down.weight[t];
          for (int c = 0; c < 4; ++c) sum[c] += w * k[c];
        }
        const std::uint64_t unit = total * 255 * KEEP;
        d[3] = static_cast<unsigned char>(rounded_ratio(sum[3], unit));
        for (int c = 0; c < 3; ++c) {
          std::uint64_t v = premultiplied ? rounded_ratio(sum[c], unit)
                            : sum[3] == 0 ? 0
                                          : rounded_ratio(sum[c] * 255, sum[3]);
          d[c] = static_cast<unsigned char>(v > 255 ? 255 : v);
        }
        if (d[3] == 0 && !premultiplied) d[0] = d[1] = d[2] = 0;
      }
    }
    return true;
  } catch (const std::bad_alloc &) {
    return false;
  }
}

void premultiply_rgba(unsigned char *pixels, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, pixels += 4) {
    const unsigned a = pixels[3];
    for (int c = 0; c < 3; ++c) pixels[c] = static_cast<unsigned char>((pixels[c] * a + 127) / 255);
  }
}

}  // namespace gu

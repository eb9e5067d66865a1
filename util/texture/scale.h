// RGBA images resampled to another size and premultiplied, for the texture
// options (texture/upload.h). Internal to the library; not installed.
#pragma once

#include <cstddef>

namespace gu {

// Resamples `src` (src_width x src_height pixels, bytes R, G, B, A, rows
// tight, in any order) to `dst` (dst_width x dst_height, laid out alike):
// a tent filter in each direction whose reach is one pixel of the larger of
// the two sizes (bilinear when growing, an average over each texel's
// footprint when shrinking), the edge pixels repeated past the edges, the
// colours weighted by alpha. With `premultiplied`, each colour comes out
// multiplied by the texel's alpha / 255; else a texel of alpha 0 is
// transparent black. Integer arithmetic throughout, so the texels are the
// same on every machine. False when memory runs out.
bool scale_rgba(const unsigned char *src, int src_width, int src_height, unsigned char *dst,
                int dst_width, int dst_height, bool premultiplied);

// Each pixel's colours multiplied by its alpha / 255, rounded to the
// nearest.
void premultiply_rgba(unsigned char *pixels, std::size_t count);

}  // namespace gu

// S3TC (DXT1, DXT3, DXT5) blocks decoded to RGBA: the two end colours
// widened from 5:6:5 by repeating their top bits; the third and fourth
// (2 c0 + c1) / 3 and (c0 + 2 c1) / 3 truncated, or (c0 + c1) / 2 and black
// (transparent black with DXT1's 1-bit alpha) in a three-colour block, which
// DXT1 alone has (c0 <= c1); DXT3's 4-bit alpha a * 17; DXT5's alpha
// ((8 - i) a0 + (i - 1) a1) / 7 for its six inner codes, or, where
// a0 <= a1, ((6 - i) a0 + (i - 1) a1) / 5 for four of them with 0 and 255.
#include <cstdint>
#include <cstring>

#include "image/file_levels.h"
#include "image/layout.h"

namespace gu {

namespace {

struct Colour {
  int r, g, b;
};

Colour widened(std::uint32_t c) {
  const int r = int(c >> 11) & 31, g = int(c >> 5) & 63, b = int(c) & 31;
  return {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2};
}

}  // namespace

void decode_block(FileLevels::Kind kind, const unsigned char *block, unsigned char out[64]) {
  using Kind = FileLevels::Kind;
  const unsigned char *colour = kind == Kind::dxt3 || kind == Kind::dxt5 ? block + 8 : block;
  const std::uint32_t c0 = le16(colour), c1 = le16(colour + 2);
  const Colour e0 = widened(c0), e1 = widened(c1);
  int palette[4][4];
  const bool four = c0 > c1 || kind == Kind::dxt3 || kind == Kind::dxt5;
  palette[0][0] = e0.r, palette[0][1] = e0.g, palette[0][2] = e0.b, palette[0][3] = 255;
  palette[1][0] = e1.r, palette[1][1] = e1.g, palette[1][2] = e1.b, palette[1][3] = 255;
  if (four) {
    palette[2][0] = (2 * e0.r + e1.r) / 3, palette[2][1] = (2 * e0.g + e1.g) / 3;
    palette[2][2] = (2 * e0.b + e1.b) / 3, palette[2][3] = 255;
    palette[3][0] = (e0.r + 2 * e1.r) / 3, palette[3][1] = (e0.g + 2 * e1.g) / 3;
    palette[3][2] = (e0.b + 2 * e1.b) / 3, palette[3][3] = 255;
  } else {
    palette[2][0] = (e0.r + e1.r) / 2, palette[2][1] = (e0.g + e1.g) / 2;
    palette[2][2] = (e0.b + e1.b) / 2, palette[2][3] = 255;
    palette[3][0] = palette[3][1] = palette[3][2] = 0;
    palette[3][3] = kind == Kind::dxt1_rgba ? 0 : 255;
  }
  for (int i = 0; i < 16; ++i) {
    const int index = (colour[4 + i / 4] >> (2 * (i % 4))) & 3;
    for (int c = 0; c < 4; ++c) out[4 * i + c] = (unsigned char)palette[index][c];
  }
  if (kind == Kind::dxt3) {
    for (int i = 0; i < 16; ++i)
      out[4 * i + 3] = (unsigned char)(((block[i / 2] >> (4 * (i % 2))) & 15) * 17);
  } else if (kind == Kind::dxt5) {
    const int a0 = block[0], a1 = block[1];
    int values[8] = {a0, a1, 0, 0, 0, 0, 0, 255};
    if (a0 > a1) {
      for (int i = 2; i < 8; ++i) values[i] = ((8 - i) * a0 + (i - 1) * a1) / 7;
    } else {
      for (int i = 2; i < 6; ++i) values[i] = ((6 - i) * a0 + (i - 1) * a1) / 5;
    }
    std::uint64_t bits = 0;
    for (int k = 0; k < 6; ++k) bits |= std::uint64_t(block[2 + k]) << (8 * k);
    for (int i = 0; i < 16; ++i) out[4 * i + 3] = (unsigned char)values[(bits >> (3 * i)) & 7];
  }
}

void decode_block_row(const FileLevels &levels, int face, int level, int block_row,
                      unsigned char *rgba) {
  const int width = FileLevels::level_side(levels.width, level);
  const int height = FileLevels::level_side(levels.height, level);
  const int across = (width + 3) / 4;
  const std::size_t block_bytes = std::size_t(levels.block_bytes());
  const std::size_t row_bytes = std::size_t(width) * 4;
  const int rows = height - 4 * block_row < 4 ? height - 4 * block_row : 4;
  const unsigned char *block =
      levels.level(face, level) + std::size_t(block_row) * std::size_t(across) * block_bytes;
  unsigned char texels[64];
  for (int bx = 0; bx < across; ++bx, block += block_bytes) {
    decode_block(levels.kind, block, texels);
    const int columns = width - 4 * bx < 4 ? width - 4 * bx : 4;
    for (int y = 0; y < rows; ++y)
      std::memcpy(rgba + std::size_t(y) * row_bytes + std::size_t(4 * bx) * 4, texels + 16 * y,
                  std::size_t(columns) * 4);
  }
}

void decode_level(const FileLevels &levels, int face, int level, unsigned char *rgba) {
  const int width = FileLevels::level_side(levels.width, level);
  const int height = FileLevels::level_side(levels.height, level);
  const std::size_t row_bytes = std::size_t(width) * 4;
  if (!levels.is_blocks()) {
    std::memcpy(rgba, levels.level(face, level), row_bytes * std::size_t(height));
    return;
  }
  for (int by = 0; by < (height + 3) / 4; ++by)
    decode_block_row(levels, face, level, by, rgba + std::size_t(4 * by) * row_bytes);
}

}  // namespace gu

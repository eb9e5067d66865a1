// The levels and faces of an image as its file holds them, which an open
// image's rows may offer beside its rows (ImageRows::file_levels): S3TC
// (DXT) blocks that OpenGL can take as they are, or RGBA texels, with the
// file's own mipmap levels and a cube map's six faces. Internal to the
// library; not installed.
#pragma once

#include <cstddef>

namespace gu {

struct FileLevels {
  // How a level's bytes hold its texels: DXT1 opaque (the fourth colour of
  // a three-colour block black) or with 1-bit alpha (that colour transparent
  // black), DXT3 (explicit 4-bit alpha), DXT5 (interpolated alpha), each a
  // row of 4 x 4 blocks after another; or RGBA bytes, tight rows.
  enum class Kind { dxt1_rgb, dxt1_rgba, dxt3, dxt5, rgba };
  Kind kind = Kind::rgba;
  int width = 0, height = 0;  // level 0's, in pixels
  int levels = 1;             // levels of each face, level 0 first, each half the last
  int faces = 1;              // 1, or 6 for a cube map: +X, -X, +Y, -Y, +Z, -Z

  // Level `level` of face `face`: `level_bytes(level)` bytes, the top row
  // (or row of blocks) first.
  const unsigned char *level(int face, int level) const {
    return first + std::size_t(face) * face_bytes + offsets[level];
  }
  std::size_t level_bytes(int level) const { return offsets[level + 1] - offsets[level]; }

  bool is_blocks() const { return kind != Kind::rgba; }
  int block_bytes() const { return kind == Kind::dxt1_rgb || kind == Kind::dxt1_rgba ? 8 : 16; }
  static int level_side(int side, int level) {
    const int s = side >> level;
    return s > 0 ? s : 1;
  }
  // The levels of a whole chain from width x height down to 1 x 1.
  static int chain_length(int width, int height) {
    int count = 1;
    for (int w = width, h = height; w > 1 || h > 1; ++count) {
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
    return count;
  }

  static constexpr int MAX_LEVELS = 32;
  const unsigned char *first = nullptr;  // face 0, level 0
  std::size_t face_bytes = 0;            // one face's levels
  std::size_t offsets[MAX_LEVELS + 1] = {};
};

// The texels of a 4 x 4 block of `kind` (not rgba): 16 RGBA texels, row by
// row, each row left to right.
void decode_block(FileLevels::Kind kind, const unsigned char *block, unsigned char texels[64]);

// Row of blocks `block_row` of level `level` of face `face` (not rgba) as up
// to 4 tight RGBA rows, top row first, into `rgba` (4 rows of that level's
// width x 4 bytes; rows past the level's height are not written).
void decode_block_row(const FileLevels &levels, int face, int level, int block_row,
                      unsigned char *rgba);

// Level `level` of face `face` of `levels` as tight RGBA rows, top row first,
// into `rgba` (width x height x 4 bytes of that level).
void decode_level(const FileLevels &levels, int face, int level, unsigned char *rgba);

}  // namespace gu

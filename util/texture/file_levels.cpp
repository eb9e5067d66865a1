// The levels a file holds (a DDS file's, image/file_levels.h) made into the
// bound texture as they are: S3TC blocks with glCompressedTexImage2D, without
// decoding, where the context takes them; the file's own mipmap levels in
// place of a chain made here.
//
// Row 0 of a 2D texture is the image's bottom row, as for every image: DXT
// blocks flip without loss, the rows of blocks in reverse order and each
// block's pixel rows (its colour indices and its alpha) reversed, a level
// of 1 to 3 rows within its one row of blocks. A level of more than 4 rows
// that are not a multiple of 4 cannot be flipped so, and such a file's
// levels go up decoded. A cube map's faces go up as stored, top row first
// (texture/cube_map.cpp).
#include "texture/file_levels.h"

#include <GL/gl.h>
#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "image/file_levels.h"
#include "pixel_transfer.h"

#ifndef GL_COMPRESSED_RGB_S3TC_DXT1_EXT
#define GL_COMPRESSED_RGB_S3TC_DXT1_EXT 0x83F0
#define GL_COMPRESSED_RGBA_S3TC_DXT1_EXT 0x83F1
#define GL_COMPRESSED_RGBA_S3TC_DXT3_EXT 0x83F2
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif

namespace gu {

namespace {

using Bytes = std::unique_ptr<unsigned char[]>;

// ---- Flipping blocks ----------------------------------------------------------

// A whole block's four pixel rows in reverse order: the colour indices a
// byte a row, DXT3's alpha two bytes a row, DXT5's alpha codes 12 bits a row.
inline void flip_whole_block(FileLevels::Kind kind, const unsigned char *from, unsigned char *to) {
  if (kind == FileLevels::Kind::dxt5) {
    to[0] = from[0];
    to[1] = from[1];
    std::uint64_t bits = 0;
    for (int k = 0; k < 6; ++k) bits |= std::uint64_t(from[2 + k]) << (8 * k);
    const std::uint64_t flipped = (bits & 0xFFF) << 36 | ((bits >> 12) & 0xFFF) << 24 |
                                  ((bits >> 24) & 0xFFF) << 12 | ((bits >> 36) & 0xFFF);
    for (int k = 0; k < 6; ++k) to[2 + k] = (unsigned char)(flipped >> (8 * k));
    from += 8, to += 8;
  } else if (kind == FileLevels::Kind::dxt3) {
    for (int r = 0; r < 4; ++r) to[2 * r] = from[6 - 2 * r], to[2 * r + 1] = from[7 - 2 * r];
    from += 8, to += 8;
  }
  to[0] = from[0], to[1] = from[1], to[2] = from[2], to[3] = from[3];
  to[4] = from[7], to[5] = from[6], to[6] = from[5], to[7] = from[4];
}

// A block's pixel rows 0..rows-1 in reverse order (rows 1 to 4).
void flip_block(FileLevels::Kind kind, const unsigned char *from, unsigned char *to, int rows) {
  if (rows == 4) {
    flip_whole_block(kind, from, to);
    return;
  }
  const int bytes = kind == FileLevels::Kind::dxt3 || kind == FileLevels::Kind::dxt5 ? 16 : 8;
  std::memcpy(to, from, std::size_t(bytes));
  unsigned char *colour = to + bytes - 8;
  const unsigned char *colour_from = from + bytes - 8;
  // The colour indices: a byte a row.
  for (int r = 0; r < rows; ++r) colour[4 + r] = colour_from[4 + rows - 1 - r];
  if (kind == FileLevels::Kind::dxt3) {
    // Explicit alpha: two bytes a row.
    for (int r = 0; r < rows; ++r) {
      to[2 * r] = from[2 * (rows - 1 - r)];
      to[2 * r + 1] = from[2 * (rows - 1 - r) + 1];
    }
  } else if (kind == FileLevels::Kind::dxt5) {
    // Alpha codes: 3 bits a pixel, 12 bits a row, in 6 bytes.
    std::uint64_t bits = 0, flipped = 0;
    for (int k = 0; k < 6; ++k) bits |= std::uint64_t(from[2 + k]) << (8 * k);
    flipped = bits;
    for (int r = 0; r < rows; ++r) {
      const std::uint64_t row = (bits >> (12 * (rows - 1 - r))) & 0xFFF;
      flipped = (flipped & ~(std::uint64_t(0xFFF) << (12 * r))) | row << (12 * r);
    }
    for (int k = 0; k < 6; ++k) to[2 + k] = (unsigned char)(flipped >> (8 * k));
  }
}

// Whether a level of `height` rows flips block by block.
bool flips_by_blocks(int height) {
  return height <= 4 || height % 4 == 0;
}

// A level of tight RGBA rows upside down, into `to`.
void flip_rows(const unsigned char *from, int width, int height, unsigned char *to) {
  const std::size_t row_bytes = std::size_t(width) * 4;
  for (int y = 0; y < height; ++y)
    std::memcpy(to + std::size_t(y) * row_bytes, from + std::size_t(height - 1 - y) * row_bytes,
                row_bytes);
}

// A level of blocks upside down, into `to` (as many bytes).
void flip_blocks(FileLevels::Kind kind, const unsigned char *from, int width, int height,
                 unsigned char *to) {
  const int across = (width + 3) / 4, down = (height + 3) / 4;
  const std::size_t block =
      kind == FileLevels::Kind::dxt3 || kind == FileLevels::Kind::dxt5 ? 16 : 8;
  const std::size_t row_bytes = std::size_t(across) * block;
  const int rows = height < 4 ? height : 4;
  for (int by = 0; by < down; ++by)
    for (int bx = 0; bx < across; ++bx)
      flip_block(kind, from + std::size_t(down - 1 - by) * row_bytes + std::size_t(bx) * block,
                 to + std::size_t(by) * row_bytes + std::size_t(bx) * block, rows);
}

using CompressedTexImage2D = void(APIENTRY *)(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint,
                                              GLsizei, const void *);

}  // namespace

GLenum s3tc_format(FileLevels::Kind kind) {
  switch (kind) {
    case FileLevels::Kind::dxt1_rgb:
      return GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
    case FileLevels::Kind::dxt1_rgba:
      return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    case FileLevels::Kind::dxt3:
      return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    case FileLevels::Kind::dxt5:
      return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    case FileLevels::Kind::rgba:
      break;
  }
  return 0;
}

namespace {

// Whether OpenGL decodes a DXT1 block as the format defines it: a block of
// red and green end colours (5:6:5, stored little-endian) whose first two
// texels are those two. A driver that reads the colours as native words
// (Mesa's software rasterisers on a big-endian machine) gives other texels;
// the blocks then go up decoded by the library, so that the texels are the
// same on every machine. Asked once for each renderer and version.
bool decodes_s3tc_as_defined() {
  const char *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
  const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
  const std::string key = std::string(renderer ? renderer : "") + "\n" + (version ? version : "");
  static std::string asked;
  static bool answer = false;
  if (!asked.empty() && asked == key) return answer;
  const auto compressed_image =
      reinterpret_cast<CompressedTexImage2D>(SDL_GL_GetProcAddress("glCompressedTexImage2D"));
  if (!compressed_image) return false;

  // ---- GL state: the 2D binding and the pack state are put back before
  // this returns; the probe's texture is deleted. The caller has set its
  // unpack state aside.
  static const unsigned char BLOCK[8] = {0x00, 0xF8, 0xE0, 0x07, 0x04, 0, 0, 0};
  GLint previous_binding = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous_binding);
  PixelTransferState caller_pack_state;
  const PixelTransferScope pack_scope =
      set_pixel_transfer_aside(&caller_pack_state, PixelDirection::pack, 4);
  GLuint probe = 0;
  glGenTextures(1, &probe);
  glBindTexture(GL_TEXTURE_2D, probe);
  compressed_image(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 4, 0, 8, BLOCK);
  unsigned char texels[64] = {};
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glDeleteTextures(1, &probe);
  glBindTexture(GL_TEXTURE_2D, GLuint(previous_binding));
  while (glGetError() != GL_NO_ERROR) {
  }
  static const unsigned char RED_THEN_GREEN[8] = {255, 0, 0, 255, 0, 255, 0, 255};
  answer = std::memcmp(texels, RED_THEN_GREEN, sizeof RED_THEN_GREEN) == 0;
  asked = key;
  return answer;
}

}  // namespace

bool context_takes_s3tc() {
  return context_has_extension("GL_EXT_texture_compression_s3tc") &&
         (context_version_at_least(1, 3) || context_has_extension("GL_ARB_texture_compression")) &&
         SDL_GL_GetProcAddress("glCompressedTexImage2D") != nullptr && decodes_s3tc_as_defined();
}

bool upload_level(GLenum target, const FileLevels &levels, int level, const unsigned char *bytes,
                  bool compressed) {
  const int width = FileLevels::level_side(levels.width, level);
  const int height = FileLevels::level_side(levels.height, level);
  if (compressed) {
    static const auto compressed_image =
        reinterpret_cast<CompressedTexImage2D>(SDL_GL_GetProcAddress("glCompressedTexImage2D"));
    if (!compressed_image) return false;
    compressed_image(target, level, s3tc_format(levels.kind), width, height, 0,
                     GLsizei(levels.level_bytes(level)), bytes);
    return true;
  }
  glTexImage2D(target, level, 4, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
  return true;
}

FileLevelsResult fill_from_file_levels(const FileLevels &levels, bool build_mipmaps,
                                       std::string &why) {
  // The file's own chain with mipmaps, where it has one; a file of one level
  // gets the chain every image gets (the caller's rows).
  if (build_mipmaps && levels.levels < 2) return FileLevelsResult::not_used;
  const int count = build_mipmaps ? levels.levels : 1;
  bool compressed = levels.is_blocks() && context_takes_s3tc();
  for (int n = 0; n < count && compressed; ++n)
    if (!flips_by_blocks(FileLevels::level_side(levels.height, n))) compressed = false;
  // Level 0 alone, decoded, is what the rows give.
  if (!compressed && count == 1) return FileLevelsResult::not_used;

  std::size_t largest = 0;
  for (int n = 0; n < count; ++n) {
    const std::size_t bytes = compressed
                                  ? levels.level_bytes(n)
                                  : std::size_t(FileLevels::level_side(levels.width, n)) *
                                        std::size_t(FileLevels::level_side(levels.height, n)) * 4;
    if (bytes > largest) largest = bytes;
  }
  // Two buffers: a level decoded, and the same upside down.
  Bytes flipped(new (std::nothrow) unsigned char[largest]);
  Bytes decoded(levels.is_blocks() && !compressed ? new (std::nothrow) unsigned char[largest]
                                                  : nullptr);
  if (!flipped || (levels.is_blocks() && !compressed && !decoded)) {
    why = "out of memory";
    return FileLevelsResult::failed;
  }
  // A chain the file cuts short ends where it ends.
  if (count > 1 && count < FileLevels::chain_length(levels.width, levels.height))
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, count - 1);
  for (int n = 0; n < count; ++n) {
    const int width = FileLevels::level_side(levels.width, n);
    const int height = FileLevels::level_side(levels.height, n);
    if (compressed) {
      flip_blocks(levels.kind, levels.level(0, n), width, height, flipped.get());
    } else if (levels.is_blocks()) {
      decode_level(levels, 0, n, decoded.get());
      flip_rows(decoded.get(), width, height, flipped.get());
    } else {
      flip_rows(levels.level(0, n), width, height, flipped.get());
    }
    if (!upload_level(GL_TEXTURE_2D, levels, n, flipped.get(), compressed)) {
      why = "OpenGL has no glCompressedTexImage2D";
      return FileLevelsResult::failed;
    }
  }
  return FileLevelsResult::made;
}

}  // namespace gu

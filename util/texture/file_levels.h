// Textures of the levels a file holds as they are (image/file_levels.h):
// S3TC blocks uploaded without decoding where the context takes them, and a
// file's own mipmap levels. Internal to the library; not installed.
#pragma once

#include <GL/gl.h>

#include <string>

#include "image/file_levels.h"

namespace gu {

// Whether the current context takes S3TC blocks: GL_EXT_texture_compression_s3tc
// and glCompressedTexImage2D (OpenGL 1.3 or ARB_texture_compression), and a
// DXT1 block given to it decodes as the format defines (asked once a
// renderer, with a 4 x 4 texture made and deleted, the binding and pack
// state put back). Calls OpenGL: the thread that holds the context.
bool context_takes_s3tc();

// OpenGL's internal format for blocks of `kind` (0 for rgba).
GLenum s3tc_format(FileLevels::Kind kind);

// Uploads level `level` of `levels` to `target` from `bytes` (that level's
// bytes as `compressed` says: blocks, or RGBA rows), as it lies in memory.
// False when OpenGL has no glCompressedTexImage2D.
bool upload_level(GLenum target, const FileLevels &levels, int level, const unsigned char *bytes,
                  bool compressed);

enum class FileLevelsResult { made, not_used, failed };

// Fills the bound 2D texture (its unpack state set aside) from face 0 of
// `levels`, row 0 the image's bottom row: with mipmaps, the file's own
// levels (GL_TEXTURE_MAX_LEVEL cut to the last where the file's chain
// stops short); without, level 0. Blocks go up compressed where the context
// takes S3TC and every level flips by blocks, else decoded. not_used when
// the image's rows give the same texture (level 0 alone, decoded; or
// mipmaps asked of a file of one level: the chain is made of the rows);
// failed with `why` set.
FileLevelsResult fill_from_file_levels(const FileLevels &levels, bool build_mipmaps,
                                       std::string &why);

}  // namespace gu

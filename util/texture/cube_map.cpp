// cube_map_from_images and cube_map_from_image: GL_TEXTURE_CUBE_MAP textures
// of six image files, or of a DDS file's six faces.
//
// A face goes up as its picture is stored, top row first: OpenGL's cube-map
// convention puts a face's row 0 at t = 0, which for the four side faces is
// towards +Y, so a picture seen from the cube's centre, its top upwards,
// goes up as it is (the top of the +Y face towards -Z, of the -Y face
// towards +Z). DDS cube maps are laid out so too. With mipmaps the chain is
// gluBuild2DMipmaps' of each face, or a DDS file's own levels.
#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>

#include <memory>
#include <new>
#include <string>

#include "graphics_util.h"
#include "image/file_levels.h"
#include "image/reader.h"
#include "pixel_transfer.h"
#include "texture/file_levels.h"
#include "texture/upload.h"

#ifndef GL_TEXTURE_CUBE_MAP
#define GL_TEXTURE_CUBE_MAP 0x8513
#define GL_TEXTURE_BINDING_CUBE_MAP 0x8514
#define GL_TEXTURE_CUBE_MAP_POSITIVE_X 0x8515
#endif
#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif
#ifndef GL_TEXTURE_WRAP_R
#define GL_TEXTURE_WRAP_R 0x8072
#endif
#ifndef GL_TEXTURE_MAX_LEVEL
#define GL_TEXTURE_MAX_LEVEL 0x813D
#endif

namespace {

using Bytes = std::unique_ptr<unsigned char[]>;

bool context_has_cube_maps() {
  return gu::context_version_at_least(1, 3) || gu::context_has_extension("GL_ARB_texture_cube_map");
}

// The cube-map texture being made: the caller's binding and unpack state
// set aside, and put back unless the texture is kept.
class CubeMap {
 public:
  explicit CubeMap(bool build_mipmaps)
      : unpack_scope_(gu::set_pixel_transfer_aside(&unpack_state_, gu::PixelDirection::unpack, 4)) {
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &previous_binding_);
    glGenTextures(1, &name_);
    glBindTexture(GL_TEXTURE_CUBE_MAP, name_);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER,
                    build_mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  }
  CubeMap(const CubeMap &) = delete;
  CubeMap &operator=(const CubeMap &) = delete;
  ~CubeMap() {
    if (name_ == 0) return;
    glDeleteTextures(1, &name_);
    glBindTexture(GL_TEXTURE_CUBE_MAP, GLuint(previous_binding_));
  }
  // The texture, left bound; the caller owns it.
  GLuint keep() {
    const GLuint name = name_;
    name_ = 0;
    return name;
  }

 private:
  gu::PixelTransferState unpack_state_;
  gu::PixelTransferScope unpack_scope_;
  GLint previous_binding_ = 0;
  GLuint name_ = 0;
};

// Uploads one face of `side` x `side` RGBA rows, top row first; with
// mipmaps, gluBuild2DMipmaps' chain of it (a square: GLU reads nothing past
// its rows, unlike the 2D textures' power-of-two widths of other heights).
// False with SDL's error set.
bool upload_face(const char *function, int face, const unsigned char *rgba, int side,
                 bool build_mipmaps) {
  const GLenum target = GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face);
  if (!build_mipmaps) {
    glTexImage2D(target, 0, 4, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return true;
  }
  const GLint status = gluBuild2DMipmaps(target, 4, side, side, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  if (status != 0) {
    SDL_SetError("%s: cannot build the mipmaps of face %d: %s", function, face,
                 reinterpret_cast<const char *>(gluErrorString(GLenum(status))));
    return false;
  }
  return true;
}

// What every cube-map maker refuses first. False with SDL's error set.
bool can_make_cube_map(const char *function) {
  if (!gu::can_make_texture(function)) return false;
  if (!context_has_cube_maps()) {
    SDL_SetError("%s: the OpenGL context has no cube maps (OpenGL 1.3 or ARB_texture_cube_map)",
                 function);
    return false;
  }
  return true;
}

GLuint from_images(const char *const paths[6], bool build_mipmaps) {
  constexpr const char *FUNCTION = "cube_map_from_images";
  if (!can_make_cube_map(FUNCTION)) return 0;
  if (!paths) {
    SDL_SetError("%s: no file names", FUNCTION);
    return 0;
  }
  CubeMap cube(build_mipmaps);
  int side = 0;
  Bytes rows;
  for (int face = 0; face < 6; ++face) {
    gu::ImageReader image(FUNCTION);
    if (!image.open_file(paths[face])) return 0;
    if (image.width() != image.height() || (face > 0 && image.width() != side)) {
      SDL_SetError(
          "%s: the faces must be square and of one size: %s is %d x %d%s", FUNCTION,
          image.name().c_str(), image.width(), image.height(),
          face > 0 ? (", the first " + std::to_string(side) + " x " + std::to_string(side)).c_str()
                   : "");
      return 0;
    }
    if (face == 0) {
      side = image.width();
      rows.reset(new (std::nothrow) unsigned char[std::size_t(side) * std::size_t(side) * 4]);
      if (!rows) {
        SDL_SetError("%s: cannot load %s: out of memory", FUNCTION, image.name().c_str());
        return 0;
      }
    }
    if (!image.read_rows(rows.get(), std::ptrdiff_t(side) * 4, side)) return 0;
    if (!upload_face(FUNCTION, face, rows.get(), side, build_mipmaps)) return 0;
  }
  return cube.keep();
}

GLuint from_image(const char *path, bool build_mipmaps) {
  constexpr const char *FUNCTION = "cube_map_from_image";
  if (!can_make_cube_map(FUNCTION)) return 0;
  gu::ImageReader image(FUNCTION);
  if (!image.open_file(path)) return 0;
  const gu::FileLevels *levels = image.file_levels();
  if (!levels || levels->faces != 6) {
    SDL_SetError("%s: %s is not a cube map (a DDS file of six faces)", FUNCTION,
                 image.name().c_str());
    return 0;
  }
  const int side = levels->width;
  if (levels->height != side) {
    SDL_SetError("%s: the faces of %s are not square (%d x %d)", FUNCTION, image.name().c_str(),
                 levels->width, levels->height);
    return 0;
  }
  CubeMap cube(build_mipmaps);
  // The file's own levels with mipmaps; a file of one level gets GLU's chain.
  const bool own_chain = build_mipmaps && levels->levels > 1;
  const int count = own_chain ? levels->levels : 1;
  const bool compressed = levels->is_blocks() && gu::context_takes_s3tc();
  Bytes decoded;
  // A face decoded: where the blocks cannot go up as they are, and for
  // GLU's chain of a file of one level.
  if (!compressed || (build_mipmaps && !own_chain)) {
    decoded.reset(new (std::nothrow) unsigned char[std::size_t(side) * std::size_t(side) * 4]);
    if (!decoded) {
      SDL_SetError("%s: cannot load %s: out of memory", FUNCTION, image.name().c_str());
      return 0;
    }
  }
  if (own_chain && count < gu::FileLevels::chain_length(side, side))
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, count - 1);
  for (int face = 0; face < 6; ++face) {
    const GLenum target = GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face);
    if (build_mipmaps && !own_chain) {
      gu::decode_level(*levels, face, 0, decoded.get());
      if (!upload_face(FUNCTION, face, decoded.get(), side, true)) return 0;
      continue;
    }
    for (int n = 0; n < count; ++n) {
      const unsigned char *bytes = levels->level(face, n);
      if (!compressed) {
        gu::decode_level(*levels, face, n, decoded.get());
        bytes = decoded.get();
      }
      if (!gu::upload_level(target, *levels, n, bytes, compressed)) {
        SDL_SetError("%s: OpenGL has no glCompressedTexImage2D", FUNCTION);
        return 0;
      }
    }
  }
  return cube.keep();
}

}  // namespace

GLuint cube_map_from_images(const char *const paths[6], bool build_mipmaps) {
  try {
    return from_images(paths, build_mipmaps);
  } catch (const std::bad_alloc &) {
    SDL_SetError("cube_map_from_images: out of memory");
    return 0;
  }
}

GLuint cube_map_from_image(const char *path, bool build_mipmaps) {
  try {
    return from_image(path, build_mipmaps);
  } catch (const std::bad_alloc &) {
    SDL_SetError("cube_map_from_image: out of memory");
    return 0;
  }
}

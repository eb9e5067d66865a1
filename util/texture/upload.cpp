// The OpenGL half of every texture maker: an image the reader has open made
// into an OpenGL texture whose row 0 is the image's bottom row.
//
// The image reader (image/reader.h) gives the image's RGBA8888 rows, top
// row first, a strip at a time; the texture's storage is made first, and
// each strip goes up with glTexSubImage2D, laid out bottom row first as it
// is read, and is halved into the next level's strip as it passes (GLU's
// arithmetic, for power-of-two sizes). chain_matches_glu sends the
// mipmapped sizes whose chain is not built here to gluBuild2DMipmaps, with
// the rows held whole. The options that change the texels (premultiplied
// alpha, the top row first, another size) are applied to the image held
// whole, which then goes the same way.
#include "texture/upload.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "image/reader.h"
#include "pixel_rows.h"
#include "pixel_transfer.h"
#include "texture/file_levels.h"
#include "texture/scale.h"

namespace {

using Bytes = std::unique_ptr<Uint8[]>;

Bytes allocate_bytes(std::size_t count) {
  return Bytes(new (std::nothrow) Uint8[count]);
}

using gu::load_u32;
using gu::store_u32;

// ---- Mipmap chain --------------------------------------------------------
//
// For power-of-two images gluBuild2DMipmaps halves each level by averaging
// 2 x 2 texels, (a + b + c + d + 2) / 4 per channel, and a level one texel
// wide or high by averaging pairs, (a + b) / 2, down to 1 x 1; it uploads
// every level with glTexImage2D. The chain below makes the same texels with
// word-wide arithmetic on two channels at a time. Other sizes are rescaled by
// GLU first and stay with GLU.

constexpr Uint32 EVEN_BYTES = 0x00FF00FFu;

Uint32 average4(Uint32 a, Uint32 b, Uint32 c, Uint32 d) {
  const Uint32 low =
      (a & EVEN_BYTES) + (b & EVEN_BYTES) + (c & EVEN_BYTES) + (d & EVEN_BYTES) + 0x00020002u;
  const Uint32 high = ((a >> 8) & EVEN_BYTES) + ((b >> 8) & EVEN_BYTES) + ((c >> 8) & EVEN_BYTES) +
                      ((d >> 8) & EVEN_BYTES) + 0x00020002u;
  return ((low >> 2) & EVEN_BYTES) | ((high >> 2) & EVEN_BYTES) << 8;
}

Uint32 average2(Uint32 a, Uint32 b) {
  const Uint32 low = (a & EVEN_BYTES) + (b & EVEN_BYTES);
  const Uint32 high = ((a >> 8) & EVEN_BYTES) + ((b >> 8) & EVEN_BYTES);
  return ((low >> 1) & EVEN_BYTES) | ((high >> 1) & EVEN_BYTES) << 8;
}

// One level down from a width x height level (not both 1).
void halve(const Uint8 *src, int width, int height, Uint8 *dst) {
  if (width > 1 && height > 1) {
    const std::size_t src_row = std::size_t(width) * 4;
    for (int y = 0; y < height / 2; ++y) {
      const Uint8 *top = src + std::size_t(2 * y) * src_row, *bottom = top + src_row;
      for (int x = 0; x < width / 2; ++x, top += 8, bottom += 8, dst += 4)
        store_u32(dst, average4(load_u32(top), load_u32(top + 4), load_u32(bottom),
                                load_u32(bottom + 4)));
    }
  } else {
    const int count = (width > 1 ? width : height) / 2;
    for (int i = 0; i < count; ++i, src += 8, dst += 4)
      store_u32(dst, average2(load_u32(src), load_u32(src + 4)));
  }
}

bool is_power_of_two(int n) {
  return n > 0 && (n & (n - 1)) == 0;
}

// Whether the hand-made chain gives what gluBuild2DMipmaps gives for these
// rows: a power-of-two size that GL takes as it is (GLU asks the proxy
// texture the same question, at level 1, and shrinks the image if not). The
// rows are read as the tight array they are, since the caller's unpack state
// is set aside for every upload.
bool chain_matches_glu(int width, int height) {
  if (!is_power_of_two(width) || !is_power_of_two(height)) return false;
  const GLsizei level_one_width = width > 1 ? width / 2 : 1;
  const GLsizei level_one_height = height > 1 ? height / 2 : 1;
  glTexImage2D(GL_PROXY_TEXTURE_2D, 1, 4, level_one_width, level_one_height, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, nullptr);
  GLint proxy_width = 0;
  glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &proxy_width);
  return proxy_width != 0;
}

// ---- Uploads in strips -------------------------------------------------------
//
// The texture's storage is made first, every level at once, smallest level
// first: Mesa sizes its storage from the first level it is given, and from a
// level 0 it can make that level alone, then a second storage for the whole
// chain at the first draw (at 4096^2, 9.3 bytes a pixel until then against
// 5.3). The rows then arrive top first (the texture's last row first),
// STRIP_ROWS at a time, each strip laid out bottom row first, and go up with
// glTexSubImage2D; with mipmaps each strip is halved into the next level's
// strip as it passes, so no level is ever held whole. Strips of every level
// start at an even row and hold an even number of rows (or the level's
// single row), so each 2 x 2 average of the chain sees the rows it would see
// in the whole level.

constexpr int STRIP_ROWS = 32;
constexpr int MAX_LEVELS = 32;

// Whether OpenGL holds storage for level 0 of the bound texture. A
// glTexImage2D that runs out of memory still records the level's size (Mesa
// does), so the size alone does not tell; a framebuffer with the level
// attached is complete only when the storage is there. Contexts without
// framebuffer objects (OpenGL 3.0, ARB_framebuffer_object) are not asked.
bool storage_is_there() {
  using GenFramebuffers = void (*)(GLsizei, GLuint *);
  using DeleteFramebuffers = void (*)(GLsizei, const GLuint *);
  using BindFramebuffer = void (*)(GLenum, GLuint);
  using FramebufferTexture2D = void (*)(GLenum, GLenum, GLenum, GLuint, GLint);
  using CheckFramebufferStatus = GLenum (*)(GLenum);
  if (!gu::context_version_at_least(3, 0) &&
      !gu::context_has_extension("GL_ARB_framebuffer_object"))
    return true;
  const auto gen = reinterpret_cast<GenFramebuffers>(SDL_GL_GetProcAddress("glGenFramebuffers"));
  const auto bind = reinterpret_cast<BindFramebuffer>(SDL_GL_GetProcAddress("glBindFramebuffer"));
  const auto attach =
      reinterpret_cast<FramebufferTexture2D>(SDL_GL_GetProcAddress("glFramebufferTexture2D"));
  const auto check =
      reinterpret_cast<CheckFramebufferStatus>(SDL_GL_GetProcAddress("glCheckFramebufferStatus"));
  const auto remove =
      reinterpret_cast<DeleteFramebuffers>(SDL_GL_GetProcAddress("glDeleteFramebuffers"));
  if (!gen || !bind || !attach || !check || !remove) return true;

  // ---- GL state: the caller's read and draw framebuffer bindings are put
  // back before this returns. Only the read binding is changed, but
  // sdl12-compat's glBindFramebuffer (what SDL_GL_GetProcAddress gives there)
  // binds its own idea of the draw framebuffer along with it, which misses
  // bindings the caller made through OpenGL itself.
  GLint texture = 0, previous_read_framebuffer = 0, previous_draw_framebuffer = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous_read_framebuffer);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous_draw_framebuffer);
  GLuint framebuffer = 0;
  gen(1, &framebuffer);
  bind(GL_READ_FRAMEBUFFER, framebuffer);
  attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GLuint(texture), 0);
  const GLenum status = check(GL_READ_FRAMEBUFFER);
  bind(GL_READ_FRAMEBUFFER, GLuint(previous_read_framebuffer));
  bind(GL_DRAW_FRAMEBUFFER, GLuint(previous_draw_framebuffer));
  remove(1, &framebuffer);
  return status == GL_FRAMEBUFFER_COMPLETE;
}

struct LevelStrip {
  int width = 0, height = 0;
  int capacity = 0;  // rows: STRIP_ROWS, or the level's height if smaller
  int uploaded = 0;  // rows uploaded, from the level's top row down
  int filled = 0;    // rows waiting at the end of `rows` (levels 1 and smaller)
  Uint8 *rows = nullptr;
};

struct StripUpload {
  int level_count = 0;
  LevelStrip levels[MAX_LEVELS];
  Bytes strips;  // every level's strip, in one block
};

int level_count_of(int width, int height, bool build_mipmaps) {
  int count = 1;
  if (build_mipmaps)
    for (int w = width, h = height; w > 1 || h > 1; ++count) {
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
  return count;
}

// What became of the storage of the texture.
enum class Storage {
  made,
  refused,    // a size OpenGL does not take: the texture stays without an image
  no_memory,  // for the strips or for OpenGL's storage; SDL's error is set
};

// The strips of every level and the storage of the bound texture. OpenGL's
// own error (a size it refuses, no memory) is left for glGetError. The strips
// are one block, so that it goes back to the system as a whole when freed.
Storage begin_strip_upload(int width, int height, bool build_mipmaps, StripUpload &upload) {
  upload.level_count = level_count_of(width, height, build_mipmaps);
  std::size_t strip_bytes = 0;
  for (int n = 0, w = width, h = height; n < upload.level_count; ++n) {
    LevelStrip &level = upload.levels[n];
    level.width = w;
    level.height = h;
    level.capacity = h < STRIP_ROWS ? h : STRIP_ROWS;
    strip_bytes += std::size_t(w) * std::size_t(level.capacity) * 4;
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  upload.strips = allocate_bytes(strip_bytes);
  if (!upload.strips) {
    SDL_OutOfMemory();
    return Storage::no_memory;
  }
  Uint8 *rows = upload.strips.get();
  for (int n = 0; n < upload.level_count; ++n) {
    LevelStrip &level = upload.levels[n];
    level.rows = rows;
    rows += std::size_t(level.width) * std::size_t(level.capacity) * 4;
  }
  for (int n = upload.level_count - 1; n >= 0; --n)
    glTexImage2D(GL_TEXTURE_2D, n, 4, upload.levels[n].width, upload.levels[n].height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
  GLint made_width = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &made_width);
  if (made_width != width) return Storage::refused;
  if (!storage_is_there()) {
    SDL_SetError("OpenGL has no memory for a %d x %d texture", width, height);
    return Storage::no_memory;
  }
  return Storage::made;
}

// Uploads `count` tight rows of level `n` (bottom row first) below the rows
// uploaded so far, then halves them into level n + 1's strip, which fills
// from its end and goes up in turn once it is full.
void upload_strip(StripUpload &upload, int n, const Uint8 *rows, int count) {
  LevelStrip &level = upload.levels[n];
  glTexSubImage2D(GL_TEXTURE_2D, n, 0, level.height - level.uploaded - count, level.width, count,
                  GL_RGBA, GL_UNSIGNED_BYTE, rows);
  level.uploaded += count;
  if (n + 1 >= upload.level_count) return;
  LevelStrip &next = upload.levels[n + 1];
  const int halved_rows = level.height > 1 ? count / 2 : 1;
  next.filled += halved_rows;
  halve(rows, level.width, level.height > 1 ? count : 1,
        next.rows + std::size_t(next.capacity - next.filled) * std::size_t(next.width) * 4);
  if (next.filled == next.capacity) {
    upload_strip(upload, n + 1, next.rows, next.filled);
    next.filled = 0;
  }
}

// Fills the bound texture from the image in strips: level 0 and, with
// mipmaps (a size whose chain is built here), every smaller level. A size
// OpenGL refuses leaves the texture without an image, as glTexImage2D does.
// False with SDL's error set.
bool any_below_opaque(const Uint8 *rows, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i)
    if (rows[i * 4 + 3] != 255) return true;
  return false;
}

bool fill_in_strips(gu::ImageReader &image, bool build_mipmaps, bool &transparent) {
  StripUpload upload;
  switch (begin_strip_upload(image.width(), image.height(), build_mipmaps, upload)) {
    case Storage::made:
      break;
    case Storage::refused:
      return true;
    case Storage::no_memory:
      SDL_SetError("%s: cannot make the texture of %s: %s", image.function(), image.name().c_str(),
                   SDL_GetError());
      return false;
  }
  const LevelStrip &level = upload.levels[0];
  const std::ptrdiff_t row_bytes = std::ptrdiff_t(level.width) * 4;
  for (int t = 0; t < level.height; t += level.capacity) {
    const int count = level.height - t < level.capacity ? level.height - t : level.capacity;
    if (!image.read_rows(level.rows + (count - 1) * row_bytes, -row_bytes, count)) return false;
    if (!transparent)
      transparent = any_below_opaque(level.rows, std::size_t(level.width) * std::size_t(count));
    upload_strip(upload, 0, level.rows, count);
  }
  return true;
}

// Fills the bound texture with the chain gluBuild2DMipmaps makes of the
// image held whole. False with SDL's error set.
//
// GLU 9.0 reads one pixel past the last row when it rescales the height
// alone (a power-of-two width, another height: 16 x 7, 8 x 3, 1 x 3):
// its box filter takes the column after the last one at weight 0. The
// rows are held with one pixel of zeros after them, so that read stays in
// the buffer and adds nothing to the texels.
constexpr std::size_t glu_overread_bytes = 4;

bool fill_with_glu(gu::ImageReader &image) {
  const int width = image.width(), height = image.height();
  const std::ptrdiff_t row_bytes = std::ptrdiff_t(width) * 4;
  const std::size_t image_bytes = std::size_t(row_bytes) * std::size_t(height);
  const Bytes rows = allocate_bytes(image_bytes + glu_overread_bytes);
  if (!rows) {
    SDL_SetError("%s: cannot load %s: out of memory", image.function(), image.name().c_str());
    return false;
  }
  std::memset(rows.get() + image_bytes, 0, glu_overread_bytes);
  if (!image.read_rows(rows.get() + (height - 1) * row_bytes, -row_bytes, height)) return false;
  const GLint status =
      gluBuild2DMipmaps(GL_TEXTURE_2D, 4, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.get());
  if (status != 0) {
    SDL_SetError("%s: cannot build the mipmaps of %s: %s", image.function(), image.name().c_str(),
                 reinterpret_cast<const char *>(gluErrorString(GLenum(status))));
    return false;
  }
  return true;
}

// ---- Options -----------------------------------------------------------

// The largest power of two not above n (n >= 1), and the smallest not below.
int power_of_two_below(int n) {
  int p = 1;
  while (p <= n / 2) p *= 2;
  return p;
}
int power_of_two_above(int n) {
  int p = 1;
  while (p < n && p < (1 << 30)) p *= 2;
  return p;
}

// Whether the context takes a level 0 of this size, by the proxy texture.
bool proxy_takes(int width, int height) {
  glTexImage2D(GL_PROXY_TEXTURE_2D, 0, 4, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  GLint proxy_width = 0;
  glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &proxy_width);
  return proxy_width != 0;
}

// The size of the texture made of a width x height image: the image's own,
// the next powers of two with power_of_two, and, where the settings fit the
// texture to the context, a size it takes (within GL_MAX_TEXTURE_SIZE,
// powers of two on a context without others, and one the proxy texture
// takes, halving the longer side until it does).
void texture_size(const gu::TextureSettings &settings, int width, int height, int &texture_width,
                  int &texture_height) {
  texture_width = width;
  texture_height = height;
  if (settings.power_of_two) {
    texture_width = power_of_two_above(width);
    texture_height = power_of_two_above(height);
  }
  if (!settings.fit_to_context) return;
  const bool powers_only = !gu::context_version_at_least(2, 0) &&
                           !gu::context_has_extension("GL_ARB_texture_non_power_of_two");
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  if (max_size < 1) max_size = 1;
  int *sides[2] = {&texture_width, &texture_height};
  for (int *side : sides) {
    if (powers_only) *side = power_of_two_above(*side);
    if (*side > max_size) *side = powers_only ? power_of_two_below(max_size) : max_size;
  }
  while ((texture_width > 1 || texture_height > 1) && !proxy_takes(texture_width, texture_height)) {
    int &longer = texture_width >= texture_height ? texture_width : texture_height;
    longer = longer / 2 > 1 ? longer / 2 : 1;
  }
}

// An image held whole, RGBA rows tight, handed to the upload top row first
// (the texture's last row) or, for a texture whose row 0 is the image's
// top row, bottom row first.
class HeldRows : public gu::ImageRows {
 public:
  HeldRows(Bytes pixels, int width, int height, bool reversed)
      : pixels_(std::move(pixels)), reversed_(reversed) {
    width_ = width;
    height_ = height;
  }
  bool read_rows(unsigned char *first, std::ptrdiff_t stride, int count,
                 std::string &why) override {
    if (count > height_ - next_row_) {
      why = "read past the last row";
      return false;
    }
    const std::size_t row_bytes = std::size_t(width_) * 4;
    for (int i = 0; i < count; ++i, ++next_row_) {
      const int row = reversed_ ? height_ - 1 - next_row_ : next_row_;
      std::memcpy(first + i * stride, pixels_.get() + std::size_t(row) * row_bytes, row_bytes);
    }
    return true;
  }

 private:
  Bytes pixels_;
  bool reversed_;
  int next_row_ = 0;
};

// Reads the whole image and makes the rows of the texture the settings ask
// for: premultiplied, scaled to texture_width x texture_height, in the row
// order they ask. Null with SDL's error set.
std::unique_ptr<gu::ImageRows> transformed_rows(gu::ImageReader &image,
                                                const gu::TextureSettings &settings,
                                                int texture_width, int texture_height) {
  const int width = image.width(), height = image.height();
  const std::size_t pixels = std::size_t(width) * std::size_t(height);
  Bytes rows = allocate_bytes(pixels * 4);
  if (!rows) {
    SDL_SetError("%s: cannot load %s: out of memory", image.function(), image.name().c_str());
    return nullptr;
  }
  if (!image.read_rows(rows.get(), std::ptrdiff_t(width) * 4, height)) return nullptr;
  if (texture_width != width || texture_height != height) {
    Bytes scaled = allocate_bytes(std::size_t(texture_width) * std::size_t(texture_height) * 4);
    if (!scaled || !gu::scale_rgba(rows.get(), width, height, scaled.get(), texture_width,
                                   texture_height, settings.premultiply_alpha)) {
      SDL_SetError("%s: cannot scale %s to %d x %d: out of memory", image.function(),
                   image.name().c_str(), texture_width, texture_height);
      return nullptr;
    }
    rows = std::move(scaled);
  } else if (settings.premultiply_alpha) {
    gu::premultiply_rgba(rows.get(), pixels);
  }
  std::unique_ptr<gu::ImageRows> held(new (std::nothrow) HeldRows(
      std::move(rows), texture_width, texture_height, settings.top_row_first));
  if (!held)
    SDL_SetError("%s: cannot load %s: out of memory", image.function(), image.name().c_str());
  return held;
}

// Sets one parameter of the bound texture and checks that OpenGL took it.
// False with SDL's error set.
bool set_parameter(const gu::ImageReader &image, GLenum parameter, const char *name, GLint value) {
  glTexParameteri(GL_TEXTURE_2D, parameter, value);
  GLint taken = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, parameter, &taken);
  if (taken == value) return true;
  while (glGetError() != GL_NO_ERROR) {
  }
  SDL_SetError("%s: this OpenGL context does not take %s 0x%04X", image.function(), name,
               unsigned(value));
  return false;
}

bool set_parameters(const gu::ImageReader &image, const gu::TextureSettings &settings) {
  if (!set_parameter(image, GL_TEXTURE_MIN_FILTER, "min_filter", settings.min_filter) ||
      !set_parameter(image, GL_TEXTURE_MAG_FILTER, "mag_filter", settings.mag_filter))
    return false;
  return settings.wrap == 0 || (set_parameter(image, GL_TEXTURE_WRAP_S, "wrap", settings.wrap) &&
                                set_parameter(image, GL_TEXTURE_WRAP_T, "wrap", settings.wrap));
}

// Whether some texel of the bound texture's level 0 has alpha below 255, as
// OpenGL holds it (GLU may have scaled the image). The caller's pack state
// is set aside for the read.
bool level_zero_has_transparency(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  const std::size_t pixels = std::size_t(width) * std::size_t(height);
  const Bytes texels = allocate_bytes(pixels * 4);
  if (!texels) return false;
  gu::PixelTransferState caller_pack_state;
  const gu::PixelTransferScope pack_scope =
      gu::set_pixel_transfer_aside(&caller_pack_state, gu::PixelDirection::pack, 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.get());
  return any_below_opaque(texels.get(), pixels);
}

// What OpenGL holds of the bound texture: level 0's size and the levels.
void describe_bound_texture(gu::TextureMade &made) {
  GLint width = 0, height = 0, max_size = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  made.texture_width = width;
  made.texture_height = height;
  int last_level = 0;
  while ((1 << last_level) < max_size && last_level < MAX_LEVELS - 1) ++last_level;
  made.levels = 0;
  for (int level = 0; level <= last_level; ++level) {
    GLint level_width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &level_width);
    if (level_width == 0) break;
    made.levels = level + 1;
  }
}

}  // namespace

namespace gu {

bool can_make_texture(const char *function) {
  // glGet is never compiled into a list: this asks the state as it is.
  GLint list = 0;
  glGetIntegerv(GL_LIST_INDEX, &list);
  if (list == 0) return true;
  SDL_SetError(
      "%s: cannot make a texture while display list %d is being compiled (between glNewList and "
      "glEndList)",
      function, int(list));
  return false;
}

GLuint texture_from_reader(ImageReader &image, const TextureSettings &settings, TextureMade *made) {
  // ---- GL state: the previous binding is kept for the failures that can
  // happen once the texture exists. On success the new texture stays bound.
  // The caller's unpack state (pixel store and unpack buffer) is set aside
  // for every upload, GLU's included, and comes back on every path out; the
  // pack state likewise for the one read-back (level 0 of a chain GLU made,
  // for the info). The proxy texture's size is all the rest that changes.
  GLint previous_binding = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous_binding);
  PixelTransferState caller_unpack_state;
  const PixelTransferScope unpack_scope =
      set_pixel_transfer_aside(&caller_unpack_state, PixelDirection::unpack, 4);

  const int image_width = image.width(), image_height = image.height();
  int texture_width = image_width, texture_height = image_height;
  texture_size(settings, image_width, image_height, texture_width, texture_height);

  // ---- Pixels: the options that change the texels make the image held
  // whole, and those rows go up instead of the reader's.
  ImageReader transformed(image.function());
  ImageReader *source = &image;
  if (settings.premultiply_alpha || settings.top_row_first || texture_width != image_width ||
      texture_height != image_height) {
    std::unique_ptr<ImageRows> rows =
        transformed_rows(image, settings, texture_width, texture_height);
    if (!rows) return 0;
    if (!transformed.open_rows(std::move(rows), image.name(), image.format())) return 0;
    source = &transformed;
  }

  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  bool filled = false, transparent = false, read_back = false;
  if (set_parameters(*source, settings)) {
    try {
      // A file's own levels where it holds them (DDS) and the rows go up
      // unchanged; else the rows.
      std::string why;
      const FileLevels *levels = source == &image ? image.file_levels() : nullptr;
      const FileLevelsResult stored =
          levels ? fill_from_file_levels(*levels, settings.build_mipmaps, why)
                 : FileLevelsResult::not_used;
      if (stored == FileLevelsResult::failed) {
        SDL_SetError("%s: cannot make the texture of %s: %s", image.function(),
                     image.name().c_str(), why.c_str());
      } else if (stored == FileLevelsResult::made) {
        filled = read_back = true;
      } else {
        read_back = settings.build_mipmaps && !chain_matches_glu(source->width(), source->height());
        filled = read_back ? fill_with_glu(*source)
                           : fill_in_strips(*source, settings.build_mipmaps, transparent);
      }
    } catch (...) {
      glDeleteTextures(1, &name);
      glBindTexture(GL_TEXTURE_2D, GLuint(previous_binding));
      throw;
    }
  }
  if (!filled) {
    glDeleteTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous_binding));
    return 0;
  }
  if (made) {
    made->image_width = image_width;
    made->image_height = image_height;
    made->format = image.format();
    describe_bound_texture(*made);
    made->has_transparency =
        read_back ? level_zero_has_transparency(made->texture_width, made->texture_height)
                  : transparent;
  }
  return name;
}

}  // namespace gu

// texture_from_surface: a caller's SDL surface made into the texture
// texture_from_image makes of the same pixels.
//
// The surface is one more source of rows for the image reader. The caller's
// surface is not converted, and nothing of it is changed: it is locked (a
// lock of its own, which nests in one the caller holds) for as long as its
// pixels are read. Two ways, as for image files:
// - pixels of 15 to 32 bits are read through their colour masks as the BMP
//   decoder reads them (DirectColourRows: each channel scaled to 0..255 and
//   rounded, alpha 255 without an alpha mask), the common byte orders a row
//   at a time; so a 16-bit surface gives the texels of a 16-bit BMP, on
//   every SDL 1.2 alike;
// - paletted pixels go to the reader as a surface SDL_image gave would: a
//   second surface over the same pixels (1, 2 and 4-bit ones unpacked to a
//   byte), with a copy of the palette and the colour key, which the reader
//   may make opaque; the caller's palette stays as it was.
// Keyed pixels are transparent black either way.
#include <GL/gl.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "graphics_util.h"
#include "image/reader.h"
#include "pixel_rows.h"
#include "sdl_owners.h"
#include "texture/upload.h"

namespace {

// A surface the reader reads in place of the locked, paletted `surface`: 8
// bits a pixel, the same pixels (over the caller's, or unpacked to a byte
// each from 1, 2 or 4 bits, which SDL 1.2's converter reads only some of),
// palette (as many colours) and colour key; no surface alpha, which is a
// blit setting and no part of the pixels. Empty with SDL's error set when
// SDL cannot make it.
gu::SurfacePtr view_of(const SDL_Surface &surface) {
  const SDL_PixelFormat &f = *surface.format;
  const bool packed = f.BitsPerPixel < 8;
  gu::SurfacePtr view = gu::own_surface(
      packed ? SDL_CreateRGBSurface(SDL_SWSURFACE, surface.w, surface.h, 8, 0, 0, 0, 0)
             : SDL_CreateRGBSurfaceFrom(surface.pixels, surface.w, surface.h, f.BitsPerPixel,
                                        surface.pitch, f.Rmask, f.Gmask, f.Bmask, f.Amask));
  if (!view) return view;
  if (packed) {
    // Most significant bits first, as SDL 1.2 stores them.
    const int bits = f.BitsPerPixel, per_byte = 8 / bits, mask = (1 << bits) - 1;
    for (int y = 0; y < surface.h; ++y) {
      const Uint8 *s = static_cast<const Uint8 *>(surface.pixels) + std::size_t(y) * surface.pitch;
      Uint8 *d = static_cast<Uint8 *>(view->pixels) + std::size_t(y) * view->pitch;
      for (int x = 0; x < surface.w; ++x)
        d[x] = Uint8(s[x / per_byte] >> (8 - bits * (x % per_byte + 1)) & mask);
    }
  }
  SDL_Palette *palette = view->format->palette;
  if (f.palette && palette) {
    const int count = f.palette->ncolors < palette->ncolors ? f.palette->ncolors : palette->ncolors;
    SDL_SetColors(view.get(), f.palette->colors, 0, count);
    // Indices past the caller's colours stay what SDL's blitter makes of
    // them in the caller's surface.
    palette->ncolors = count;
  }
  if ((surface.flags & SDL_SRCCOLORKEY) != 0)
    SDL_SetColorKey(view.get(), SDL_SRCCOLORKEY, f.colorkey);
  return view;
}

// The rows of a locked surface of 15 to 32 bits a pixel, top row first.
class DirectColourRows : public gu::ImageRows {
 public:
  explicit DirectColourRows(const SDL_Surface &surface)
      : surface_(surface),
        red_(surface.format->Rmask, 0),
        green_(surface.format->Gmask, 0),
        blue_(surface.format->Bmask, 0),
        alpha_(surface.format->Amask, 255),
        keyed_((surface.flags & SDL_SRCCOLORKEY) != 0) {
    width_ = surface.w;
    height_ = surface.h;
    if (!keyed_) order_ = gu::byte_order_of(*surface.format);
  }

  bool read_rows(unsigned char *first, std::ptrdiff_t stride, int count, std::string &) override {
    for (int i = 0; i < count; ++i, ++next_row_) {
      const Uint8 *s = static_cast<const Uint8 *>(surface_.pixels) +
                       std::size_t(next_row_) * std::size_t(surface_.pitch);
      Uint8 *d = first + i * stride;
      if (order_ == gu::ByteOrder::none)
        masked_row(s, d);
      else
        gu::byte_order_to_rgba(order_, s, d, width_);
    }
    return true;
  }

 private:
  void masked_row(const Uint8 *s, Uint8 *d) const {
    const int bytes = surface_.format->BytesPerPixel;
    const Uint32 key = surface_.format->colorkey;
    for (int x = 0; x < width_; ++x, s += bytes, d += 4) {
      const Uint32 v = gu::native_pixel(s, bytes);
      if (keyed_ && v == key) {
        gu::store_u32(d, 0);
        continue;
      }
      d[0] = red_(v);
      d[1] = green_(v);
      d[2] = blue_(v);
      d[3] = alpha_(v);
    }
  }

  const SDL_Surface &surface_;
  const gu::MaskChannel red_, green_, blue_, alpha_;
  const bool keyed_;
  // Bytes R, G, B(, A) in some order, or none: read through the masks.
  gu::ByteOrder order_ = gu::ByteOrder::none;
  int next_row_ = 0;
};

GLuint texture_of(const char *function, SDL_Surface *surface, const gu::TextureSettings &settings,
                  gu::TextureMade &made) {
  if (surface == nullptr || surface->format == nullptr) {
    SDL_SetError("%s: no surface", function);
    return 0;
  }
  // Checked on the caller's own format: sdl12-compat may make the view's
  // from the masks alone.
  const std::string fault = gu::surface_fault(*surface);
  if (!fault.empty()) {
    SDL_SetError("%s: cannot use the surface: %s", function, fault.c_str());
    return 0;
  }
  const gu::SurfaceLock lock = gu::lock_surface(surface);
  if (!lock) {
    SDL_SetError("%s: cannot lock the surface: %s", function, SDL_GetError());
    return 0;
  }
  if (surface->pixels == nullptr) {
    SDL_SetError("%s: the surface has no pixels (the video surface of an OpenGL window?)",
                 function);
    return 0;
  }
  // The reader, and the rows or the view it holds, go before the lock does.
  gu::ImageReader image(function);
  if (surface->format->BitsPerPixel > 8) {
    if (!image.open_rows(
            std::unique_ptr<gu::ImageRows>(new (std::nothrow) DirectColourRows(*surface)),
            "the surface"))
      return 0;
  } else {
    gu::SurfacePtr view = view_of(*surface);
    if (!view) {
      SDL_SetError("%s: cannot read the surface: %s", function, SDL_GetError());
      return 0;
    }
    if (!image.open_surface(std::move(view), "the surface")) return 0;
  }
  return gu::texture_from_reader(image, settings, &made);
}

// The texture, and what was made of it in `made` (0s when none is).
GLuint texture_of_surface(const char *function, SDL_Surface *surface,
                          const gu::TextureSettings &settings, gu::TextureMade &made) {
  // Nothing may throw through the C interface.
  GLuint name = 0;
  try {
    name = texture_of(function, surface, settings, made);
  } catch (const std::bad_alloc &) {
    SDL_SetError("%s: out of memory", function);
  }
  if (name == 0) made = gu::TextureMade();
  return name;
}

}  // namespace

GLuint texture_from_surface(SDL_Surface *surface, bool build_mipmaps) {
  constexpr const char *FUNCTION = "texture_from_surface";
  // Refused first, before the surface is looked at or locked.
  if (!gu::can_make_texture(FUNCTION)) return 0;
  gu::TextureMade made;
  return texture_of_surface(FUNCTION, surface, gu::plain_settings(build_mipmaps), made);
}

GLuint texture_from_surface_with(SDL_Surface *surface, const graphics_util_texture_options *options,
                                 graphics_util_texture_info *info) {
  constexpr const char *FUNCTION = "texture_from_surface_with";
  gu::TextureSettings settings;
  if (!gu::begin_texture_with(FUNCTION, options, info, settings)) return 0;
  gu::TextureMade made;
  const GLuint name = texture_of_surface(FUNCTION, surface, settings, made);
  gu::write_texture_info(info, made);
  return name;
}

// The rows of an SDL surface made by SDL_image, converted row by row.
//
// A surface of a layout SDL_image gives for ordinary files (32-bit RGBA or
// BGRA, 24-bit RGB or BGR, 8-bit with a palette; no colour key, no surface
// alpha) is converted a row at a time as the rows are asked for. Any other
// surface is converted whole by SDL_ConvertSurface to RGBA8888 first, the way
// SDL's rules say, with its palette opaque and its colour-keyed pixels
// transparent black, so that the texels are the same on every SDL 1.2.
#include "image/surface_rows.h"

#include <cstring>
#include <new>

#include "pixel_rows.h"
#include "rgba8888.h"

namespace {

enum class Layout {
  bytes,    // channels that are whole bytes (gu::ByteOrder), converted a row at a time
  indexed,  // 8-bit with a palette: the palette's colour, alpha 255
  other,    // converted whole by SDL first
};

// Only byte orders compared against SDL_ConvertSurface are taken here: SDL
// 1.2's blitter itself swaps green and blue for some others (bytes R, B, G,
// A, for one), and what it makes is the result to match. `order` receives
// the byte order of Layout::bytes.
Layout layout_of(const SDL_Surface &surface, gu::ByteOrder *order) {
  const SDL_PixelFormat &f = *surface.format;
  // A colour key makes SDL_ConvertSurface skip the keyed pixels; a surface
  // alpha other than opaque goes into the alpha of sources without an alpha
  // channel. Both are left to SDL.
  if ((surface.flags & SDL_SRCCOLORKEY) != 0 || f.alpha != SDL_ALPHA_OPAQUE) return Layout::other;
  const bool surface_alpha = (surface.flags & SDL_SRCALPHA) != 0;
  if (f.BitsPerPixel == 8 && f.BytesPerPixel == 1)
    return f.palette != nullptr && !surface_alpha ? Layout::indexed : Layout::other;
  *order = gu::byte_order_of(f);
  // With a per-pixel alpha channel SDL_ConvertSurface copies alpha whether or
  // not SDL_SRCALPHA is set; without one, SDL_SRCALPHA is SDL's to apply.
  const bool alpha_channel = *order == gu::ByteOrder::rgba || *order == gu::ByteOrder::bgra;
  if (*order == gu::ByteOrder::none || (surface_alpha && !alpha_channel)) return Layout::other;
  return Layout::bytes;
}

// The image's own pixel format, widened to RGBA8888. The palette pointer is
// dropped: the target has no palette, and SDL_ConvertSurface refuses a target
// whose palette is all black (an all-black paletted image would not load).
SDL_PixelFormat rgba8888_format_like(const SDL_PixelFormat &image_format) {
  SDL_PixelFormat format = image_format;
  format.palette = nullptr;
  format.BitsPerPixel = 32;
  format.BytesPerPixel = 4;
  format.Rmask = gu::RGBA8888_R_MASK;
  format.Gmask = gu::RGBA8888_G_MASK;
  format.Bmask = gu::RGBA8888_B_MASK;
  format.Amask = gu::RGBA8888_A_MASK;
  return format;
}

// The pixel at (x, y) of a locked surface of 1 to 4 bytes a pixel, as SDL
// reads it.
Uint32 pixel_value(const SDL_Surface &surface, int x, int y) {
  const int bpp = surface.format->BytesPerPixel;
  const Uint8 *p = static_cast<const Uint8 *>(surface.pixels) + std::size_t(y) * surface.pitch +
                   std::size_t(x) * std::size_t(bpp);
  return gu::native_pixel(p, bpp);
}

// Makes the keyed pixels of a colour-keyed source transparent black in its
// RGBA8888 conversion. Classic SDL's converter skips them, leaving the zeros
// of the new surface; sdl12-compat's keeps their colour under alpha 0. The
// texture is the same on both, and linear filtering bleeds no key colour
// into the edges of the opaque pixels.
void clear_keyed_pixels(SDL_Surface *source, SDL_Surface *converted) {
  if ((source->flags & SDL_SRCCOLORKEY) == 0) return;
  const int bpp = source->format->BytesPerPixel;
  if (bpp < 1 || bpp > 4) return;
  gu::SurfaceLock source_lock = gu::lock_surface(source);
  gu::SurfaceLock converted_lock = gu::lock_surface(converted);
  if (!source_lock || !converted_lock) return;
  const Uint32 key = source->format->colorkey;
  for (int y = 0; y < source->h; ++y) {
    Uint8 *row = static_cast<Uint8 *>(converted->pixels) + std::size_t(y) * converted->pitch;
    for (int x = 0; x < source->w; ++x)
      if (pixel_value(*source, x, y) == key) gu::store_u32(row + std::size_t(x) * 4, 0);
  }
}

// SDL_ConvertSurface to RGBA8888, keyed pixels transparent black. Null with
// SDL's error set on failure.
gu::SurfacePtr convert_with_sdl(SDL_Surface *loaded) {
  // SDL 1.2's palette colours have no alpha, and classic SDL's converter makes
  // them opaque; sdl12-compat's takes each entry's unused byte (0 in most
  // files) as its alpha. Opaque entries give the same texture on both.
  if (SDL_Palette *palette = loaded->format->palette) {
    SDL_Color opaque[256];
    const int count = palette->ncolors < 256 ? palette->ncolors : 256;
    for (int i = 0; i < count; ++i) {
      opaque[i] = palette->colors[i];
      opaque[i].unused = SDL_ALPHA_OPAQUE;
    }
    if (count > 0) SDL_SetColors(loaded, opaque, 0, count);
  }
  SDL_PixelFormat target = rgba8888_format_like(*loaded->format);
  gu::SurfacePtr converted = gu::own_surface(SDL_ConvertSurface(loaded, &target, SDL_SWSURFACE));
  if (converted) clear_keyed_pixels(loaded, converted.get());
  return converted;
}

class SurfaceRows : public gu::ImageRows {
 public:
  explicit SurfaceRows(gu::SurfacePtr surface) : surface_(std::move(surface)) {
    width_ = surface_->w;
    height_ = surface_->h;
  }

  // Chooses the conversion; false with `why` set.
  bool prepare(std::string &why) {
    layout_ = layout_of(*surface_, &order_);
    if (layout_ == Layout::indexed && !prepare_palette()) layout_ = Layout::other;
    if (layout_ == Layout::other) {
      gu::SurfacePtr converted = convert_with_sdl(surface_.get());
      if (!converted) {
        why = std::string("cannot convert it to RGBA: ") + SDL_GetError();
        return false;
      }
      surface_ = std::move(converted);
      layout_ = Layout::bytes;
      order_ = gu::ByteOrder::rgba;
    }
    lock_ = gu::lock_surface(surface_.get());
    if (!lock_) {
      why = std::string("cannot lock its pixels: ") + SDL_GetError();
      return false;
    }
    return true;
  }

  bool read_rows(unsigned char *first, std::ptrdiff_t stride, int count, std::string &) override {
    const SDL_Surface &surface = *surface_;
    for (int i = 0; i < count; ++i, ++next_row_) {
      const Uint8 *s =
          static_cast<const Uint8 *>(surface.pixels) + std::size_t(next_row_) * surface.pitch;
      Uint8 *d = first + i * stride;
      switch (layout_) {
        case Layout::bytes:
          gu::byte_order_to_rgba(order_, s, d, width_);
          break;
        case Layout::indexed:
          gu::indexed_to_rgba(s, d, width_, colours_);
          break;
        case Layout::other:
          break;
      }
    }
    return true;
  }

 private:
  // The palette as words of bytes R, G, B, A (gu::rgba_le32). False for a surface holding an index
  // past the palette's colours, whose colour SDL's blitter alone defines.
  bool prepare_palette() {
    const SDL_Palette &palette = *surface_->format->palette;
    const int colour_count = palette.ncolors < 256 ? palette.ncolors : 256;
    for (int i = 0; i < colour_count; ++i) {
      const SDL_Color &c = palette.colors[i];
      colours_[i] = gu::rgba_le32(c.r, c.g, c.b, 255);
    }
    if (colour_count == 256) return true;
    gu::SurfaceLock lock = gu::lock_surface(surface_.get());
    if (!lock) return false;
    for (int y = 0; y < surface_->h; ++y) {
      const Uint8 *s =
          static_cast<const Uint8 *>(surface_->pixels) + std::size_t(y) * surface_->pitch;
      for (int x = 0; x < surface_->w; ++x)
        if (s[x] >= colour_count) return false;
    }
    return true;
  }

  gu::SurfacePtr surface_;
  gu::SurfaceLock lock_{nullptr, &SDL_UnlockSurface};
  Layout layout_ = Layout::other;
  gu::ByteOrder order_ = gu::ByteOrder::none;
  Uint32 colours_[256] = {};
  int next_row_ = 0;
};

}  // namespace

namespace gu {

std::unique_ptr<ImageRows> rows_of_surface(SurfacePtr surface, std::string &why) {
  std::unique_ptr<SurfaceRows> rows(new (std::nothrow) SurfaceRows(std::move(surface)));
  if (!rows) {
    why = "out of memory";
    return nullptr;
  }
  if (!rows->prepare(why)) return nullptr;
  return rows;
}

}  // namespace gu

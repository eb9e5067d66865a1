// The image reader's table of formats, and the way through it.
//
// One row a format, in the order IMG_Load tries them (TGA, which has no
// signature, by its name's extension first): how the file is known, the most
// of it that is read for the image its header claims, the check in front of
// a decoder that needs one, and the decoder. Three kinds of decoder:
// - streamed (PNG, JPEG, DDS): the decoder reads the file from the source
//   (libjpeg a little at a time; the PNG decoder its chunks, libpng a little
//   at a time where it takes over; DDS whole) and gives RGBA8888 rows as they
//   are asked for;
// - whole-file (BMP, TGA, PCX, PNM, GIF, WEBP, TIFF, ICO/CUR, LBM, XPM): the file read whole (within its limit),
//   checked where its row says, and decoded into an RgbaImage;
// - SDL_image (the rest): the file read whole, checked, and handed to
//   SDL_image's own loader for that format from memory, through a stream that
//   seeks as a file does; the surface's rows are converted as SDL converts
//   them.
// Adding a format is its file under formats/, its block in image/formats.h,
// one row here and a line of CMake's source list.
#include "image/reader.h"

#include <SDL_image.h>

#include <cstring>
#include <new>

#include "error_text.h"
#include "image/file_like_stream.h"
#include "image/formats.h"
#include "image/surface_rows.h"
#include "sdl_lock.h"

namespace gu {
namespace {

using SdlImageLoader = SDL_Surface *(*)(SDL_RWops *src);

struct Format {
  const char *name;
  Signature signature;
  SizeLimit size_limit;  // null: up to the end of the file
  Check check;           // null: none
  StreamDecoder stream;  // one of these three
  WholeFileDecoder whole;
  SdlImageLoader sdl_image;
  // SDL_image's decoder walks chunks by their lengths: its stream fails a
  // seek back from where it stands (file_like_stream).
  bool chunk_walk;
};

// The rows of the three kinds: name, signature, size limit, check, decoder.
constexpr Format streamed(const char *name, Signature signature, SizeLimit size_limit,
                          StreamDecoder open) {
  return {name, signature, size_limit, nullptr, open, nullptr, nullptr, false};
}
constexpr Format whole_file(const char *name, Signature signature, SizeLimit size_limit,
                            Check check, WholeFileDecoder decode) {
  return {name, signature, size_limit, check, nullptr, decode, nullptr, false};
}
constexpr Format by_sdl_image(const char *name, Signature signature, SizeLimit size_limit,
                              Check check, SdlImageLoader load, bool chunk_walk = false) {
  return {name, signature, size_limit, check, nullptr, nullptr, load, chunk_walk};
}

// The table. SDL_image's own loader of a format is called, not IMG_Load's
// search: the file it decodes is the one its row checked.
constexpr Format FORMATS[] = {
    whole_file("TGA", tga_signature, tga_size_limit, nullptr, tga_decode),
    whole_file("CUR", cur_signature, ico_size_limit, nullptr, ico_decode),
    whole_file("ICO", ico_signature, ico_size_limit, nullptr, ico_decode),
    whole_file("BMP", bmp_signature, bmp_size_limit, nullptr, bmp_decode),
    whole_file("GIF", gif_signature, gif_size_limit, nullptr, gif_decode),
    streamed("JPEG", jpeg_signature, jpeg_size_limit, jpeg_open),
    whole_file("LBM", lbm_signature, lbm_size_limit, nullptr, lbm_decode),
    whole_file("PCX", pcx_signature, pcx_size_limit, nullptr, pcx_decode),
    streamed("PNG", png_signature, png_size_limit, png_open),
    streamed("DDS", dds_signature, dds_size_limit, dds_open),
    whole_file("PNM", pnm_signature, pnm_size_limit, nullptr, pnm_decode),
    whole_file("TIFF", tif_signature, tif_size_limit, nullptr, tif_decode),
    by_sdl_image("XCF", xcf_signature, xcf_size_limit, xcf_check, IMG_LoadXCF_RW),
    whole_file("XPM", xpm_signature, xpm_size_limit, nullptr, xpm_decode),
    by_sdl_image("XV", xv_signature, xv_size_limit, xv_check, IMG_LoadXV_RW),
    whole_file("WEBP", webp_signature, webp_size_limit, webp_check, webp_decode),
};

bool usable_by_blitter(const SDL_Surface &surface) {
  const SDL_PixelFormat &format = *surface.format;
  const int bits = format.BitsPerPixel, bytes = format.BytesPerPixel;
  return bytes >= 1 && bytes <= 4 && bytes == (bits + 7) / 8 && (bits > 8 || format.palette);
}

// The bytes a row of the surface's pixels takes: whole bytes a pixel from 8
// bits up (a 15-bit pixel takes 2), the bits packed below that.
long row_bytes(const SDL_Surface &surface) {
  const SDL_PixelFormat &format = *surface.format;
  if (format.BitsPerPixel >= 8) return long(surface.w) * format.BytesPerPixel;
  return (long(surface.w) * format.BitsPerPixel + 7) / 8;
}

// Whether each colour mask is one run of adjacent bits and no two share a
// bit. SDL's blitter and SDL_GetRGBA read a channel as its mask's bits
// shifted down to the lowest one; from scattered or shared bits that gives
// values past 255, which each of SDL's paths cuts differently, so the pixels
// would depend on the path taken.
bool colour_masks_are_runs(const SDL_PixelFormat &format) {
  const Uint32 masks[4] = {format.Rmask, format.Gmask, format.Bmask, format.Amask};
  Uint32 seen = 0;
  for (const Uint32 mask : masks) {
    if ((mask & seen) != 0) return false;
    seen |= mask;
    const Uint32 lowest = mask & (~mask + 1);
    if (((mask + lowest) & mask) != 0) return false;  // a bit set past a gap
  }
  if (format.BitsPerPixel <= 8) return true;  // a palette: no masks
  // And each run is the one SDL's shift and loss for the channel describe, of
  // 8 bits at most.
  const Uint8 shifts[4] = {format.Rshift, format.Gshift, format.Bshift, format.Ashift};
  const Uint8 losses[4] = {format.Rloss, format.Gloss, format.Bloss, format.Aloss};
  for (int c = 0; c < 4; ++c)
    if (losses[c] > 8 || shifts[c] > 31 || masks[c] != ((0xFFu >> losses[c]) << shifts[c]))
      return false;
  return true;
}

struct FileBytes {
  unsigned char *bytes = nullptr;
  std::size_t size = 0;
  ~FileBytes() { delete[] bytes; }
};

}  // namespace

bool ImageReader::report(const std::string &message) {
  if (messages_)
    *messages_ = std::string(function_) + ": " + message;
  else
    SDL_SetError("%s: %s", function_, message.c_str());
  return false;
}

bool ImageReader::fail(const std::string &why) {
  rows_.reset();
  // Each part its own argument: SDL 1.2 keeps 127 bytes of each.
  if (messages_)
    *messages_ = std::string(function_) + ": cannot load " + name_ + ": " + why;
  else
    SDL_SetError("%s: cannot load %s: %s", function_, name_.c_str(), why.c_str());
  return false;
}

bool ImageReader::open_file(const char *path) {
  if (!path) return report("no image file name");
  name_ = path_for_error(path);
  std::string why;
  if (!source_.open_file(path, why)) return fail(why);
  // IMG_Load's type hint: what follows the last '.' of the name.
  const char *dot = std::strrchr(path, '.');
  return open(dot ? dot + 1 : nullptr);
}

bool ImageReader::open_rows(std::unique_ptr<ImageRows> rows, const std::string &name,
                            const char *format) {
  name_ = name;
  format_ = format;
  rows_ = std::move(rows);
  return rows_ ? true : fail("out of memory");
}

bool ImageReader::open_rw(SDL_RWops *rw, bool free_source, const char *type, const char *name) {
  name_ = name ? name : "(stream)";
  if (!rw) return report("no image stream");
  source_.open_rw(rw, free_source);
  return open(type);
}

bool ImageReader::open(const char *extension) {
  std::string why;
  if (!source_.read_head(why)) return fail(why);
  const unsigned char *head = source_.head();
  const std::size_t head_size = source_.head_size();
  const Format *format = nullptr;
  for (const Format &f : FORMATS)
    if (f.signature(head, head_size, extension)) {
      format = &f;
      break;
    }
  if (!format)
    return fail(head_size == 0 ? "empty file" : "not an image of a format this library reads");
  format_ = format->name;

  if (format->size_limit) {
    const unsigned long long limit = format->size_limit(head, head_size);
    // 0: the head alone shows the file unreadable; the decoder says why.
    source_.set_limit(limit ? limit : head_size);
  }

  if (format->stream) {
    rows_ = format->stream(source_, why);
  } else {
    FileBytes file;
    if (!source_.read_all(file.bytes, file.size, why)) return fail(why);
    if (format->check) {
      why = format->check(file.bytes, file.size);
      if (!why.empty()) return fail(why);
    }
    if (format->whole) {
      RgbaImage image;
      if (format->whole(file.bytes, file.size, image, why)) rows_ = rows_of_rgba_image(image, why);
    } else {
      const std::lock_guard<std::mutex> hold(sdl_lock());
      through_sdl_image_ = true;
      SDL_RWops *rw = file_like_stream(file.bytes, file.size, format->chunk_walk);
      if (!rw) return fail(SDL_GetError());
      SurfacePtr surface = own_surface(format->sdl_image(rw));
      SDL_RWclose(rw);
      if (!surface) return fail(IMG_GetError());
      if (!take_surface(std::move(surface))) return false;
    }
  }
  if (!rows_) return fail(why.empty() ? "cannot decode it" : why);
  if (rows_->width() <= 0 || rows_->height() <= 0)
    return fail("the image has no pixels (" + std::to_string(rows_->width()) + " x " +
                std::to_string(rows_->height()) + ")");
  return true;
}

bool ImageReader::open_surface(SurfacePtr surface, const char *name) {
  name_ = name ? name : "(surface)";
  format_ = "surface";
  return take_surface(std::move(surface));
}

// The checks of a surface, then its rows. False with SDL's error set.
bool ImageReader::take_surface(SurfacePtr surface) {
  const std::string fault = surface_fault(*surface);
  if (!fault.empty()) return fail(fault);
  std::string why;
  rows_ = rows_of_surface(std::move(surface), why);
  if (!rows_) return fail(why.empty() ? "cannot convert it" : why);
  return true;
}

std::string surface_fault(const SDL_Surface &surface) {
  const SDL_PixelFormat &f = *surface.format;
  char text[160];
  if (!usable_by_blitter(surface)) {
    std::snprintf(text, sizeof text, "unusable pixel format (%d bits, %d bytes a pixel)",
                  f.BitsPerPixel, f.BytesPerPixel);
    return text;
  }
  if (surface.w > 0 && surface.pitch < row_bytes(surface)) {
    std::snprintf(text, sizeof text,
                  "rows shorter than the width (a pitch of %d bytes for %d pixels of %d bits, "
                  "which take %ld)",
                  int(surface.pitch), surface.w, f.BitsPerPixel, row_bytes(surface));
    return text;
  }
  if (!colour_masks_are_runs(f)) {
    std::snprintf(text, sizeof text,
                  "unusable colour masks (R %08X, G %08X, B %08X, A %08X: not runs of bits, "
                  "or sharing bits)",
                  unsigned(f.Rmask), unsigned(f.Gmask), unsigned(f.Bmask), unsigned(f.Amask));
    return text;
  }
  if (surface.w <= 0 || surface.h <= 0)
    return "the image has no pixels (" + std::to_string(surface.w) + " x " +
           std::to_string(surface.h) + ")";
  return "";
}

bool ImageReader::read_rows(unsigned char *first, std::ptrdiff_t stride, int count) {
  std::string why;
  if (rows_->read_rows(first, stride, count, why)) return true;
  return fail(why);
}

}  // namespace gu

// PNG files with libpng, read from the byte source a row at a time into
// RGBA8888 rows.
//
// Gives: every colour type and bit depth as 8-bit RGBA: 16-bit samples cut
// to their high byte, 1-, 2- and 4-bit grey widened, grey spread to R, G and
// B, palette indices looked up in the palette with their tRNS alpha. A
// transparent colour (tRNS of a grey or RGB image, or a palette whose one
// entry that is not opaque is fully transparent) gives transparent black, as
// colour keys do everywhere in the library. Gamma and colour chunks are
// ignored.
//
// Refuses: what libpng refuses (a bad CRC of a critical chunk, a broken zlib
// stream, a file cut short before its last row, more than 1,000,000 pixels
// on a side), a palette index past the palette, a file longer than its
// image can take.
//
// libpng's transforms give each row as 8-bit grey, grey + alpha, RGB or
// RGBA, or as palette indices one byte each; the row is then converted
// here. An interlaced image is held whole in that small layout (an index or
// a grey byte a pixel, up to four for RGBA) and converted as its rows are
// asked for.
//
// libpng reports errors by longjmp: the functions that call it with a
// setjmp frame hold no C++ object with a destructor, and its messages and
// warnings go into the decoder's state, never to stderr.
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "image/formats.h"
#include "image/layout.h"
#include "pixel_rows.h"
#include "rgba8888.h"

namespace {

constexpr std::size_t MESSAGE_BYTES = 256;
constexpr unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// What libpng's callbacks and the setjmp frames share: plain data only.
struct PngState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  gu::ByteSource *source = nullptr;
  char message[MESSAGE_BYTES] = "";
};

// The layout of the rows libpng gives once its transforms are set.
struct PngLayout {
  png_uint_32 width = 0, height = 0;
  int channels = 0;
  bool palette = false;
  bool keyed = false;  // alpha from a tRNS colour: 0 means transparent black
  bool interlaced = false;
  std::size_t row_bytes = 0;
  int palette_size = 0;
  Uint32 colours[256] = {};
};

void on_error(png_structp png, png_const_charp message) {
  auto *state = static_cast<PngState *>(png_get_error_ptr(png));
  // A read callback's own message is already there.
  if (state->message[0] == '\0') std::snprintf(state->message, MESSAGE_BYTES, "%s", message);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep data, std::size_t length) {
  auto *state = static_cast<PngState *>(png_get_io_ptr(png));
  gu::ByteSource &source = *state->source;
  const long got = source.read(data, length);
  if (got >= 0 && std::size_t(got) == length) return;
  if (got < 0)
    std::snprintf(state->message, MESSAGE_BYTES, "read error: %s", source.error());
  else if (source.stopped_at_limit())
    std::snprintf(state->message, MESSAGE_BYTES,
                  "PNG file longer than its image can take (more than %llu bytes)", source.limit());
  else
    std::snprintf(state->message, MESSAGE_BYTES, "PNG file cut short at byte %llu",
                  source.position());
  png_error(png, state->message);
}

Uint32 palette_colour(const png_color &c, int alpha) {
  return Uint32(c.red) | Uint32(c.green) << 8 | Uint32(c.blue) << 16 | Uint32(alpha) << 24;
}

// Reads the header and sets the transforms. 0, or 1 with the message set.
int begin_png(PngState *state, PngLayout *layout) {
  if (setjmp(png_jmpbuf(state->png))) return 1;
  png_structp png = state->png;
  png_infop info = state->info;
  png_read_info(png, info);
  int bit_depth = 0, colour_type = 0, interlace = 0;
  png_get_IHDR(png, info, &layout->width, &layout->height, &bit_depth, &colour_type, &interlace,
               nullptr, nullptr);
  png_set_strip_16(png);
  png_set_packing(png);
  if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (colour_type == PNG_COLOR_TYPE_PALETTE) {
    layout->palette = true;
    png_colorp colours = nullptr;
    int count = 0;
    if (!png_get_PLTE(png, info, &colours, &count))
      png_error(png, "paletted PNG without a palette");
    png_bytep alphas = nullptr;
    int alpha_count = 0;
    if (!png_get_tRNS(png, info, &alphas, &alpha_count, nullptr)) alpha_count = 0;
    if (alpha_count > count) alpha_count = count;
    // One fully transparent entry among opaque ones is a colour key.
    int transparent = 0, translucent = 0;
    for (int i = 0; i < alpha_count; ++i) {
      if (alphas[i] == 0)
        ++transparent;
      else if (alphas[i] != 255)
        ++translucent;
    }
    const bool key = transparent == 1 && translucent == 0;
    layout->palette_size = count;
    for (int i = 0; i < count && i < 256; ++i) {
      const int alpha = i < alpha_count ? alphas[i] : 255;
      layout->colours[i] = key && alpha == 0 ? 0 : palette_colour(colours[i], alpha);
    }
  } else if (png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_tRNS_to_alpha(png);
    layout->keyed = true;
  }
  layout->interlaced = interlace != PNG_INTERLACE_NONE;
  if (layout->interlaced) png_set_interlace_handling(png);
  png_read_update_info(png, info);
  layout->channels = png_get_channels(png, info);
  layout->row_bytes = png_get_rowbytes(png, info);
  if (png_get_bit_depth(png, info) != 8 || layout->channels < 1 || layout->channels > 4 ||
      (layout->palette && layout->channels != 1) ||
      layout->row_bytes != std::size_t(layout->width) * std::size_t(layout->channels))
    png_error(png, "PNG layout libpng's transforms do not make 8-bit samples of");
  return 0;
}

int read_png_row(PngState *state, png_bytep row) {
  if (setjmp(png_jmpbuf(state->png))) return 1;
  png_read_row(state->png, row, nullptr);
  return 0;
}

int read_png_image(PngState *state, png_bytepp rows) {
  if (setjmp(png_jmpbuf(state->png))) return 1;
  png_read_image(state->png, rows);
  return 0;
}

std::string reason_of(const PngState &state) {
  // libpng's "Out of memory", "Insufficient memory"...
  if (std::strstr(state.message, "memory")) return "out of memory";
  if (std::strncmp(state.message, "PNG file", 8) == 0 ||
      std::strncmp(state.message, "read", 4) == 0)
    return state.message;
  return std::string("PNG: ") + state.message;
}

class PngRows : public gu::ImageRows {
 public:
  ~PngRows() override {
    if (state_.png) png_destroy_read_struct(&state_.png, &state_.info, nullptr);
    delete[] row_;
    delete[] whole_;
  }

  bool open(gu::ByteSource &source, std::string &why) {
    state_.source = &source;
    state_.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state_, on_error, on_warning);
    if (!state_.png) {
      why = "out of memory";
      return false;
    }
    state_.info = png_create_info_struct(state_.png);
    if (!state_.info) {
      why = "out of memory";
      return false;
    }
    png_set_read_fn(state_.png, &state_, on_read);
    if (begin_png(&state_, &layout_) != 0) {
      why = reason_of(state_);
      return false;
    }
    if (!gu::picture_fits(gu::PictureBound::int_rows, layout_.width, layout_.height)) {
      why = "PNG image too large";
      return false;
    }
    width_ = int(layout_.width);
    height_ = int(layout_.height);
    if (layout_.interlaced) {
      // Held whole in libpng's layout, decoded now.
      const std::size_t bytes = layout_.row_bytes * layout_.height;
      whole_ = new (std::nothrow) unsigned char[bytes];
      png_bytepp rows = new (std::nothrow) png_bytep[layout_.height];
      if (!whole_ || !rows) {
        delete[] rows;
        why = "out of memory";
        return false;
      }
      for (png_uint_32 y = 0; y < layout_.height; ++y) rows[y] = whole_ + y * layout_.row_bytes;
      const int failed = read_png_image(&state_, rows);
      delete[] rows;
      if (failed) {
        why = reason_of(state_);
        return false;
      }
    } else {
      row_ = new (std::nothrow) unsigned char[layout_.row_bytes];
      if (!row_) {
        why = "out of memory";
        return false;
      }
    }
    return true;
  }

  bool read_rows(unsigned char *first, std::ptrdiff_t stride, int count,
                 std::string &why) override {
    for (int i = 0; i < count; ++i, ++next_row_) {
      const unsigned char *row = nullptr;
      if (whole_) {
        row = whole_ + std::size_t(next_row_) * layout_.row_bytes;
      } else {
        if (read_png_row(&state_, row_) != 0) {
          why = reason_of(state_);
          return false;
        }
        row = row_;
      }
      if (!convert(row, first + i * stride)) {
        why = "PNG pixel of a palette index past its " + std::to_string(layout_.palette_size) +
              " colours in row " + std::to_string(next_row_ + 1);
        return false;
      }
    }
    return true;
  }

 private:
  // One row of libpng's layout to RGBA8888. False for an index past the
  // palette.
  bool convert(const unsigned char *s, unsigned char *d) const {
    const int width = width_;
    switch (layout_.channels) {
      case 1:
        if (layout_.palette) {
          for (int x = 0; x < width; ++x)
            if (s[x] >= layout_.palette_size) return false;
          gu::indexed_to_rgba(s, d, width, layout_.colours);
        } else {
          for (int x = 0; x < width; ++x, d += 4)
            gu::store_le32(d, Uint32(s[x]) * 0x010101u | 0xFF000000u);
        }
        return true;
      case 2:
        for (int x = 0; x < width; ++x, s += 2, d += 4)
          gu::store_le32(
              d, layout_.keyed && s[1] == 0 ? 0 : Uint32(s[0]) * 0x010101u | Uint32(s[1]) << 24);
        return true;
      case 3:
        gu::rgb_to_rgba(s, d, width);
        return true;
      default:
        std::memcpy(d, s, std::size_t(width) * 4);
        if (layout_.keyed)
          for (int x = 0; x < width; ++x, d += 4)
            if (d[3] == 0) gu::store_u32(d, 0);
        return true;
    }
  }

  PngState state_;
  PngLayout layout_;
  unsigned char *row_ = nullptr;
  unsigned char *whole_ = nullptr;
  int next_row_ = 0;
};

}  // namespace

namespace gu {

bool png_signature(const unsigned char *head, std::size_t size, const char *) {
  return starts_with(head, size, "\x89PNG");  // the four bytes SDL_image looks at
}

std::unique_ptr<ImageRows> png_open(ByteSource &source, std::string &why) {
  return open_streamed<PngRows>(source, why);
}

// The signature, the IHDR chunk (13 bytes of data), then chunks up to IEND.
// The image data is at most its filtered rows (a filter byte and the row's
// bytes; an interlaced image's seven passes add a filter byte and a partial
// byte a row each) stored without compression: 5 bytes a block of 65535, and
// the zlib stream's own 6; the chunks that carry it may be small, and other
// chunks (text, profiles) come beside it. Allowed: half as much again, and
// 8 MiB.
unsigned long long png_size_limit(const unsigned char *head, std::size_t size) {
  if (size < 33 || std::memcmp(head, PNG_SIGNATURE, 8) != 0 ||
      std::memcmp(head + 12, "IHDR", 4) != 0)
    return 0;
  const unsigned long long width = gu::be32(head + 16), height = gu::be32(head + 20);
  const unsigned depth = head[24], colour_type = head[25];
  const unsigned channels = colour_type == 2 ? 3 : colour_type == 4 ? 2 : colour_type == 6 ? 4 : 1;
  const unsigned long long row = (width * channels * depth + 7) / 8 + 1;
  unsigned long long raw = row * height;
  if (head[28] != 0) raw += 14 * height + 14;
  return raw + raw / 2 + (8ull << 20);
}

}  // namespace gu

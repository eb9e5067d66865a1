// GIF files decoded whole into RGBA with giflib, from memory.
//
// Gives: the file's first image alone, at its own size (not
// placed on the logical screen: the screen's size, the frame's offset and the
// background colour are not used), de-interlaced, through its local colour
// map or else the global one, or, in a file of neither, through a grey ramp
// (index i is i, i, i, as a decoder may choose its own table); pixels of the transparent index
// named by the graphic control extension before it are transparent black, 0, 0, 0, 0, all others
// opaque. Later images and extensions after the first image are not read.
//
// Refuses: a logical screen or an image of 0 pixels on a side, more
// than 32768 on a side or more than 2^31 bytes of RGBA; an image that does
// not lie inside the logical screen; an index past its colour map; image data that giflib finds
// corrupt or that the file cuts short; a file without an image.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "image/formats.h"
#include "image/layout.h"

namespace gu {

namespace {

constexpr std::size_t SCREEN_DESCRIPTOR_END = 13;  // signature, version, screen
constexpr unsigned long long COLOUR_MAP_BYTES = 3 * 256;
constexpr unsigned long long EXTENSION_BYTES = 1ull << 20;
constexpr unsigned long long IMAGE_DESCRIPTOR_BYTES = 10;

bool refuse(std::string &why, const std::string &reason) {
  why = reason;
  return false;
}

// Width and height at least 1.
bool too_large(long width, long height) {
  return !picture_fits(PictureBound::whole_rgba, (unsigned long long)width,
                       (unsigned long long)height);
}

std::string size_text(long width, long height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// giflib reads through this, never past the end of the buffer; a short
// count is how it learns that the file ends.
struct Source {
  const unsigned char *bytes;
  std::size_t size;  // the file's, or the size limit where that is less
  std::size_t at;
  bool clamped;
};

int read_source(GifFileType *gif, GifByteType *to, int wanted) {
  Source &source = *static_cast<Source *>(gif->UserData);
  const std::size_t count = std::min(std::size_t(wanted > 0 ? wanted : 0), source.size - source.at);
  std::memcpy(to, source.bytes + source.at, count);
  source.at += count;
  return int(count);
}

struct GifCloser {
  void operator()(GifFileType *gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

std::string giflib_error(int code, const Source &source) {
  switch (code) {
    case D_GIF_ERR_READ_FAILED:
    case D_GIF_ERR_EOF_TOO_SOON:
      if (source.clamped && source.at == source.size)
        return "more bytes before the first image's end than its logical screen can need";
      return "file cut short";
    case D_GIF_ERR_NOT_GIF_FILE:
      return "no GIF signature";
    case D_GIF_ERR_NO_SCRN_DSCR:
      return "file cut short inside its logical screen descriptor or global colour map";
    case D_GIF_ERR_NO_COLOR_MAP:
      return "no colour map";
    case D_GIF_ERR_WRONG_RECORD:
      return "unknown record in the file";
    case D_GIF_ERR_DATA_TOO_BIG:
      return "more image data than the image holds";
    case D_GIF_ERR_NOT_ENOUGH_MEM:
      return "out of memory";
    case D_GIF_ERR_IMAGE_DEFECT:
      return "corrupt image data";
    default: {
      const char *text = GifErrorString(code);
      return text ? text : "giflib error " + std::to_string(code);
    }
  }
}

// The image whose descriptor giflib has just read, row by row in the order
// the file stores them (interlaced: every 8th row from 0, every 8th from 4,
// every 4th from 2, every 2nd from 1).
bool decode_image(GifFileType *gif, const Source &source, int transparent, RgbaImage &image,
                  std::string &why) {
  const GifImageDesc &desc = gif->Image;
  const long width = desc.Width, height = desc.Height;
  if (width <= 0 || height <= 0) return refuse(why, "image of " + size_text(width, height));
  if (desc.Left < 0 || desc.Top < 0 || desc.Left + width > gif->SWidth ||
      desc.Top + height > gif->SHeight)
    return refuse(why, "image of " + size_text(width, height) + " at " + std::to_string(desc.Left) +
                           ", " + std::to_string(desc.Top) + " outside the logical screen of " +
                           size_text(gif->SWidth, gif->SHeight));
  const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (map && !map->Colors) map = nullptr;

  std::unique_ptr<unsigned char[]> pixels(
      new (std::nothrow) unsigned char[std::size_t(width) * std::size_t(height) * 4]);
  std::unique_ptr<GifPixelType[]> line(new (std::nothrow) GifPixelType[std::size_t(width)]);
  if (!pixels || !line) return refuse(why, "out of memory");

  struct Pass {
    long first, step;
  };
  static const Pass INTERLACED[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
  static const Pass PLAIN[] = {{0, 1}};
  const Pass *passes = desc.Interlace ? INTERLACED : PLAIN;
  const int pass_count = desc.Interlace ? 4 : 1;
  for (int p = 0; p < pass_count; ++p)
    for (long y = passes[p].first; y < height; y += passes[p].step) {
      if (DGifGetLine(gif, line.get(), int(width)) == GIF_ERROR)
        return refuse(why, giflib_error(gif->Error, source));
      unsigned char *out = pixels.get() + std::size_t(y) * std::size_t(width) * 4;
      for (long x = 0; x < width; ++x, out += 4) {
        const int index = line[x];
        if (index == transparent) {
          std::memset(out, 0, 4);
          continue;
        }
        if (!map) {
          out[0] = out[1] = out[2] = static_cast<unsigned char>(index);
          out[3] = 255;
          continue;
        }
        if (index >= map->ColorCount)
          return refuse(why, "colour index " + std::to_string(index) + " past the " +
                                 std::to_string(map->ColorCount) + " colours of the colour map");
        const GifColorType &colour = map->Colors[index];
        out[0] = colour.Red;
        out[1] = colour.Green;
        out[2] = colour.Blue;
        out[3] = 255;
      }
    }
  image.width = int(width);
  image.height = int(height);
  image.pixels = std::move(pixels);
  return true;
}

bool decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why) {
  // Nothing past the limit is read, so that the file gives the same answer
  // whole or cut there.
  const unsigned long long limit = gif_size_limit(bytes, std::min<std::size_t>(size, 1024));
  const bool clamped = limit && limit < size;
  Source source{bytes, clamped ? std::size_t(limit) : size, 0, clamped};
  int error = 0;
  GifPtr gif(DGifOpen(&source, read_source, &error));
  if (!gif) return refuse(why, giflib_error(error, source));
  if (gif->SWidth <= 0 || gif->SHeight <= 0 || too_large(gif->SWidth, gif->SHeight))
    return refuse(why, "logical screen of " + size_text(gif->SWidth, gif->SHeight));

  // Records up to the first image; a graphic control extension names the
  // transparent index of the image after it.
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
      return refuse(why, giflib_error(gif->Error, source));
    switch (type) {
      case EXTENSION_RECORD_TYPE: {
        int code = 0;
        GifByteType *block = nullptr;
        if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
          return refuse(why, giflib_error(gif->Error, source));
        // block[0] is the block's length: 4 in a well-formed extension.
        GraphicsControlBlock control;
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4 &&
            DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
          transparent = control.TransparentColor;
        while (block)
          if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
            return refuse(why, giflib_error(gif->Error, source));
        break;
      }
      case IMAGE_DESC_RECORD_TYPE:
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
          return refuse(why, giflib_error(gif->Error, source));
        return decode_image(gif.get(), source, transparent, image, why);
      case TERMINATE_RECORD_TYPE:
        return refuse(why, "no image in the file");
      default:
        return refuse(why, "unknown record in the file");
    }
  }
}

}  // namespace

bool gif_signature(const unsigned char *head, std::size_t size, const char *) {
  return starts_with(head, size, "GIF87a") || starts_with(head, size, "GIF89a");
}

bool gif_decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why) {
  return decode_without_throwing<decode>(bytes, size, image, why);
}

// The headers, both colour maps, 1 MiB of extensions before the first
// image, and that image's data at 3 bytes a pixel of the logical screen (a
// clear code and a 12-bit code for every pixel) with its block lengths. 0
// when the head is refused.
unsigned long long gif_size_limit(const unsigned char *head, std::size_t size) {
  if (size < SCREEN_DESCRIPTOR_END || std::memcmp(head, "GIF", 3) != 0) return 0;
  const long width = long(le16(head + 6)), height = long(le16(head + 8));
  if (!width || !height || too_large(width, height)) return 0;
  // The first image lies inside the screen; its code stream is split into
  // blocks of at most 255 bytes, each after its length, and ends with a 0.
  const unsigned long long stream = 3ull * (unsigned long long)width * (unsigned long long)height;
  const unsigned long long image_data = 1 + stream + (stream + 254) / 255 + 1;
  return SCREEN_DESCRIPTOR_END + COLOUR_MAP_BYTES + EXTENSION_BYTES + IMAGE_DESCRIPTOR_BYTES +
         COLOUR_MAP_BYTES + image_data + 1;
}

}  // namespace gu

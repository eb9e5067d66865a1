// The PNG writer: libpng's sequential writer, its output sent to the file
// replacement in blocks of OUTPUT_BLOCK bytes.
//
// libpng reports errors by longjmp to the setjmp of the call that raised
// them. Every call into libpng is made from a function here that has its
// own setjmp and nothing with a destructor on its stack, so that the jump
// skips no C++ clean-up; the writer's record is plain data.
#include "capture/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <new>

namespace gu {

// Chosen by measurement (docs/performance.md, "PNG capture: compression
// settings"): zlib level 4 (the first with lazy matching), its default
// strategy, and the Up filter on every row. On the viewer's scene at 640 x 480
// and 1920 x 1080, and on a full-screen texture at 1920 x 1080, that encodes
// in a quarter of stb_image_write's time or less, into 0.62 to 0.76 of its
// size. Letting libpng choose a filter per row costs twice the time for 5%
// less; Z_RLE is as fast and smaller on the flat scene but 1.7 times stb's
// size on the texture; levels 1 to 3 save a third of the time and give
// files a quarter larger; level 6 and up take twice as long for 2 to 12%
// less.
const PngCompression CAPTURE_PNG_COMPRESSION = {4, Z_DEFAULT_STRATEGY, PNG_FILTER_UP};

namespace {

// zlib's output is handed to the file in blocks this large.
constexpr std::size_t OUTPUT_BLOCK = 64 * 1024;

}  // namespace

struct PngWriter {
  const char *function = nullptr;
  FileReplacement *file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  bool file_failed = false;  // SDL's error already says why
  char message[200] = {};    // libpng's, when it raised the error
};

namespace {

void on_error(png_structp png, png_const_charp message) {
  auto *writer = static_cast<PngWriter *>(png_get_error_ptr(png));
  std::snprintf(writer->message, sizeof writer->message, "%s", message ? message : "?");
  png_longjmp(png, 1);
}

// Nothing is printed: a warning does not stop the file.
void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep bytes, png_size_t size) {
  auto *writer = static_cast<PngWriter *>(png_get_io_ptr(png));
  if (!append_to_file_replacement(writer->file, bytes, size)) {
    writer->file_failed = true;
    png_error(png, "write failed");
  }
}

void on_flush(png_structp) {}

// After a longjmp: SDL's error names libpng's message unless the file's
// own failure has set it already.
bool failed(PngWriter *writer) {
  if (!writer->file_failed)
    SDL_SetError("%s: cannot encode the PNG file: %s", writer->function, writer->message);
  return false;
}

bool write_header(PngWriter *writer, int width, int height, const PngCompression &c) {
  png_structp png = writer->png;
  if (setjmp(png_jmpbuf(png))) return failed(writer);
  png_set_write_fn(png, writer, on_write, on_flush);
  png_set_compression_buffer_size(png, OUTPUT_BLOCK);
  png_set_compression_level(png, c.level);
  png_set_compression_strategy(png, c.strategy);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, c.filters);
  png_set_IHDR(png, writer->info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, writer->info);
  // The rows come with a fourth byte a pixel, which the file does not keep.
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  return true;
}

}  // namespace

void free_png_writer(PngWriter *writer) {
  if (!writer) return;
  png_destroy_write_struct(&writer->png, &writer->info);
  delete writer;
}

PngWriterPtr begin_png(const char *function, FileReplacement *file, int width, int height,
                       const PngCompression &compression) {
  PngWriterPtr writer(new (std::nothrow) PngWriter, &free_png_writer);
  if (!writer) {
    SDL_SetError("%s: out of memory", function);
    return writer;
  }
  writer->function = function;
  writer->file = file;
  writer->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, writer.get(), on_error, on_warning);
  if (writer->png) writer->info = png_create_info_struct(writer->png);
  if (!writer->png || !writer->info) {
    SDL_SetError("%s: out of memory for the PNG encoder", function);
    return PngWriterPtr(nullptr, &free_png_writer);
  }
  if (!write_header(writer.get(), width, height, compression))
    return PngWriterPtr(nullptr, &free_png_writer);
  return writer;
}

bool write_png_rows(PngWriter *writer, const Uint8 *const *rows, int count) {
  png_structp png = writer->png;
  if (setjmp(png_jmpbuf(png))) return failed(writer);
  png_write_rows(png, const_cast<png_bytepp>(rows), png_uint_32(count));
  return true;
}

bool end_png(PngWriter *writer) {
  png_structp png = writer->png;
  if (setjmp(png_jmpbuf(png))) return failed(writer);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace gu

// 8-bit RGB PNG files written row by row through a file replacement
// (file_replace.h), with libpng. Internal to the library; not installed.
//
// The rows are handed over as RGBA8888 (the captures' read step gives them
// so) and written without their alpha byte.
#pragma once

#include <SDL.h>
#include <zlib.h>

#include <memory>

#include "file_replace.h"

namespace gu {

// How the image data is compressed: zlib's level and strategy, and the row
// filters libpng may choose from (PNG_FILTER_* bits; with more than one
// libpng picks a filter for each row).
struct PngCompression {
  int level;
  int strategy;
  int filters;
};

// What the captures use (see png_writer.cpp for the measurements behind it).
extern const PngCompression CAPTURE_PNG_COMPRESSION;

// A PNG on its way into a file. Opaque.
struct PngWriter;

void free_png_writer(PngWriter *writer);

using PngWriterPtr = std::unique_ptr<PngWriter, decltype(&free_png_writer)>;

// Starts a width x height PNG in `file` (which must outlive the writer) and
// writes its header. Empty on failure, with SDL's error set to
// "<function>: <why>". `function` must not be NULL.
PngWriterPtr begin_png(const char *function, FileReplacement *file, int width, int height,
                       const PngCompression &compression);

// Appends `count` rows, top row first, each `width` RGBA8888 pixels; the
// alpha bytes are not written. False on failure, with SDL's error set.
bool write_png_rows(PngWriter *writer, const Uint8 *const *rows, int count);

// Writes the end of the image once every row is in. False on failure, with
// SDL's error set. The file itself is the caller's to commit.
bool end_png(PngWriter *writer);

}  // namespace gu

// The formats of the image reader's table (image/reader.cpp), a block each:
// the same names for each format, the shapes and contracts of image/rows.h.
//   <fmt>_signature   Signature: whether a file is of the format.
//   <fmt>_size_limit  SizeLimit: the most of the file that is read.
//   <fmt>_open        StreamDecoder (PNG, JPEG): rows decoded as asked for.
//   <fmt>_decode      WholeFileDecoder (BMP, GIF, WEBP): the file decoded
//                     whole; it reads no further than its size limit either,
//                     so a file gives the same result whole or cut there.
//   <fmt>_check       Check: in front of a decoder that needs one (WEBP, and
//                     the formats SDL_image decodes).
// A line of notes a format; the top of its file, formats/<fmt>.cpp, says in
// full what it gives and what it refuses. Adding a format is its file, a
// block here, a row in the table and a line of CMake's source list.
// Internal to the library; not installed.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "image/rows.h"

namespace gu {

// ---- Streamed ---------------------------------------------------------------

// PNG, libdeflate and its own unfiltering for ordinary files, libpng for the rest; refuses libpng's
// errors.
bool png_signature(const unsigned char *head, std::size_t size, const char *extension);
unsigned long long png_size_limit(const unsigned char *head, std::size_t size);
std::unique_ptr<ImageRows> png_open(ByteSource &source, std::string &why);
// The same file by libpng alone, and whether rows png_open gave came by the direct path (for
// tests).
std::unique_ptr<ImageRows> png_open_by_libpng(ByteSource &source, std::string &why);
bool png_rows_are_direct(const ImageRows &rows);

// JPEG, libjpeg-turbo, a strip at a time with SDL_image's settings; refuses libjpeg's errors.
bool jpeg_signature(const unsigned char *head, std::size_t size, const char *extension);
unsigned long long jpeg_size_limit(const unsigned char *head, std::size_t size);
std::unique_ptr<ImageRows> jpeg_open(ByteSource &source, std::string &why);

// ---- Decoded whole ----------------------------------------------------------

// BMP, the library's own decoder, every bit count and header; refuses runs and indices that miss.
bool bmp_signature(const unsigned char *head, std::size_t size, const char *extension);
unsigned long long bmp_size_limit(const unsigned char *head, std::size_t size);
bool bmp_decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why);

// GIF, giflib: the first image at its own size; refuses indices past the colour map, cut data.
bool gif_signature(const unsigned char *head, std::size_t size, const char *extension);
unsigned long long gif_size_limit(const unsigned char *head, std::size_t size);
bool gif_decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why);

// WEBP, libwebp: lossy, lossless and extended stills; refuses animations, pictures past a surface.
bool webp_signature(const unsigned char *head, std::size_t size, const char *extension);
unsigned long long webp_size_limit(const unsigned char *head, std::size_t size);
std::string webp_check(const unsigned char *bytes, std::size_t size);
bool webp_decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why);

// ---- Decoded by SDL_image 1.2, after a check ----------------------------------
//
// SDL_image's own decoders of these formats trust their headers: on a file
// whose header and contents do not fit together they read or write outside
// their buffers, spin on a read that keeps failing, or fill pixels from
// memory nobody wrote. Each check reads the file's layout as SDL_image
// 1.2.12 reads it (the same fields, the same signed or unsigned reading of
// them, the same choice among several images) and refuses such files, and
// every picture larger than an SDL 1.2 surface (image/layout.h); it does not
// decode the picture. Files SDL_image refuses by itself, cleanly, may pass.
// When a size limit refuses a head, the check of that head says why. The
// decoder, SDL_image's IMG_Load<fmt>_RW, is named in the table's row.

// TGA, no signature (known by the ".tga" extension); refuses packets and indices past the file.
bool tga_signature(const unsigned char *head, std::size_t size, const char *extension);
unsigned long long tga_size_limit(const unsigned char *head, std::size_t size);
std::string tga_check(const unsigned char *bytes, std::size_t size);

// ICO and CUR, one layout and one check; refuses PNG icons, palettes and indices that miss.
bool ico_signature(const unsigned char *head, std::size_t size, const char *extension);
bool cur_signature(const unsigned char *head, std::size_t size, const char *extension);
unsigned long long ico_size_limit(const unsigned char *head, std::size_t size);
std::string ico_check(const unsigned char *bytes, std::size_t size);

// LBM, ILBM and PBM: chunks walked up to BODY; refuses runs past a line, HAM without its colours.
bool lbm_signature(const unsigned char *head, std::size_t size, const char *extension);
unsigned long long lbm_size_limit(const unsigned char *head, std::size_t size);
std::string lbm_check(const unsigned char *bytes, std::size_t size);

// PCX, 1 to 4 bit planes or 8 bits in 1 or 3; refuses rows that do not fit the width or the file.
bool pcx_signature(const unsigned char *head, std::size_t size, const char *extension);
unsigned long long pcx_size_limit(const unsigned char *head, std::size_t size);
std::string pcx_check(const unsigned char *bytes, std::size_t size);

// PNM, P1 to P6 of 8-bit samples; refuses samples past the maximum, files cut short.
bool pnm_signature(const unsigned char *head, std::size_t size, const char *extension);
unsigned long long pnm_size_limit(const unsigned char *head, std::size_t size);
std::string pnm_check(const unsigned char *bytes, std::size_t size);

// TIFF, libtiff's first image whole as RGBA; the check bounds its size alone.
bool tif_signature(const unsigned char *head, std::size_t size, const char *extension);
unsigned long long tif_size_limit(const unsigned char *head, std::size_t size);
std::string tif_check(const unsigned char *bytes, std::size_t size);

// XCF, refused: SDL_image 1.2's decoder reads and writes outside its buffers on damaged tiles.
bool xcf_signature(const unsigned char *head, std::size_t size, const char *extension);
unsigned long long xcf_size_limit(const unsigned char *head, std::size_t size);
std::string xcf_check(const unsigned char *bytes, std::size_t size);

// XPM, its None transparent; refuses colours of no known length, rows and pixels that miss.
bool xpm_signature(const unsigned char *head, std::size_t size, const char *extension);
unsigned long long xpm_size_limit(const unsigned char *head, std::size_t size);
std::string xpm_check(const unsigned char *bytes, std::size_t size);

// XV thumbnails, 8 bits a pixel; refuses built-in icons, files cut short.
bool xv_signature(const unsigned char *head, std::size_t size, const char *extension);
unsigned long long xv_size_limit(const unsigned char *head, std::size_t size);
std::string xv_check(const unsigned char *bytes, std::size_t size);

}  // namespace gu

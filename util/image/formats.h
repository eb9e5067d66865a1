// The formats of the image reader's table (image/reader.cpp), a block each:
// the same names for each format, the shapes and contracts of image/rows.h.
//   <fmt>_signature   Signature: whether a file is of the format.
//   <fmt>_size_limit  SizeLimit: the most of the file that is read.
//   <fmt>_open        StreamDecoder (PNG, JPEG, DDS): rows decoded as asked for.
//   <fmt>_decode      WholeFileDecoder (BMP, TGA, PCX, PNM, GIF, WEBP, TIFF,
//                     ICO, LBM, XPM): the file decoded whole; it reads no
//                     further than its size limit either,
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

// DDS, the library's own: DXT1/3/5 blocks kept for OpenGL, RGB(A) and luminance; refuses volumes, arrays.
bool dds_signature(const unsigned char *head, std::size_t size, const char *extension);
unsigned long long dds_size_limit(const unsigned char *head, std::size_t size);
std::unique_ptr<ImageRows> dds_open(ByteSource &source, std::string &why);

// ---- Decoded whole ----------------------------------------------------------

// BMP, the library's own decoder, every bit count and header; refuses runs and indices that miss.
bool bmp_signature(const unsigned char *head, std::size_t size, const char *extension);
unsigned long long bmp_size_limit(const unsigned char *head, std::size_t size);
bool bmp_decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why);

// TGA, the library's own decoder, types 1-3 and 9-11, every origin; refuses indices outside the
// map.
bool tga_signature(const unsigned char *head, std::size_t size, const char *extension);
unsigned long long tga_size_limit(const unsigned char *head, std::size_t size);
bool tga_decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why);

// PCX, the library's own decoder: 1-bit planes, 2-, 4-, 8- and 24-bit; refuses rows short of the
// width.
bool pcx_signature(const unsigned char *head, std::size_t size, const char *extension);
unsigned long long pcx_size_limit(const unsigned char *head, std::size_t size);
bool pcx_decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why);

// PNM, the library's own decoder: P1 to P7 (PAM), maxval 1 to 65535; refuses samples past the
// maximum.
bool pnm_signature(const unsigned char *head, std::size_t size, const char *extension);
unsigned long long pnm_size_limit(const unsigned char *head, std::size_t size);
bool pnm_decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why);

// GIF, giflib: the first image at its own size; refuses indices past the colour map, cut data.
bool gif_signature(const unsigned char *head, std::size_t size, const char *extension);
unsigned long long gif_size_limit(const unsigned char *head, std::size_t size);
bool gif_decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why);

// WEBP, libwebp: lossy, lossless and extended stills; refuses animations, pictures past a surface.
bool webp_signature(const unsigned char *head, std::size_t size, const char *extension);
unsigned long long webp_size_limit(const unsigned char *head, std::size_t size);
std::string webp_check(const unsigned char *bytes, std::size_t size);
bool webp_decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why);

// TIFF, libtiff's RGBA reader on the first image, straight alpha, oriented; refuses libtiff's
// errors.
bool tif_signature(const unsigned char *head, std::size_t size, const char *extension);
unsigned long long tif_size_limit(const unsigned char *head, std::size_t size);
bool tif_decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why);

// ICO and CUR, the library's own decoder: 1-32 bits, AND masks, PNG entries; refuses what misses.
bool ico_signature(const unsigned char *head, std::size_t size, const char *extension);
bool cur_signature(const unsigned char *head, std::size_t size, const char *extension);
unsigned long long ico_size_limit(const unsigned char *head, std::size_t size);
bool ico_decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why);
// LBM, the library's own decoder: ILBM of 1-8, 24, 32 planes, EHB, HAM6/8, PBM; refuses runs past a
// line, indices that miss.
bool lbm_signature(const unsigned char *head, std::size_t size, const char *extension);
unsigned long long lbm_size_limit(const unsigned char *head, std::size_t size);
bool lbm_decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why);

// XPM, the library's own decoder: XPM3 and XPM2, X11's colour names, None transparent; refuses
// unknown colours and keys.
bool xpm_signature(const unsigned char *head, std::size_t size, const char *extension);
unsigned long long xpm_size_limit(const unsigned char *head, std::size_t size);
bool xpm_decode(const unsigned char *bytes, std::size_t size, RgbaImage &image, std::string &why);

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


// XCF, refused: SDL_image 1.2's decoder reads and writes outside its buffers on damaged tiles.
bool xcf_signature(const unsigned char *head, std::size_t size, const char *extension);
unsigned long long xcf_size_limit(const unsigned char *head, std::size_t size);
std::string xcf_check(const unsigned char *bytes, std::size_t size);

// XV thumbnails, 8 bits a pixel; refuses built-in icons, files cut short.
bool xv_signature(const unsigned char *head, std::size_t size, const char *extension);
unsigned long long xv_size_limit(const unsigned char *head, std::size_t size);
std::string xv_check(const unsigned char *bytes, std::size_t size);

}  // namespace gu

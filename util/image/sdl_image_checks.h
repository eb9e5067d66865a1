// Checks made on an image file before SDL_image 1.2 decodes it, for the
// formats whose decoding is left to SDL_image: TGA, XPM, PCX, PNM (P1-P6),
// LBM (ILBM and PBM), XCF, XV thumbnails, ICO and CUR, TIFF and WEBP.
// SDL_image's own decoders of these formats trust their headers: on a file
// whose header and contents do not fit together they read or write outside
// their buffers, spin on a read that keeps failing, or fill pixels from
// memory nobody wrote. Each check reads the file's layout as SDL_image reads
// it and refuses such files; it does not decode the picture. Internal to the
// library; not installed.
//
// For each format NAME:
//
//   std::string NAME_fault(const unsigned char *bytes, std::size_t size);
//     `bytes` is the whole file (`size` bytes). Empty when SDL_image may be
//     handed it; else what is wrong with it, a message without the file's
//     name. Files SDL_image refuses by itself, cleanly, may pass.
//
//   unsigned long long NAME_size_limit(const unsigned char *head, std::size_t size);
//     `head` is the file's first `size` bytes (as many as the file has, up
//     to 1024). The most bytes a file of the format can hold for the picture
//     its header claims (with room for the trailing blocks the format
//     allows): the reader reads no more than this. 0 when the head alone is
//     refused; NAME_fault of the head then says why.
//
// Every image these checks pass is one SDL 1.2 can make a surface of: at
// most 16383 pixels wide and 65535 high (classic SDL refuses more, and
// sdl12-compat's 16-bit row pitch cannot hold more). None of them throws.
#pragma once

#include <cstddef>
#include <string>

namespace gu {

std::string tga_fault(const unsigned char *bytes, std::size_t size);
unsigned long long tga_size_limit(const unsigned char *head, std::size_t size);

std::string xpm_fault(const unsigned char *bytes, std::size_t size);
unsigned long long xpm_size_limit(const unsigned char *head, std::size_t size);

std::string pcx_fault(const unsigned char *bytes, std::size_t size);
unsigned long long pcx_size_limit(const unsigned char *head, std::size_t size);

std::string pnm_fault(const unsigned char *bytes, std::size_t size);
unsigned long long pnm_size_limit(const unsigned char *head, std::size_t size);

std::string lbm_fault(const unsigned char *bytes, std::size_t size);
unsigned long long lbm_size_limit(const unsigned char *head, std::size_t size);

std::string xcf_fault(const unsigned char *bytes, std::size_t size);
unsigned long long xcf_size_limit(const unsigned char *head, std::size_t size);

std::string xv_fault(const unsigned char *bytes, std::size_t size);
unsigned long long xv_size_limit(const unsigned char *head, std::size_t size);

// ICO and CUR share one layout; the check is the same for both.
std::string ico_fault(const unsigned char *bytes, std::size_t size);
unsigned long long ico_size_limit(const unsigned char *head, std::size_t size);

std::string tif_fault(const unsigned char *bytes, std::size_t size);
unsigned long long tif_size_limit(const unsigned char *head, std::size_t size);

std::string webp_fault(const unsigned char *bytes, std::size_t size);
unsigned long long webp_size_limit(const unsigned char *head, std::size_t size);

}  // namespace gu

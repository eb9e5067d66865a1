/*
 * graphics_util.h -- small SDL 1.2 / fixed-function OpenGL helpers.
 *
 * Image file, SDL surface or stream -> OpenGL texture, viewport -> BMP or
 * PNG file, an axis tripod for debugging, a switch to the largest
 * full-screen mode, and a two-step path from an image file to an SDL cursor
 * (image -> C source text at development time, compiled text -> SDL_Cursor
 * at run time).
 *
 * The interface is plain C and can be included from C (C99 or later) and
 * from C++. Functions that can fail report it through their result and leave
 * a message in SDL's error string (SDL_GetError()) that starts with the
 * function's name. A file name stands in a message whole when it is at
 * most 127 bytes long; a longer one as "..." and the most of its end that
 * fits in 127 bytes, from where a UTF-8 character begins, so that the file's
 * own name shows.
 *
 * The library prints nothing, and neither do its decoders (PNG and JPEG on
 * libpng and libjpeg, GIF on giflib, WEBP on libwebp, TIFF on libtiff, the
 * library's own for the other formats): what their libraries say goes into
 * the error message or nowhere.
 *
 * Row order: SDL surfaces store the top row of an image first; OpenGL
 * texture images and glReadPixels store the bottom row first. The functions
 * below convert between the two where they say so.
 */
#ifndef GRAPHICS_UTIL_H
#define GRAPHICS_UTIL_H

#include <GL/gl.h>
#include <SDL.h>

#ifndef __cplusplus
#include <stdbool.h>
#endif

/*
 * The version of this header: major, minor and patch number. While the major
 * number is 0, each minor version may change the interface (and the shared
 * library's SONAME, libgraphics_util.so.MAJOR.MINOR, with it); a patch
 * version does not. graphics_util_get_version tells the version of the
 * library a program runs with, which may be another.
 */
#define GRAPHICS_UTIL_VERSION_MAJOR 0
#define GRAPHICS_UTIL_VERSION_MINOR 1
#define GRAPHICS_UTIL_VERSION_PATCH 0

#if defined(__GNUC__) && defined(GRAPHICS_UTIL_SHARED)
#define GRAPHICS_UTIL_API __attribute__((visibility("default")))
#else
#define GRAPHICS_UTIL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Version ------------------------------------------------------------ */

/**
 * Tells the version of the library the program runs with: the values of
 * GRAPHICS_UTIL_VERSION_MAJOR, _MINOR and _PATCH it was built with, which
 * differ from the header's where a program built against one version of the
 * shared library runs with another.
 *
 * \param major  where the major number is written, or NULL.
 * \param minor  where the minor number is written, or NULL.
 * \param patch  where the patch number is written, or NULL.
 *
 * Cannot fail; needs neither SDL nor GL, and may be called before SDL_Init.
 */
GRAPHICS_UTIL_API void graphics_util_get_version(int *major, int *minor, int *patch);

/* ---- Textures and screen capture -------------------------------------- */

/**
 * Loads an image file into a new OpenGL 2D texture.
 *
 * The file is known by its first bytes (a TGA, which has none, by its
 * name's extension ".tga", as IMG_Load knows it) and decoded into 8-bit
 * RGBA (README.md's table of formats says what each gives and refuses):
 * - PNG: libpng; every colour type and depth, a tRNS colour transparent black.
 * - JPEG: libjpeg-turbo with SDL_image's settings, giving SDL_image's texels.
 * - BMP: the library's own decoder; 1 to 32 bits, RLE4, RLE8, bit fields.
 * - GIF: giflib; the first image at its own size.
 * - WEBP: libwebp; lossy, lossless and extended still images.
 * - DDS: the library's own decoder; DXT1, DXT3 and DXT5 blocks (BC1 to BC3
 *   of the DX10 header), RGB, RGBA and luminance; see below.
 * - TGA: the library's own decoder; image types 1 to 3 and 9 to 11, every
 *   origin; 32-bit alpha as stored, 15- and 16-bit pixels opaque unless the
 *   extension area says they hold alpha.
 * - ICO and CUR: the library's own decoder; 1 to 32 bits and PNG entries,
 *   the AND mask transparent black, a 32-bit entry's alpha as stored. The
 *   entry read is the first of the most colours by the directory's colour
 *   count, 0 counting as 256, a PNG entry chosen by the same rule.
 * - LBM: the library's own decoder; ILBM of 1 to 8 planes, EHB, HAM6 and
 *   HAM8, 24 and 32 planes, mask planes and transparent colours, PBM; the
 *   picture at its own width (the rows' padding to 16 pixels dropped).
 * - PCX: the library's own decoder; versions 0 to 5, 1 to 4 planes of 1 bit,
 *   2 or 4 bits packed, 8 bits (the palette at the end, else grey) or 24.
 * - PNM: the library's own decoder; P1 to P6 and PAM (P7), any maximum up
 *   to 65535, samples scaled and rounded to 8 bits.
 * - TIFF: libtiff; the first image, classic or BigTIFF, in the orientation
 *   its tag gives; grey and RGB of 12 to 32-bit integer samples (signed:
 *   negatives 0) and 32/64-bit floating point (0 to 1, clamped) scaled and
 *   rounded to 8 bits; every other kind through libtiff's RGBA reader;
 *   alpha straight (associated alpha divided out at the samples' depth).
 *   Refuses 16-bit floating point and files with a strip or plane missing.
 *   (An old-style JPEG TIFF whose strips hold fewer rows than the picture
 *   gives, past them, what libtiff gives, which differs on big-endian
 *   machines.)
 * - XPM: the library's own decoder; XPM3 and XPM2, 1 to 8 characters a
 *   pixel, X11's colour names (any case and spacing), #rgb to #rrrrggggbbbb,
 *   None transparent black.
 * - XV: SDL_image; thumbnails.
 * - XCF: refused.
 * Every format refuses files that do not fit their headers (cut short, runs
 * or indices past the image or its colours) and pictures larger than its
 * decoder takes; SDL_image's formats pass a check of the file's layout
 * first. Colour-keyed pixels are transparent black, palette colours opaque,
 * and the texels the same whichever SDL 1.2 is loaded and whatever the
 * machine's byte order or word size. Only a regular file
 * is read (a FIFO, a device or a folder is refused at once), no further than
 * its format can hold for the image its header claims (a file much longer
 * is refused). The decoders print nothing.
 *
 * The texture has 4 components, its row 0 (t = 0) the bottom row of the
 * image, and the image's size as it is. With mipmaps, the whole chain holds
 * what gluBuild2DMipmaps makes of the image (for power-of-two sizes the same
 * texels are computed without it) and the minifying filter is
 * GL_LINEAR_MIPMAP_LINEAR; without, only level 0 is set and it is GL_LINEAR.
 * The magnifying filter is GL_LINEAR; wrap modes and the texture
 * environment are left at OpenGL's defaults.
 *
 * DDS files go up as they are stored where they can: where the context has
 * GL_EXT_texture_compression_s3tc, DXT blocks are given to
 * glCompressedTexImage2D without being decoded (the texture's internal
 * format is the file's block format, GL_COMPRESSED_RGB_S3TC_DXT1_EXT for a
 * DXT1 file without DDPF_ALPHAPIXELS, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT with
 * it, _DXT3_EXT and _DXT5_EXT), flipped without loss so that row 0 is still
 * the image's bottom row. Where the context has no S3TC, or decodes a DXT1
 * block otherwise than the format defines it (Mesa's software renderers on
 * a big-endian machine; asked once a renderer with a 4 x 4 texture of its
 * own), or a level cannot be flipped block by block (more than 4 rows, not
 * a multiple of 4), the blocks are decoded to RGBA, the same texels on every
 * machine. With mipmaps, the file's own levels go up (a
 * chain the file cuts short ends there: GL_TEXTURE_MAX_LEVEL is its last
 * level); a file of one level gets the chain every image gets. A cube map
 * file gives its +X face (cube_map_from_image gives all six).
 *
 * Memory: the texture's storage is made first, every level at once; PNG and
 * JPEG rows are then decoded into it a strip at a time. A PNG's image data
 * is inflated whole first: the file's bytes are held until then, its
 * filtered rows (1 to 8 bytes a pixel, as the file stores them) until the
 * last row is read; a PNG that libpng decodes instead (interlaced, or with
 * a fault libpng reports) is read a row at a time, an interlaced one held
 * whole in its own layout, 1 to 4 bytes a pixel. BMP, GIF, WEBP, TGA,
 * PCX, PNM, TIFF, ICO, LBM and XPM are decoded whole as RGBA, SDL_image's formats held as the file and its
 * surface. A mipmapped image whose sizes are not powers of two is also held
 * whole as RGBA, for GLU.
 *
 * GL state: the caller's unpack state is set aside for the uploads and
 * restored before it returns: the pixel-store state (GL_UNPACK_ROW_LENGTH,
 * _SKIP_ROWS, _SKIP_PIXELS, _ALIGNMENT, _SWAP_BYTES, _LSB_FIRST,
 * _IMAGE_HEIGHT, _SKIP_IMAGES) and, where the context has pixel buffer
 * objects (OpenGL 2.1 or ARB_pixel_buffer_object), the buffer bound to
 * GL_PIXEL_UNPACK_BUFFER; without them no buffer binding is queried or
 * touched. The caller's glPixelTransfer scales and biases apply to every
 * level. On return the new texture is bound to GL_TEXTURE_2D.
 *
 * \param path           image file name. Must not be NULL.
 * \param build_mipmaps  true to build the full mipmap chain.
 * \return the new texture's name, or 0 if the file cannot be read, is
 *         refused (the message names the file and what is wrong), the image
 *         is empty (0 pixels wide or high), memory runs out ("out of memory";
 *         for OpenGL's storage of the texture OpenGL's own error is then left
 *         for glGetError), the mipmaps cannot be built (SDL_GetError() tells
 *         why), or a display list is being compiled (between glNewList and
 *         glEndList, in either mode: the uploads would land in the list, not
 *         in the texture; make the texture before glNewList and bind it
 *         inside the list instead); then no texture is made and the binding
 *         is unchanged. A size OpenGL refuses (an image too large for it)
 *         gives a texture without an image, OpenGL's error left for
 *         glGetError.
 *
 * Needs a current OpenGL context. The caller owns the texture and deletes it
 * with glDeleteTextures, or lets it go with the context.
 */
GRAPHICS_UTIL_API GLuint texture_from_image(const char *path, bool build_mipmaps);

/**
 * Makes an SDL surface into a new OpenGL 2D texture, as texture_from_image
 * makes an image file of the same pixels into one.
 *
 * Any surface SDL 1.2 can blit is taken: paletted (1, 2, 4 or 8 bits a
 * pixel), 15, 16, 24 or 32 bits a pixel with any colour masks that are runs
 * of at most 8 bits, with or without an alpha channel, a colour key
 * (SDL_RLEACCEL too) or a surface alpha; SDL_ttf's three kinds among them
 * (TTF_RenderText_Solid and _Shaded give 8-bit paletted surfaces, the first
 * with a colour key; _Blended gives 32-bit ARGB). The texels are those
 * texture_from_image gives: RGBA, row 0 of the texture (t = 0) the bottom
 * row of the surface; palette colours opaque; the keyed pixels of a
 * colour-keyed surface transparent black; each channel of a 15- to 32-bit
 * pixel scaled from its mask's range to 0..255 and rounded to the nearest,
 * as for a BMP file with those masks (a full 5-bit channel is 255), the
 * same whichever SDL 1.2 is loaded; an alpha channel kept, and alpha 255
 * without one. The surface alpha (SDL_SetAlpha's value) is a setting of
 * SDL's blits, not part of the pixels, and is not in the texels: draw the
 * texture with glColor4 alpha and GL_MODULATE to fade it. Mipmaps, filters,
 * the GL state set aside and restored (the caller's unpack state and
 * unpack buffer), the binding and OpenGL's own errors are as for
 * texture_from_image.
 *
 * The surface is left as it was: it is not converted or changed in place
 * (its palette, colour key, flags and pixels stay as they were), and it is
 * locked only while its pixels are read. A surface the caller has locked is
 * taken as it is (SDL's locks nest) and is still locked, once, on return;
 * the caller unlocks it as before.
 *
 * \param surface        the surface to read. May be NULL (refused).
 * \param build_mipmaps  true to build the full mipmap chain.
 * \return the new texture's name, or 0 if \p surface is NULL, has no pixels
 *         (0 wide or high, or the video surface of an OpenGL window), has a
 *         pixel format SDL's blitter cannot read (bytes a pixel that do not
 *         match the bits, rows shorter than the width, colour masks that are
 *         not runs of at most 8 bits or that share bits, no palette at 8 bits
 *         or fewer), cannot be locked, or memory runs out or the mipmaps
 *         cannot be built as for texture_from_image, or a display list is
 *         being compiled (between glNewList and glEndList, in either mode:
 *         the uploads would land in the list, not in the texture; asked
 *         before the surface is looked at); SDL_GetError() tells why, after
 *         "texture_from_surface: ". Then no texture is made and the binding
 *         is unchanged.
 *
 * Needs a current OpenGL context. The caller owns both the surface (which
 * it frees with SDL_FreeSurface, at any time after the call) and the
 * texture (glDeleteTextures).
 */
GRAPHICS_UTIL_API GLuint texture_from_surface(SDL_Surface *surface, bool build_mipmaps);

/**
 * Loads an image from an SDL stream into a new OpenGL 2D texture, as
 * texture_from_image loads the same bytes from a file.
 *
 * The stream is read from where it stands: a memory block
 * (SDL_RWFromConstMem, SDL_RWFromMem: assets compiled into the program or
 * unpacked from an archive), a file (SDL_RWFromFile, SDL_RWFromFP), or any
 * SDL_RWops of the caller's. The image's format is known by its first bytes,
 * with the same decoders, checks and refusals as texture_from_image; a TGA,
 * which only its file name tells, is not recognised in a stream. Where the
 * stream can seek, what it holds from where it stands to its end bounds
 * every read (found with SDL_RWseek to the end, SDL_RWtell, and a seek
 * back): no read asks for a byte past its end. A stream that ends before
 * its image does is refused as a file cut short is. The stream is left
 * wherever the reads ended.
 *
 * Texels, mipmaps, filters, the GL state set aside and restored, the binding
 * on return and OpenGL's own errors are as for texture_from_image.
 *
 * \param src            the stream to read. May be NULL (refused).
 * \param freesrc        non-zero to have the stream closed (SDL_RWclose)
 *                       before return, on every path, failures included;
 *                       0 to leave it open for the caller.
 * \param build_mipmaps  true to build the full mipmap chain.
 * \return the new texture's name, or 0 as texture_from_image gives 0 (the
 *         image cannot be read or is refused, memory runs out, the mipmaps
 *         cannot be built, a display list is being compiled: that is asked
 *         before a byte of the stream is read, and with \p freesrc the
 *         stream is closed all the same), or if \p src is NULL;
 *         SDL_GetError() tells why, after "texture_from_rw: ". Then no
 *         texture is made and the binding is unchanged.
 *
 * Needs a current OpenGL context. The caller owns the texture.
 */
GRAPHICS_UTIL_API GLuint texture_from_rw(SDL_RWops *src, int freesrc, bool build_mipmaps);

/**
 * Loads many image files into new OpenGL 2D textures at once.
 *
 * Each file gives the texture texture_from_image gives for it, level for
 * level and byte for byte, with the same parameters. The files are decoded
 * on worker threads, one per core beside the calling thread (the cores this
 * process may run on, so that taskset and CPU affinity are honoured), while
 * the calling thread makes the textures (and decodes files itself when no
 * decoded one is waiting); with one core, or one file, it is a plain loop
 * on the calling thread. No OpenGL call is made from another
 * thread, and every worker has ended when the function returns. The
 * environment variable GRAPHICS_UTIL_TEXTURE_WORKERS, when it holds a
 * count, takes the place of the cores (0: the plain loop); it is meant for
 * tests.
 *
 * Memory: a worker decodes a file whole, as RGBA (4 bytes a pixel), and at
 * most workers + 1 such images are held at any time (one a worker, and one
 * more waiting), each given back once it is a texture; a worker also holds
 * what its format's decoding takes besides (for a PNG, the file's bytes and
 * its filtered rows, see texture_from_image, kept from file to file until
 * the worker ends). A file the calling thread decodes itself takes what
 * texture_from_image takes.
 *
 * GL state set aside: as for texture_from_image, for every texture; in the
 * end the texture bound to GL_TEXTURE_2D is the one bound before the call.
 *
 * \param paths          `count` image file names. Must not be NULL when
 *                       `count` is positive; a NULL name is a file that
 *                       fails.
 * \param count          number of files; 0 makes nothing.
 * \param build_mipmaps  true to build the full mipmap chain of every
 *                       texture.
 * \param textures       array of `count` names, filled in the files' order:
 *                       each new texture's name, or 0 for a file that failed
 *                       (why texture_from_image fails). Must not be NULL
 *                       when `count` is positive.
 * \return the number of textures made (`count` when every file gave one),
 *         or -1 if `count` is negative or an array is NULL (SDL_GetError()
 *         tells which; nothing is made). When a file fails, SDL_GetError()
 *         gives "textures_from_images: K of N files failed: " then each
 *         failure's reason in the files' order, separated by "; " (as much
 *         of it as SDL 1.2 keeps: about 630 bytes, the end cut to "...").
 *         While a display list is being compiled (between glNewList and
 *         glEndList, in either mode, as for texture_from_image) the call is
 *         refused as a whole, whatever the other arguments (`count` 0
 *         included): -1, asked before any file is opened or any thread
 *         started; no texture is made, every `textures[i]` is set to 0 when
 *         the arguments are valid, and SDL_GetError() gives
 *         "textures_from_images: cannot make a texture while display list N
 *         is being compiled (between glNewList and glEndList)".
 *
 * Needs a current OpenGL context, on the calling thread. The caller owns the
 * textures and deletes them with glDeleteTextures, or lets them go with the
 * context.
 */
GRAPHICS_UTIL_API int textures_from_images(const char *const paths[], int count, bool build_mipmaps,
                                           GLuint textures[]);

/**
 * What a texture maker's `_with` form is asked to make (texture_from_image_with,
 * texture_from_surface_with, texture_from_rw_with, textures_from_images_with).
 *
 * Set `size` to sizeof(struct graphics_util_texture_options) and every other
 * member to 0 for what texture_from_image makes without mipmaps; then change
 * what you want. The structure may grow in later versions, at its end: the
 * library reads the members that `size` covers (those it does not cover count
 * as 0), and takes a larger `size` from a newer header as long as the bytes
 * past the members it knows are 0 (options it does not know are refused, not
 * ignored). A `size` smaller than `size` itself, or over 4096, is refused.
 *
 * - build_mipmaps: build the full mipmap chain, as texture_from_image does.
 * - wrap: GL_TEXTURE_WRAP_S and _T; 0 leaves OpenGL's default (GL_REPEAT),
 *   else GL_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP, GL_CLAMP_TO_BORDER or
 *   GL_MIRRORED_REPEAT.
 * - min_filter: GL_TEXTURE_MIN_FILTER; 0 as texture_from_image
 *   (GL_LINEAR_MIPMAP_LINEAR with mipmaps, else GL_LINEAR), else GL_NEAREST,
 *   GL_LINEAR or, with build_mipmaps only, one of the four mipmap filters
 *   (without mipmaps they would leave the texture incomplete: refused).
 * - mag_filter: GL_TEXTURE_MAG_FILTER; 0 is GL_LINEAR, else GL_NEAREST or
 *   GL_LINEAR.
 * - premultiply_alpha: each colour channel c of a texel becomes c * a / 255,
 *   rounded to the nearest.
 * - top_row_first: row 0 of the texture (t = 0) is the image's top row
 *   instead of its bottom row.
 * - power_of_two: the image is scaled up to the next power of two in each
 *   direction (a size that is one already stays as it is).
 *
 * Scaling: where the texture's size differs from the image's, the image is
 * resampled with a tent filter in each direction (bilinear when it grows; an
 * average over each texel's footprint when it shrinks), the pixels at the
 * edges repeated past them, colours weighted by their alpha (so transparent
 * pixels lend no colour to their neighbours; a texel with no alpha at all is
 * transparent black), in integer arithmetic: the same texels on every
 * machine. Besides power_of_two, the `_with` forms scale the image down to a
 * size the context takes where it cannot take the image's own: larger than
 * GL_MAX_TEXTURE_SIZE, refused by the proxy texture, or not powers of two on
 * a context without them (OpenGL before 2.0 without
 * GL_ARB_texture_non_power_of_two), where the size goes to the next powers of
 * two. The info tells the size made. The plain forms never scale.
 *
 * Memory: with premultiply_alpha, top_row_first or a scaling the image is
 * held whole as RGBA (4 bytes a pixel), a scaling holds the scaled image as
 * well, and 16 bytes a texel of the scaled width for each image row that one
 * row of texels reads.
 */
struct graphics_util_texture_options {
  unsigned int size;
  bool build_mipmaps;
  GLint wrap;
  GLint min_filter;
  GLint mag_filter;
  bool premultiply_alpha;
  bool top_row_first;
  bool power_of_two;
};

/**
 * What a texture maker's `_with` form made. Set `size` to
 * sizeof(struct graphics_util_texture_info); the library writes the members
 * that `size` covers and sets any bytes past the members it knows to 0. A
 * `size` smaller than `size` itself, or over 4096, is refused.
 *
 * - image_width, image_height: the picture's own size, in pixels.
 * - texture_width, texture_height: level 0's, as OpenGL reports it
 *   (glGetTexLevelParameteriv); the image's size unless it was scaled, or 0
 *   for a size OpenGL refused (the texture then has no image).
 * - levels: how many levels OpenGL holds: 1 without mipmaps, the whole
 *   chain with them, 0 with no image.
 * - has_transparency: some texel of level 0 has an alpha below 255.
 * - format: the image's format, as README.md's table names it ("PNG",
 *   "JPEG", "BMP", "GIF", "WEBP", "TGA", "ICO", "CUR", "LBM", "PCX", "PNM",
 *   "TIFF", "XPM", "XV", "DDS"), or "surface" for texture_from_surface_with; a
 *   string of the library's own, never freed.
 *
 * When no texture is made the members covered are set to 0 (format NULL).
 */
struct graphics_util_texture_info {
  unsigned int size;
  int image_width;
  int image_height;
  int texture_width;
  int texture_height;
  int levels;
  bool has_transparency;
  const char *format;
};

/**
 * Loads an image file into a new OpenGL 2D texture made as \p options ask,
 * and tells what was made.
 *
 * With NULL options, or options whose members other than `size` are 0,
 * the texture is what texture_from_image(path, false) makes, byte for byte,
 * with the same filters; with only build_mipmaps set, what
 * texture_from_image(path, true) makes. Files, formats, memory, the GL state
 * set aside and restored (the caller's unpack state and unpack buffer) and
 * the binding on return (the new texture) are as for texture_from_image;
 * the options are graphics_util_texture_options'.
 *
 * \param path     image file name. Must not be NULL.
 * \param options  what to make, or NULL for the defaults.
 * \param info     where what was made is written, or NULL.
 * \return the new texture's name, or 0 as texture_from_image gives 0, or if
 *         an option or a `size` is refused (SDL_GetError() names the member
 *         and its value; nothing is read or made) or the context does not
 *         take a wrap mode or filter; SDL_GetError() tells why, after
 *         "texture_from_image_with: ". Then no texture is made and the
 *         binding is unchanged.
 *
 * Needs a current OpenGL context. The caller owns the texture.
 */
GRAPHICS_UTIL_API GLuint
texture_from_image_with(const char *path, const struct graphics_util_texture_options *options,
                        struct graphics_util_texture_info *info);

/**
 * Makes an SDL surface into a new OpenGL 2D texture made as \p options ask,
 * as texture_from_image_with makes an image file of the same pixels into
 * one; the info's format is "surface".
 *
 * The surface is taken, read and left as by texture_from_surface; with NULL
 * options (or only build_mipmaps set) the texels are texture_from_surface's.
 *
 * \param surface  the surface to read. May be NULL (refused).
 * \param options  what to make, or NULL for the defaults.
 * \param info     where what was made is written, or NULL.
 * \return the new texture's name, or 0 as texture_from_surface gives 0 or
 *         for options refused as for texture_from_image_with; SDL_GetError()
 *         tells why, after "texture_from_surface_with: ".
 *
 * Needs a current OpenGL context. The caller owns the surface and the texture.
 */
GRAPHICS_UTIL_API GLuint
texture_from_surface_with(SDL_Surface *surface, const struct graphics_util_texture_options *options,
                          struct graphics_util_texture_info *info);

/**
 * Loads an image from an SDL stream into a new OpenGL 2D texture made as
 * \p options ask, as texture_from_image_with loads the same bytes from a
 * file.
 *
 * The stream is read, bounded and closed as by texture_from_rw (with
 * \p freesrc it is closed on every path, refused options included); with
 * NULL options (or only build_mipmaps set) the texels are texture_from_rw's.
 *
 * \param src      the stream to read. May be NULL (refused).
 * \param freesrc  non-zero to have the stream closed before return.
 * \param options  what to make, or NULL for the defaults.
 * \param info     where what was made is written, or NULL.
 * \return the new texture's name, or 0 as texture_from_rw gives 0 or for
 *         options refused as for texture_from_image_with; SDL_GetError()
 *         tells why, after "texture_from_rw_with: ".
 *
 * Needs a current OpenGL context. The caller owns the texture.
 */
GRAPHICS_UTIL_API GLuint texture_from_rw_with(SDL_RWops *src, int freesrc,
                                              const struct graphics_util_texture_options *options,
                                              struct graphics_util_texture_info *info);

/**
 * Loads many image files into new OpenGL 2D textures at once, each made as
 * \p options ask.
 *
 * Each file gives the texture texture_from_image_with gives for it with the
 * same options; threads, memory, the GL state and the binding in the end
 * (the caller's) are as for textures_from_images, and the results and
 * messages too, with "textures_from_images_with: " in front. With NULL
 * options (or only build_mipmaps set) the textures are
 * textures_from_images'. Scaling and premultiplying are done on the calling
 * thread.
 *
 * \param paths     `count` image file names, as for textures_from_images.
 * \param count     number of files; 0 makes nothing.
 * \param options   what to make of every file, or NULL for the defaults.
 * \param textures  array of `count` names, filled as by textures_from_images.
 * \param infos     array of `count` infos, each with its `size` set, filled
 *                  in the files' order (a file that failed gets its members
 *                  set to 0), or NULL.
 * \return the number of textures made, or -1 as for textures_from_images,
 *         or if an option or a `size` (of an info too) is refused: then
 *         nothing is made and every `textures[i]` is 0.
 *
 * Needs a current OpenGL context, on the calling thread. The caller owns the
 * textures.
 */
GRAPHICS_UTIL_API int textures_from_images_with(const char *const paths[], int count,
                                                const struct graphics_util_texture_options *options,
                                                GLuint textures[],
                                                struct graphics_util_texture_info infos[]);

/**
 * Loads six image files into a new OpenGL cube-map texture (a sky box, or
 * GL_REFLECTION_MAP texture generation).
 *
 * The files are read as texture_from_image reads them, in the order of
 * OpenGL's faces: +X, -X, +Y, -Y, +Z, -Z (GL_TEXTURE_CUBE_MAP_POSITIVE_X and
 * the five after it). The pictures must be square and of one size. Each
 * face goes up as its picture is stored, top row first, which is how
 * OpenGL's cube-map convention places a picture seen from the cube's
 * centre: for the four side faces its top towards +Y, for the +Y face its
 * top towards -Z, for the -Y face towards +Z (unlike the 2D textures of this
 * library, whose row 0 is an image's bottom row).
 *
 * With mipmaps each face's chain is what gluBuild2DMipmaps makes of it and
 * the minifying filter GL_LINEAR_MIPMAP_LINEAR; without, GL_LINEAR. The
 * magnifying filter is GL_LINEAR and every wrap mode (S, T, R)
 * GL_CLAMP_TO_EDGE, so that the faces meet without seams. The caller's
 * unpack state is set aside and restored as for texture_from_image; on
 * return the new texture is bound to GL_TEXTURE_CUBE_MAP, and on failure the
 * caller's cube-map binding is as it was.
 *
 * \param paths          six image file names. Must not be NULL.
 * \param build_mipmaps  true to build each face's mipmap chain.
 * \return the new texture's name, or 0 if there was an error: a file cannot
 *         be read (the message as texture_from_image gives it), the pictures
 *         are not square or not of one size, the context has no cube maps
 *         (OpenGL 1.3 or ARB_texture_cube_map), or a display list is being
 *         compiled; SDL_GetError() tells why, starting
 *         "cube_map_from_images: ". Then no texture is left behind.
 *
 * Needs a current OpenGL context. The caller owns the texture.
 */
GRAPHICS_UTIL_API GLuint cube_map_from_images(const char *const paths[6], bool build_mipmaps);

/**
 * Loads a DDS cube map (a file of six faces) into a new OpenGL cube-map
 * texture.
 *
 * The faces are the file's, in its order, which is OpenGL's (+X, -X, +Y,
 * -Y, +Z, -Z), each as stored, top row first (see cube_map_from_images).
 * DXT blocks go up without being decoded where the context has
 * GL_EXT_texture_compression_s3tc, else decoded to RGBA. With mipmaps, the
 * file's own levels (GL_TEXTURE_MAX_LEVEL set to its last where the chain
 * stops short); for a file of one level, gluBuild2DMipmaps' chain of each
 * face decoded. Filters, wrap modes and GL state as for
 * cube_map_from_images.
 *
 * \param path           DDS file name. Must not be NULL.
 * \param build_mipmaps  true for the mipmap chain.
 * \return the new texture's name, or 0 if there was an error: the file cannot
 *         be read, is not a DDS cube map or its faces are not square, the
 *         context has no cube maps, or a display list is being compiled;
 *         SDL_GetError() tells why, starting "cube_map_from_image: ".
 *
 * Needs a current OpenGL context. The caller owns the texture.
 */
GRAPHICS_UTIL_API GLuint cube_map_from_image(const char *path, bool build_mipmaps);

/**
 * Saves the current viewport, as read from the current read buffer, to a
 * BMP file.
 *
 * The file is upright (an image viewer shows the top of the viewport at the
 * top) and has one layout whichever SDL 1.2 is loaded: the 24-bit BMP that
 * SDL 1.2 writes for a surface without alpha (classic SDL and sdl12-compat
 * alike), a 54-byte header then B, G, R rows, bottom row first, padded to 4
 * bytes; width x height pixels give 54 + height x (3 x width rounded up to a
 * multiple of 4) bytes. The framebuffer's alpha is not written: each pixel's
 * colour is written as it is read, not blended, so the file is what classic
 * SDL's writer makes of an RGBA8888 surface of opaque pixels. Pixels outside
 * the window, or all of them when the read buffer is GL_NONE, are black.
 *
 * GL state set aside: the pixels are read with the caller's read buffer and
 * pixel transfer state (scale, bias, maps), but not with its pack state: row
 * length, skipped rows and pixels, alignment, swapped bytes and a buffer
 * bound to GL_PIXEL_PACK_BUFFER are set aside for the read and restored
 * before return (the binding only where the context has pixel buffer
 * objects; nothing asks for it on one without). The function leaves no GL
 * error of its own. An error the caller left pending is taken before the
 * read (so that an error after it is known to be the read's) and raised
 * again before return where a call that changes nothing can raise it:
 * GL_INVALID_ENUM, GL_INVALID_VALUE, and GL_INVALID_OPERATION outside the
 * compiling of a display list; any other (GL_OUT_OF_MEMORY, a stack overflow
 * or underflow, GL_INVALID_FRAMEBUFFER_OPERATION) is cleared.
 *
 * The read is checked first: a framebuffer bound for reading that is
 * incomplete (glCheckFramebufferStatus), multisampled (a framebuffer object
 * with sample buffers, which glReadPixels cannot resolve: blit it to a
 * single-sampled one first), or whose read buffer names an attachment it
 * does not have, is an error, and no file is written.
 *
 * The file is written next to its final name and renamed over it only when
 * complete, so a failed capture leaves any earlier file of that name as it
 * was; any name that fits the folder works (the work file's name fits
 * wherever the final one does). On Linux, where the file system has unnamed
 * files (O_TMPFILE: ext4, XFS, Btrfs, tmpfs...), the work file has no name
 * until it is complete, so a capture ended by a signal leaves nothing beside
 * the earlier file. Elsewhere, and for the moment between the link and the
 * rename of a complete file, the work file is named PATH.PID-N.part (PATH's
 * last component, cut short if the whole would not fit the folder; PID the
 * process's id; N a small number), and a process killed then leaves it.
 * The new file gets the usual mode (0666 less the umask). A path that is a
 * symbolic link keeps the link: the file it leads to is replaced that way
 * (and created, as fopen would, if missing).
 * A path that exists and is neither a regular file nor a folder (a device
 * such as /dev/null, a FIFO) is written in place instead, and stays what it
 * is; a failure there can leave part of the file written.
 *
 * \param path  output file name. Must not be NULL.
 * \return 0 if the file was written completely, or -1 if there was an error
 *         (no current context, an empty viewport, a capture too large for a
 *         BMP file, a framebuffer that cannot be read as above, a GL error
 *         raised by the read, or the file cannot be written; SDL_GetError()
 *         tells why);
 *         then no new file is left behind.
 *
 * Needs a current OpenGL context.
 */
GRAPHICS_UTIL_API int capture_viewport_to_bmp(const char *path);

/**
 * Saves the current viewport, as read from the current read buffer, to a
 * PNG file.
 *
 * The file is an upright, non-interlaced 8-bit RGB PNG (colour type 2, no
 * alpha, no ancillary chunks) whose pixels are exactly those that
 * capture_viewport_to_bmp writes for the same viewport: each pixel's colour
 * as it is read, the framebuffer's alpha dropped, pixels outside the window
 * (or all of them when the read buffer is GL_NONE) black. It is compressed
 * with zlib level 4 and the Up filter on every row, which on rendered scenes
 * takes a fraction of the time of the usual small-footprint writers for a
 * smaller file (docs/performance.md).
 *
 * Everything else is as for capture_viewport_to_bmp: the same GL state set
 * aside and restored (the caller's pack state and pack buffer; its read
 * buffer and pixel transfer state apply), no GL error of its own, the file
 * written next to its final name and renamed over it only when complete (an
 * earlier file of that name is kept on failure), the usual mode, symbolic
 * links kept, devices and FIFOs written in place. A large capture is read
 * and encoded in bands, so no buffer of the whole image is held.
 *
 * \param path  output file name. Must not be NULL.
 * \return 0 if the file was written completely, or -1 if there was an error
 *         (no current context, an empty viewport, memory for the encoder,
 *         or the file cannot be written; SDL_GetError() tells why); then no
 *         new file is left behind.
 *
 * Needs a current OpenGL context.
 */
GRAPHICS_UTIL_API int capture_viewport_to_png(const char *path);

/**
 * Makes a copy of a surface with its rows in reverse order.
 *
 * The copy is a new software surface with the source's width, height, bits
 * per pixel and colour masks; row i of the copy is row h - 1 - i of the
 * source. A palette is not copied.
 *
 * \param source  the surface to copy.
 * \return the new surface, or NULL if it cannot be made, \p source is NULL
 *         or has no pixels (the video surface of an OpenGL window);
 *         SDL_GetError() tells why. The caller frees it with SDL_FreeSurface.
 *
 * Needs nothing but SDL's surface functions (no video mode, no GL).
 */
GRAPHICS_UTIL_API SDL_Surface *upside_down_copy(SDL_Surface *source);

/* ---- Debug drawing ------------------------------------------------------ */

/**
 * Draws the three unit axes of the current modelview frame: x red, y green,
 * z blue, as antialiased, blended lines 2 pixels wide, each \p scale long.
 *
 * A negative scale draws along the negative axes. The axes are those of the
 * modelview frame whatever matrix mode is current. The lines have their
 * colours whatever the caller left enabled: lighting is off, and so is every
 * texture target (1D, 2D, 3D, cube map, rectangle, as far as the context has
 * them) on every texture unit, the active one or not. Every OpenGL attribute
 * and the modelview matrix are restored before it returns, the current
 * colour, the matrix mode and the active texture unit included. Only what it
 * pushes itself is popped: where the caller has filled the attribute stack
 * or the modelview stack, the attributes it changes (or the matrix) are kept
 * by value instead and set back, and the stacks are left as they were.
 *
 * Needs a current OpenGL context; must not be called between glBegin and
 * glEnd.
 */
GRAPHICS_UTIL_API void draw_axis_tripod(double scale);

/* ---- Full screen -------------------------------------------------------- */

/**
 * Switches the video surface to the largest full-screen OpenGL mode.
 *
 * Takes the first mode that SDL_ListModes lists for SDL_FULLSCREEN |
 * SDL_OPENGL (SDL lists the largest first) and sets it with the desktop's
 * colour depth. The chosen size is stored before the switch is tried, so it
 * is there even when the switch fails. The projection and viewport are not
 * adjusted: set them for the new size yourself.
 *
 * If SDL lists no mode, or accepts any size, nothing is changed, the
 * out-parameters are left untouched and the result is 0.
 *
 * \param width_out   receives the chosen width. May be NULL.
 * \param height_out  receives the chosen height. May be NULL.
 * \return 0 if successful (or if there was nothing to choose from), or -1
 *         if SDL video is not initialised (before SDL_Init, after SDL_Quit;
 *         the out-parameters are then untouched) or the mode could not be
 *         set (SDL_GetError() tells why).
 *
 * Needs SDL video initialised (SDL_INIT_VIDEO).
 */
GRAPHICS_UTIL_API int enter_largest_fullscreen(Uint32 *width_out, Uint32 *height_out);

/* ---- Cursors ------------------------------------------------------------ */

/**
 * Converts an image file into C source text that defines a two-colour
 * cursor, to be compiled into a program and handed to
 * cursor_from_source_lines.
 *
 * The text defines `const char *NAME[]`: a values line " W H 3 1 ", three
 * colour lines ("X" black, "." white, " " transparent), H pixel rows of W
 * characters, top row first, and a hot-spot line "0,0" (for another hot
 * spot: write_cursor_source_with_hot_spot). W is the image width
 * rounded up to a multiple of 8 (the extra columns are transparent); H is the
 * image height. A pixel with alpha below 128 is transparent; otherwise it is
 * white if any of red, green or blue is 128 or more, else black.
 *
 * NAME is made from the image's file name, by a rule that is the same
 * wherever the library is built: the part after the last '/' or '\\', up
 * to its first '.', made into an identifier that no C or C++ compiler
 * reserves, that names no function or object of libc, libm, libstdc++, SDL,
 * SDL_image, GL, GLU or this library, and that no macro of their headers
 * replaces; a name that is such an identifier already is kept as it is.
 * "icons/arrow.png" gives arrow, "int.png" int_, "typeof.png" typeof_,
 * "main.png" main_, "_Atomic.png" Atomic, "_x.png" x, "9lives.png"
 * cursor_9lives, "free.png" free_cursor, "NULL.png" NULL_cursor;
 * `image_to_cursor --print-name PATH` prints the name of any path. The rule
 * in full, step by step, is at its definition in the library's source,
 * util/cursor/names.cpp.
 *
 * The image is read as texture_from_image reads it (the same decoder for
 * each format, the same texels), with the same files refused, a strip of
 * rows at a time; an image 0 pixels wide or high, or larger than
 * cursor_from_source_lines takes, is refused too. Memory running out gives
 * -1 and "out of memory".
 *
 * \param image_path   image file to read. Must not be NULL.
 * \param output_path  text file to write, replaced if it exists. Must not be
 *                     NULL, and must not name the image itself.
 * \return 0 if the text was written completely, or -1 if there was an error
 *         (image unreadable or refused, output the image itself, output not
 *         writable; SDL_GetError() tells which, after
 *         "write_cursor_source: "). The text is written next to the output's
 *         name and renamed over it only when complete, so on failure any
 *         earlier file of that name is left as it was and no new file is
 *         made (a process killed meanwhile may leave the work file that
 *         capture_viewport_to_bmp describes, OUTPUT.PID-N.part, where the
 *         file system has no unnamed files). An output that is a symbolic
 *         link keeps the link: the file it leads to is replaced that way
 *         (and created, as fopen would, if missing). An output that exists
 *         and is neither a regular file nor a folder (a device, a FIFO) is
 *         written in place instead, and stays what it is; so is an output
 *         that names one of the process's open descriptors (/dev/stdout,
 *         /dev/fd/N), written through that descriptor as it was opened: a
 *         pipe, or a file a shell opened for `>>`, which is appended to. A
 *         failure there can leave part of the text written.
 *
 * Needs no video mode and no GL.
 */
GRAPHICS_UTIL_API int write_cursor_source(const char *image_path, const char *output_path);

/**
 * Converts an image file into cursor source text as write_cursor_source
 * does, with the hot spot at \p hot_x, \p hot_y: the text's last pixel line
 * is followed by the hot-spot line "X,Y" in place of "0,0", and is otherwise
 * the same, byte for byte (write_cursor_source is this function with 0, 0).
 *
 * \param image_path   image file to read. Must not be NULL.
 * \param output_path  text file to write, as for write_cursor_source.
 * \param hot_x        the hot spot's column, from the image's left edge:
 *                     0 to the image's width - 1.
 * \param hot_y        the hot spot's row, from the image's top edge: 0 to
 *                     the image's height - 1.
 * \return 0 if the text was written completely, or -1 as for
 *         write_cursor_source, or if the hot spot lies outside the image
 *         (SDL_GetError() gives both and the image's size); the messages
 *         start "write_cursor_source_with_hot_spot: ".
 *
 * Needs no video mode and no GL.
 */
GRAPHICS_UTIL_API int write_cursor_source_with_hot_spot(const char *image_path,
                                                        const char *output_path, int hot_x,
                                                        int hot_y);

/**
 * Makes an SDL cursor from cursor source text in compiled form, as
 * write_cursor_source writes it.
 *
 * Element 0 gives the width W and height H, elements 1 to 3 (the colour
 * definitions) are not read, elements 4 to H + 3 are the pixel rows and
 * element H + 4 is the hot spot "x,y". In a row, 'X' is black, '.' is white
 * and any other character is transparent, whatever the colour lines say; a
 * row shorter than W is transparent past its end.
 *
 * \param lines  the compiled array of strings. Must not be NULL.
 * \return a new cursor, or NULL if the text is malformed (the size cannot be
 *         read, W or H is not positive, W is not a multiple of 8, W or H is
 *         over 32767 or W * H too large for SDL, a pixel row is NULL, the hot
 *         spot cannot be read), SDL video is not
 *         initialised, or SDL refuses to make it (the hot spot lies outside
 *         the cursor); SDL_GetError() tells why. The cursor is not made
 *         current: the caller makes it so with SDL_SetCursor and frees it
 *         with SDL_FreeCursor.
 *
 * Needs SDL video initialised (SDL_INIT_VIDEO).
 */
GRAPHICS_UTIL_API SDL_Cursor *cursor_from_source_lines(const char *const *lines);

/**
 * Makes an SDL cursor from an image file at run time: the cursor that
 * cursor_from_source_lines makes of the text
 * write_cursor_source_with_hot_spot writes for the same image and hot spot,
 * bit for bit (the same size, padded to a multiple of 8 columns, the same
 * data and mask, the same hot spot), with no file written.
 *
 * The image is read as write_cursor_source reads it, the same files refused.
 *
 * \param path   image file to read. Must not be NULL.
 * \param hot_x  the hot spot's column, 0 to the image's width - 1.
 * \param hot_y  the hot spot's row, 0 to the image's height - 1.
 * \return a new cursor, or NULL if the image cannot be read or is refused,
 *         is too large for a cursor, the hot spot lies outside it, memory
 *         runs out, SDL video is not initialised or SDL refuses the cursor;
 *         SDL_GetError() tells why, after "cursor_from_image: ". The cursor
 *         is not made current: the caller makes it so with SDL_SetCursor and
 *         frees it with SDL_FreeCursor.
 *
 * Needs SDL video initialised (SDL_INIT_VIDEO).
 */
GRAPHICS_UTIL_API SDL_Cursor *cursor_from_image(const char *path, int hot_x, int hot_y);

#ifdef __cplusplus
}
#endif

#endif /* GRAPHICS_UTIL_H */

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
 * function's name. The library prints nothing itself; libpng, below
 * SDL_image, may print its own warnings about a corrupt file on stderr.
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
 * - TGA: SDL_image; image types 1 to 3 and 9 to 11.
 * - ICO and CUR: SDL_image; the first image of the most colours.
 * - LBM: SDL_image; ILBM (HAM too) and PBM.
 * - PCX: SDL_image; 1 to 4 planes of 1 bit, or 1 or 3 of 8 bits.
 * - PNM: SDL_image; P1 to P6 of 8-bit samples.
 * - TIFF: SDL_image on libtiff; the first image.
 * - XPM: SDL_image; the colour None transparent black.
 * - XV: SDL_image; thumbnails.
 * - XCF: refused.
 * Every format refuses files that do not fit their headers (cut short, runs
 * or indices past the image or its colours) and pictures larger than its
 * decoder takes; SDL_image's formats pass a check of the file's layout
 * first. Colour-keyed pixels are transparent black, palette colours opaque,
 * and the texels the same whichever SDL 1.2 is loaded. Only a regular file
 * is read (a FIFO, a device or a folder is refused at once), no further than
 * its format can hold for the image its header claims (a file much longer
 * is refused). Nothing is printed: the decoders' messages go into the error
 * message or nowhere.
 *
 * The texture has 4 components, its row 0 (t = 0) the bottom row of the
 * image, and the image's size as it is. With mipmaps, the whole chain holds
 * what gluBuild2DMipmaps makes of the image (for power-of-two sizes the same
 * texels are computed without it) and the minifying filter is
 * GL_LINEAR_MIPMAP_LINEAR; without, only level 0 is set and it is GL_LINEAR.
 * The magnifying filter is GL_LINEAR; wrap modes and the texture
 * environment are left at OpenGL's defaults.
 *
 * Memory: the texture's storage is made first, every level at once; PNG and
 * JPEG rows are then decoded into it a strip at a time. A PNG's image data
 * is inflated whole first: the file's bytes are held until then, its
 * filtered rows (1 to 8 bytes a pixel, as the file stores them) until the
 * last row is read; a PNG that libpng decodes instead (interlaced, or with
 * a fault libpng reports) is read a row at a time, an interlaced one held
 * whole in its own layout, 1 to 4 bytes a pixel. BMP, GIF and WEBP are
 * decoded whole as RGBA, SDL_image's formats held as the file and its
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
 * more waiting), in blocks kept from file to file until the function
 * returns; a worker also keeps the largest buffers its PNG decoding takes
 * (a file's bytes, its filtered rows; see texture_from_image) for the next
 * file. A file the calling thread decodes itself takes what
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
 * characters, top row first, and a hot-spot line "0,0". W is the image width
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

#ifdef __cplusplus
}
#endif

#endif /* GRAPHICS_UTIL_H */

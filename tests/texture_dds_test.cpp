// DDS textures and cube maps in a real window: every test file's levels
// decode (glGetTexImage) to what Pillow decodes of the file, bottom row
// first as for every texture of the library; DXT files go up compressed
// where the context takes S3TC, each level taking the file's bytes; cube
// maps from six images and from a DDS cube map, their faces read back and
// drawn. The files and their references: tests/data/dds, written by
// scripts/make-dds-fixtures (ImageMagick's DDS writer, blocks of random
// bytes, Pillow's decoder).
#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics_util.h"
#include "test_support.h"

#ifndef DDS_DIR
#error "DDS_DIR must name tests/data/dds"
#endif

#ifndef GL_TEXTURE_COMPRESSED
#define GL_TEXTURE_COMPRESSED 0x86A1
#define GL_TEXTURE_COMPRESSED_IMAGE_SIZE 0x86A0
#endif
#ifndef GL_COMPRESSED_RGB_S3TC_DXT1_EXT
#define GL_COMPRESSED_RGB_S3TC_DXT1_EXT 0x83F0
#define GL_COMPRESSED_RGBA_S3TC_DXT1_EXT 0x83F1
#define GL_COMPRESSED_RGBA_S3TC_DXT3_EXT 0x83F2
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif
#ifndef GL_TEXTURE_CUBE_MAP
#define GL_TEXTURE_CUBE_MAP 0x8513
#define GL_TEXTURE_BINDING_CUBE_MAP 0x8514
#define GL_TEXTURE_CUBE_MAP_POSITIVE_X 0x8515
#endif

namespace {

using gut::Image;
using gut::Rgba;

const std::string DIR = DDS_DIR;

std::string path_of(const std::string &name) {
  return DIR + "/" + name;
}

Image upside_down(const Image &image) {
  Image flipped(image.width, image.height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) flipped.at(x, y) = image.at(x, image.height - 1 - y);
  return flipped;
}

bool has_extension(const char *name) {
  const char *all = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
  if (!all) return false;
  const std::size_t length = std::strlen(name);
  for (const char *p = std::strstr(all, name); p; p = std::strstr(p + 1, name))
    if ((p == all || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0')) return true;
  return false;
}

// Level `level` of the 2D texture as glGetTexImage decodes it, top row first.
Image level_top_first(GLuint texture, int level) {
  return upside_down(gut::texture_level(texture, level));
}

GLint level_parameter(GLuint texture, int level, GLenum parameter) {
  GLint previous = 0, value = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, parameter, &value);
  glBindTexture(GL_TEXTURE_2D, GLuint(previous));
  return value;
}

GLint texture_parameter(GLuint texture, GLenum parameter) {
  GLint previous = 0, value = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
  glBindTexture(GL_TEXTURE_2D, GLuint(previous));
  return value;
}

// Texels that OpenGL decodes from blocks may differ by 2 from the
// reference's: llvmpipe interpolates the colours and alphas in its own fixed
// point, Pillow (and the library's own decoder) truncates exact fractions; a
// block put in the wrong place or flipped wrong differs by far more.
int tolerance(bool decoded_by_gl) {
  return decoded_by_gl ? 2 : 0;
}

// Whether the context's driver decodes a DXT1 block as the format defines
// it: end colours blue and white (5:6:5, little-endian), the first texel
// the second colour. Mesa's software renderers on a big-endian machine read
// the colours as native words; the library then decodes the blocks itself.
bool driver_decodes_dxt1() {
  using CompressedTexImage2D =
      void(APIENTRY *)(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void *);
  const auto upload =
      reinterpret_cast<CompressedTexImage2D>(SDL_GL_GetProcAddress("glCompressedTexImage2D"));
  if (!upload) return false;
  const unsigned char block[8] = {0x1F, 0x00, 0xFF, 0xFF, 0x01, 0, 0, 0};
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  upload(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 4, 0, 8, block);
  const Image level = gut::texture_level(texture, 0);
  glDeleteTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, 0);
  // The block's first row is the texture's row 0, as given.
  return level.width == 4 && level.at(0, 0) == Rgba{255, 255, 255, 255} &&
         level.at(1, 0) == Rgba{0, 0, 255, 255};
}

class DdsTextures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(gut::open_gl_window(64, 64), nullptr);
    s3tc_ = has_extension("GL_EXT_texture_compression_s3tc") && driver_decodes_dxt1();
    // The run without S3TC takes it away through Mesa; see that it did.
    const char *override_list = std::getenv("MESA_EXTENSION_OVERRIDE");
    if (override_list && std::strstr(override_list, "-GL_EXT_texture_compression_s3tc")) {
      ASSERT_FALSE(s3tc_);
    }
  }
  bool s3tc_ = false;
};

// ---- 2D textures ---------------------------------------------------------------

struct DdsFile {
  const char *name;
  GLenum format;     // the block format; 0 for RGBA
  int file_levels;   // levels the file holds
  bool flips;        // every level flips block by block
  const char *note;  // what the file is
};

// Level bytes of a level of `format` blocks.
int block_bytes(GLenum format, int width, int height) {
  const int block =
      format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT || format == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ? 8
                                                                                              : 16;
  return ((width + 3) / 4) * ((height + 3) / 4) * block;
}

const DdsFile FILES[] = {
    {"magick_dxt1", GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 1, true, "ImageMagick, DXT1"},
    {"magick_dxt1_mipmaps", GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 5, true, "ImageMagick, DXT1"},
    {"magick_dxt5", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 1, true, "ImageMagick, DXT5"},
    {"magick_dxt5_mipmaps", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 5, true, "ImageMagick, DXT5"},
    {"magick_rgba", 0, 1, true, "ImageMagick, uncompressed RGBA"},
    {"magick_rgba_mipmaps", 0, 5, true, "ImageMagick, uncompressed RGBA"},
    {"magick_rgb", 0, 1, true, "ImageMagick, uncompressed RGB"},
    {"random_dxt1", GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 1, true, "opaque DXT1, 3-colour blocks"},
    {"random_dxt1_alpha", GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 1, true, "DXT1 with 1-bit alpha"},
    {"random_dxt3", GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 1, true, "DXT3"},
    {"random_dxt5", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 1, true, "DXT5, both alpha modes"},
    {"random_dxt3_levels", GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 5, true, "DXT3, 8 x 16, 5 levels"},
    {"random_dxt5_levels", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 5, true, "DXT5, 16 x 8, 5 levels"},
    {"random_dxt1_cut_levels", GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 3, true, "a chain cut at 3"},
    {"random_dxt5_six_rows", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 1, false, "6 rows: decoded"},
    {"random_bc3_dx10", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 1, true, "DX10 header, BC3"},
    {"random_dxt5_cube_levels", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4, true, "a cube map: +X"},
};

// Without mipmaps: level 0 is the file's picture, compressed where it can be.
TEST_F(DdsTextures, LevelZeroIsTheFilesPictureBottomRowFirstCompressedWhereTheContextTakesS3tc) {
  for (const DdsFile &f : FILES) {
    SCOPED_TRACE(std::string(f.name) + ": " + f.note);
    const GLuint texture = texture_from_image(path_of(std::string(f.name) + ".dds").c_str(), false);
    ASSERT_NE(texture, 0u) << SDL_GetError();
    const Image expected = gut::read_png(path_of(std::string(f.name) + ".png"));
    const bool compressed = s3tc_ && f.format != 0 && f.flips;
    EXPECT_TRUE(
        gut::images_match(expected, level_top_first(texture, 0), tolerance(compressed), f.name));
    EXPECT_EQ(level_parameter(texture, 0, GL_TEXTURE_COMPRESSED), compressed ? 1 : 0);
    if (compressed) {
      EXPECT_EQ(GLenum(level_parameter(texture, 0, GL_TEXTURE_INTERNAL_FORMAT)), f.format);
      EXPECT_EQ(level_parameter(texture, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE),
                block_bytes(f.format, expected.width, expected.height));
    }
    EXPECT_EQ(texture_parameter(texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    glDeleteTextures(1, &texture);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

// With mipmaps: the file's own levels, each the file's picture of it; a
// chain the file cuts short ends there; a file of one level gets the chain
// of its decoded picture.
TEST_F(DdsTextures, WithMipmapsTheFilesOwnLevelsGoUp) {
  for (const DdsFile &f : FILES) {
    SCOPED_TRACE(std::string(f.name) + ": " + f.note);
    const GLuint texture = texture_from_image(path_of(std::string(f.name) + ".dds").c_str(), true);
    ASSERT_NE(texture, 0u) << SDL_GetError();
    EXPECT_EQ(texture_parameter(texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    const int width = level_parameter(texture, 0, GL_TEXTURE_WIDTH);
    const int height = level_parameter(texture, 0, GL_TEXTURE_HEIGHT);
    int chain = 1;
    for (int w = width, h = height; w > 1 || h > 1; ++chain)
      w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1;
    const int levels = f.file_levels > 1 ? f.file_levels : chain;
    for (int n = 0; n < chain; ++n) {
      SCOPED_TRACE("level " + std::to_string(n));
      EXPECT_EQ(level_parameter(texture, n, GL_TEXTURE_WIDTH) != 0, n < levels);
    }
    EXPECT_EQ(texture_parameter(texture, GL_TEXTURE_MAX_LEVEL), levels < chain ? levels - 1 : 1000);
    // Every level of the files whose levels are all referenced.
    const std::string name = f.name;
    if (name.size() > 7 && name.compare(name.size() - 7, 7, "_levels") == 0) {
      for (int n = 0; n < levels; ++n) {
        SCOPED_TRACE("level " + std::to_string(n));
        const Image expected = gut::read_png(path_of(name + "." + std::to_string(n) + ".0.png"));
        const bool compressed = s3tc_ && f.flips;
        EXPECT_TRUE(gut::images_match(expected, level_top_first(texture, n), tolerance(compressed),
                                      name + "." + std::to_string(n)));
        if (compressed) {
          EXPECT_EQ(level_parameter(texture, n, GL_TEXTURE_COMPRESSED_IMAGE_SIZE),
                    block_bytes(f.format, expected.width, expected.height));
        }
      }
    }
    glDeleteTextures(1, &texture);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

// A DDS file through a stream and a batch gives the texture the file gives.
TEST_F(DdsTextures, EveryTextureMakerGivesTheSameTexture) {
  const std::string path = path_of("random_dxt5_levels.dds");
  for (const bool mipmaps : {false, true}) {
    SCOPED_TRACE(mipmaps ? "mipmaps" : "no mipmaps");
    const GLuint from_file = texture_from_image(path.c_str(), mipmaps);
    const GLuint from_rw = texture_from_rw(SDL_RWFromFile(path.c_str(), "rb"), 1, mipmaps);
    // Enough files for the batch's workers to decode some of them.
    const char *paths[] = {path.c_str(), path.c_str(), path.c_str(), path.c_str()};
    GLuint from_batch[4] = {};
    EXPECT_EQ(textures_from_images(paths, 4, mipmaps, from_batch), 4) << SDL_GetError();
    ASSERT_NE(from_file, 0u);
    const gut::TextureContents expected = gut::read_texture(from_file);
    EXPECT_TRUE(gut::same_texture(expected, gut::read_texture(from_rw)));
    for (const GLuint texture : from_batch)
      EXPECT_TRUE(gut::same_texture(expected, gut::read_texture(texture)));
    glDeleteTextures(4, from_batch);
    const GLuint two[] = {from_file, from_rw};
    glDeleteTextures(2, two);
  }
}

// ---- Cube maps -------------------------------------------------------------------

// Face `face`, level `level` of the cube map, top row first (as stored).
Image cube_face(GLuint cube, int face, int level = 0) {
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &previous);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
  const GLenum target = GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face);
  GLint width = 0, height = 0;
  glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &height);
  Image image(width, height);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (width > 0) glGetTexImage(target, level, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_CUBE_MAP, GLuint(previous));
  return image;
}

// Six 8 x 8 faces of one colour each, a corner texel of another.
std::vector<std::string> write_faces(int side) {
  const Rgba colours[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                           {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
  std::vector<std::string> paths;
  for (int face = 0; face < 6; ++face) {
    Image image(side, side, colours[face]);
    image.at(0, 0) = Rgba{Uint8(face * 40), 10, 20, 255};
    paths.push_back(gut::scratch_path("face" + std::to_string(face) + ".png"));
    gut::write_png_rgba(paths.back(), image);
  }
  return paths;
}

TEST_F(DdsTextures, SixImagesMakeACubeMapWhoseFacesAreThePicturesTopRowFirst) {
  const std::vector<std::string> files = write_faces(8);
  const char *paths[6];
  for (int i = 0; i < 6; ++i) paths[i] = files[std::size_t(i)].c_str();
  for (const bool mipmaps : {false, true}) {
    SCOPED_TRACE(mipmaps ? "mipmaps" : "no mipmaps");
    const GLuint sentinel = gut::bind_sentinel_texture();
    GLuint previous_cube = 0;
    glGenTextures(1, &previous_cube);
    glBindTexture(GL_TEXTURE_CUBE_MAP, previous_cube);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    const GLuint cube = cube_map_from_images(paths, mipmaps);
    ASSERT_NE(cube, 0u) << SDL_GetError();
    GLint alignment = 0, bound_2d = 0, bound_cube = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound_2d);
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound_cube);
    EXPECT_EQ(alignment, 8);
    EXPECT_EQ(GLuint(bound_2d), sentinel);
    EXPECT_EQ(GLuint(bound_cube), cube);
    for (int face = 0; face < 6; ++face) {
      SCOPED_TRACE("face " + std::to_string(face));
      EXPECT_TRUE(gut::images_match(gut::read_png(files[std::size_t(face)]), cube_face(cube, face),
                                    0, "face" + std::to_string(face)));
      EXPECT_EQ(cube_face(cube, face, 3).width, mipmaps ? 1 : 0);
    }
    glDeleteTextures(1, &cube);
    glDeleteTextures(1, &previous_cube);
    glDeleteTextures(1, &sentinel);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

// A sky box drawn: a quad whose texture coordinates are directions, one
// face's centre in each quarter of the window, gives each face's colour.
TEST_F(DdsTextures, ASkyBoxDrawsEachFaceInItsDirection) {
  const std::vector<std::string> files = write_faces(8);
  const char *paths[6];
  for (int i = 0; i < 6; ++i) paths[i] = files[std::size_t(i)].c_str();
  const GLuint cube = cube_map_from_images(paths, false);
  ASSERT_NE(cube, 0u) << SDL_GetError();
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_TEXTURE_CUBE_MAP);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  const float directions[6][3] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                  {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
  for (int face = 0; face < 6; ++face) {
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_QUADS);
    glTexCoord3fv(directions[face]);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    const Image drawn = gut::read_gl_pixels(32, 32, 1, 1);
    const Image picture = gut::read_png(files[std::size_t(face)]);
    EXPECT_EQ(drawn.at(0, 0), picture.at(4, 4)) << "face " << face;
  }
  glDisable(GL_TEXTURE_CUBE_MAP);
  glDeleteTextures(1, &cube);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(DdsTextures, ADdsCubeMapGivesItsSixFacesAndLevels) {
  const std::string path = path_of("random_dxt5_cube_levels.dds");
  for (const bool mipmaps : {false, true}) {
    SCOPED_TRACE(mipmaps ? "mipmaps" : "no mipmaps");
    const GLuint cube = cube_map_from_image(path.c_str(), mipmaps);
    ASSERT_NE(cube, 0u) << SDL_GetError();
    for (int face = 0; face < 6; ++face)
      for (int n = 0; n < (mipmaps ? 4 : 1); ++n) {
        SCOPED_TRACE("face " + std::to_string(face) + ", level " + std::to_string(n));
        const std::string name =
            "random_dxt5_cube_levels." + std::to_string(n) + "." + std::to_string(face);
        EXPECT_TRUE(gut::images_match(gut::read_png(path_of(name + ".png")),
                                      cube_face(cube, face, n), tolerance(s3tc_), name));
      }
    EXPECT_EQ(cube_face(cube, 0, 1).width, mipmaps ? 4 : 0);
    glDeleteTextures(1, &cube);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

// A cube map of one level asked for mipmaps: each face decoded and given
// GLU's chain, from blocks that could have gone up as they are.
TEST_F(DdsTextures, ADdsCubeMapOfOneLevelGetsEachFacesChain) {
  // The 8 x 8 DXT5 cube map's level 0 of each face (4 blocks of 16 bytes; a
  // face of 4 levels is 112 bytes), behind its header with one level.
  const std::string file = gut::read_file(path_of("random_dxt5_cube_levels.dds"));
  ASSERT_EQ(file.size(), 128u + 6 * 112);
  std::string one = file.substr(0, 128);
  one[28] = 1;  // the count of levels
  for (int face = 0; face < 6; ++face) one += file.substr(128 + std::size_t(face) * 112, 64);
  const std::string path = gut::scratch_path("one_level_cube.dds");
  gut::write_file(path, one);
  const GLuint cube = cube_map_from_image(path.c_str(), true);
  ASSERT_NE(cube, 0u) << SDL_GetError();
  for (int face = 0; face < 6; ++face) {
    SCOPED_TRACE("face " + std::to_string(face));
    const std::string name = "random_dxt5_cube_levels.0." + std::to_string(face);
    EXPECT_TRUE(gut::images_match(gut::read_png(path_of(name + ".png")), cube_face(cube, face, 0),
                                  0, name));
    EXPECT_EQ(cube_face(cube, face, 3).width, 1);
  }
  glDeleteTextures(1, &cube);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(DdsTextures, CubeMapMakersRefuseWhatCannotBeACubeMap) {
  const std::vector<std::string> files = write_faces(8);
  const std::string wide = gut::scratch_path("wide.png");
  gut::write_png_rgba(wide, Image(8, 4));
  const std::string small = gut::scratch_path("small.png");
  gut::write_png_rgba(small, Image(4, 4));
  const char *missing = "/nonexistent/face.png";
  const char *with_wide[6] = {files[0].c_str(), files[1].c_str(), wide.c_str(),
                              files[3].c_str(), files[4].c_str(), files[5].c_str()};
  const char *with_small[6] = {files[0].c_str(), files[1].c_str(), files[2].c_str(),
                               files[3].c_str(), files[4].c_str(), small.c_str()};
  const char *with_missing[6] = {files[0].c_str(), missing,          files[2].c_str(),
                                 files[3].c_str(), files[4].c_str(), files[5].c_str()};
  const int before = gut::textures_in_use();
  struct Case {
    const char *name;
    GLuint (*make)(const void *);
    const void *argument;
    const char *says;
  } cases[] = {
      {"a face not square",
       [](const void *p) {
         return cube_map_from_images(static_cast<const char *const *>(p), false);
       },
       with_wide, "square"},
      {"a face of another size",
       [](const void *p) {
         return cube_map_from_images(static_cast<const char *const *>(p), true);
       },
       with_small, "of one size"},
      {"a face missing",
       [](const void *p) {
         return cube_map_from_images(static_cast<const char *const *>(p), false);
       },
       with_missing, "/nonexistent/face.png"},
      {"no names", [](const void *) { return cube_map_from_images(nullptr, false); }, nullptr,
       "no file names"},
      {"a 2D DDS file",
       [](const void *) {
         return cube_map_from_image((std::string(DDS_DIR) + "/random_dxt5.dds").c_str(), false);
       },
       nullptr, "not a cube map"},
      {"a PNG file",
       [](const void *p) { return cube_map_from_image(static_cast<const char *>(p), false); },
       files[0].c_str(), "not a cube map"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SDL_ClearError();
    EXPECT_EQ(c.make(c.argument), 0u);
    const std::string error = SDL_GetError();
    EXPECT_EQ(error.rfind("cube_map_from_image", 0), 0u) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  EXPECT_EQ(gut::textures_in_use(), before);
  // While a display list is being compiled.
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  EXPECT_EQ(
      cube_map_from_image((std::string(DDS_DIR) + "/random_dxt5_cube_levels.dds").c_str(), false),
      0u);
  glEndList();
  EXPECT_NE(std::string(SDL_GetError()).find("display list"), std::string::npos);
  glDeleteLists(list, 1);
}

}  // namespace

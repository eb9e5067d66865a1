// The PNG decoder's two paths: the direct one (libdeflate, the library's own
// unfiltering) gives libpng's texels and libpng's refusals, on every PNG of
// the test data and on files built here to sit at each edge of what the
// direct path takes.
#include <SDL.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "image/byte_source.h"
#include "image/formats.h"
#include "image/rows.h"
#include "test_support.h"

namespace {

struct Decoded {
  bool ok = false;
  std::string why;  // of a refusal, at the open or in the rows
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  bool direct = false;
};

// The file's bytes through the decoder as the reader calls it: the head
// read, the size limit set, then the rows.
Decoded decode(const std::string &bytes, bool by_libpng) {
  Decoded out;
  gu::ByteSource source;
  source.open_rw(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), true);
  if (!source.read_head(out.why)) return out;
  const unsigned long long limit = gu::png_size_limit(source.head(), source.head_size());
  source.set_limit(limit ? limit : source.head_size());
  std::unique_ptr<gu::ImageRows> rows =
      by_libpng ? gu::png_open_by_libpng(source, out.why) : gu::png_open(source, out.why);
  if (!rows) return out;
  out.direct = gu::png_rows_are_direct(*rows);
  out.width = rows->width();
  out.height = rows->height();
  // A row at a time, so that a huge picture whose data ends early is not
  // held whole.
  const std::size_t row_bytes = std::size_t(out.width) * 4;
  std::vector<unsigned char> row(row_bytes);
  for (int y = 0; y < out.height; ++y) {
    if (!rows->read_rows(row.data(), std::ptrdiff_t(row_bytes), 1, out.why))
      return out;  // with the rows before the refusal
    out.rgba.insert(out.rgba.end(), row.begin(), row.end());
  }
  out.ok = true;
  return out;
}

// The default path's answer is libpng's alone: the same texels, or the same
// refusal. Returns the default path's result.
Decoded expect_as_libpng(const std::string &bytes, const std::string &name) {
  const Decoded either = decode(bytes, false), libpng = decode(bytes, true);
  EXPECT_FALSE(libpng.direct) << name;
  EXPECT_EQ(either.ok, libpng.ok) << name << ": " << either.why << " / " << libpng.why;
  EXPECT_EQ(either.why, libpng.why) << name;
  EXPECT_EQ(either.width, libpng.width) << name;
  EXPECT_EQ(either.height, libpng.height) << name;
  EXPECT_TRUE(either.rgba == libpng.rgba) << name << ": the texels differ from libpng's";
  return either;
}

bool interlaced(const std::string &png) {
  return png.size() > 28 && png[28] != 0;
}

TEST(PngPaths, EveryPngOfTheTestDataAsLibpngDecodesIt) {
  int files = 0, direct = 0;
  std::vector<std::string> ordinary_not_direct;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(TEST_DATA_DIR)) {
    if (entry.path().extension() != ".png") continue;
    const std::string name = entry.path().lexically_relative(TEST_DATA_DIR).string();
    const std::string bytes = gut::read_file(entry.path().string());
    const Decoded d = expect_as_libpng(bytes, name);
    ++files;
    direct += d.direct;
    // PngSuite's x*.png are the damaged ones; the rest but the interlaced
    // ones are ordinary files.
    const bool damaged = entry.path().filename().string()[0] == 'x';
    if (!d.direct && !damaged && !interlaced(bytes)) ordinary_not_direct.push_back(name);
  }
  EXPECT_GT(files, 100);
  EXPECT_TRUE(ordinary_not_direct.empty())
      << ordinary_not_direct.size() << " ordinary files went to libpng, the first "
      << ordinary_not_direct[0];
  std::printf("%d PNG files, %d by the direct path\n", files, direct);
}

// ---- Files built here ------------------------------------------------------

std::string be32(std::uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string chunk(const std::string &type, const std::string &data) {
  const std::string body = type + data;
  const auto crc =
      std::uint32_t(crc32(0, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size())));
  return be32(std::uint32_t(data.size())) + body + be32(crc);
}

std::string zlib_of(const std::string &raw, int level = 6) {
  uLongf size = compressBound(uLong(raw.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef *>(&out[0]), &size,
                      reinterpret_cast<const Bytef *>(raw.data()), uLong(raw.size()), level),
            Z_OK);
  out.resize(size);
  return out;
}

std::string ihdr(std::uint32_t width, std::uint32_t height, int depth, int colour_type,
                 int interlace = 0) {
  return chunk("IHDR", be32(width) + be32(height) +
                           std::string{char(depth), char(colour_type), 0, 0, char(interlace)});
}

const std::string SIGNATURE = "\x89PNG\r\n\x1a\n";

// A PNG's parts, each changed by a case before they are put together.
struct Parts {
  std::string header;               // IHDR
  std::string before;               // the chunks between IHDR and the data
  std::string stream;               // the zlib stream
  std::vector<std::size_t> splits;  // where the stream is cut into IDAT chunks
  std::string between;              // a chunk put after the first IDAT
  std::string after = chunk("IEND", "");

  std::string file() const {
    std::string data;
    std::size_t from = 0;
    std::vector<std::size_t> cuts = splits;
    cuts.push_back(stream.size());
    for (std::size_t i = 0; i < cuts.size(); ++i) {
      data += chunk("IDAT", stream.substr(from, cuts[i] - from));
      if (i == 0) data += between;
      from = cuts[i];
    }
    return SIGNATURE + header + before + data + after;
  }
};

// Filtered rows of `width` x `height` pixels of `bytes_per_pixel` bytes,
// each row with the filter type (y % 5), its bytes a pattern with detail.
std::string filtered_rows(int width, int height, int bytes_per_pixel) {
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw += char(y % 5);
    for (int i = 0; i < width * bytes_per_pixel; ++i) raw += char((i * 37 + y * 101) ^ (i >> 3));
  }
  return raw;
}

Parts rgb_parts(int width = 37, int height = 23) {
  Parts p;
  p.header = ihdr(std::uint32_t(width), std::uint32_t(height), 8, 2);
  p.stream = zlib_of(filtered_rows(width, height, 3));
  p.splits = {p.stream.size() / 3, p.stream.size() / 2};
  return p;
}

// One byte of the file, counted from the end, changed.
std::string flip_from_end(std::string file, std::size_t back) {
  file[file.size() - back] = char(file[file.size() - back] ^ 0x40);
  return file;
}

struct Case {
  const char *name;
  bool direct;  // whether the direct path takes it
  std::function<std::string()> file;
};

TEST(PngPaths, EachEdgeOfTheDirectPathAsLibpngDecodesIt) {
  const std::vector<Case> cases = {
      {"RGB, the data in three chunks", true, [] { return rgb_parts().file(); }},
      {"RGB, one chunk and empty ones", true,
       [] {
         Parts p = rgb_parts();
         p.splits = {0, 0, p.stream.size()};
         return p.file();
       }},
      {"ancillary chunks before and the data cut by a tEXt between", false,
       [] {
         Parts p = rgb_parts();
         p.before = chunk("gAMA", be32(45455)) + chunk("prVt", "private");
         p.between = chunk("tEXt", std::string("Comment\0hi", 10));
         return p.file();
       }},
      {"an unknown ancillary chunk", true,
       [] {
         Parts p = rgb_parts();
         p.before = chunk("prVt", "private");
         return p.file();
       }},
      {"an unknown critical chunk", false,
       [] {
         Parts p = rgb_parts();
         p.before = chunk("CRIT", "x");
         return p.file();
       }},
      {"a bad CRC of the data", false, [] { return flip_from_end(rgb_parts().file(), 12 + 1); }},
      {"a bad CRC of an ancillary chunk", false,
       [] {
         Parts p = rgb_parts();
         p.before = flip_from_end(chunk("gAMA", be32(45455)), 1);
         return p.file();
       }},
      {"a bad Adler-32", false,
       [] {
         Parts p = rgb_parts();
         p.stream = flip_from_end(p.stream, 1);
         return p.file();
       }},
      {"a broken deflate stream", false,
       [] {
         Parts p = rgb_parts();
         p.stream[p.stream.size() / 2] = char(p.stream[p.stream.size() / 2] ^ 0x55);
         return p.file();
       }},
      {"bytes after the zlib stream", false,
       [] {
         Parts p = rgb_parts();
         p.stream += "tail";
         return p.file();
       }},
      {"a row short", false,
       [] {
         Parts p = rgb_parts();
         p.stream = zlib_of(filtered_rows(37, 22, 3));
         p.splits.clear();
         return p.file();
       }},
      {"a row too many", false,
       [] {
         Parts p = rgb_parts();
         p.stream = zlib_of(filtered_rows(37, 24, 3));
         p.splits.clear();
         return p.file();
       }},
      {"filter type 5", false,
       [] {
         Parts p = rgb_parts();
         std::string raw = filtered_rows(37, 23, 3);
         raw[std::size_t(7 * (1 + 37 * 3))] = 5;
         p.stream = zlib_of(raw);
         p.splits.clear();
         return p.file();
       }},
      {"a small window that holds the rows", true,
       [] {
         Parts p = rgb_parts(5, 4);  // 64 bytes: a 256-byte window
         p.stream = zlib_of(filtered_rows(5, 4, 3));
         p.stream[0] = 0x08;
         p.stream[1] = char(0x1F - (0x08 * 256) % 31);  // FCHECK
         p.splits.clear();
         return p.file();
       }},
      {"a small window shorter than the rows", false,
       [] {
         Parts p = rgb_parts();
         p.stream[0] = 0x08;
         p.stream[1] = char(0x1F - (0x08 * 256) % 31);
         return p.file();
       }},
      {"cut inside the data", false,
       [] {
         const std::string f = rgb_parts().file();
         return f.substr(0, f.size() / 2);
       }},
      {"cut after the last data chunk", false,
       [] {
         const std::string f = rgb_parts().file();
         return f.substr(0, f.size() - 12);
       }},
      {"interlaced", false,
       [] {
         Parts p = rgb_parts();
         p.header = ihdr(37, 23, 8, 2, 1);
         return p.file();
       }},
      {"a second IHDR", false,
       [] {
         Parts p = rgb_parts();
         p.before = ihdr(37, 23, 8, 2);
         return p.file();
       }},
      {"IEND before the data", false,
       [] {
         Parts p = rgb_parts();
         p.before = chunk("IEND", "");
         return p.file();
       }},
      {"a PLTE in an RGB image", false,
       [] {
         Parts p = rgb_parts();
         p.before = chunk("PLTE", "abc");
         return p.file();
       }},
      {"an RGB tRNS colour", true,
       [] {
         Parts p = rgb_parts();
         p.before = chunk("tRNS", std::string("\0\x25\0\x4a\0\x6f", 6));
         return p.file();
       }},
      {"an RGB tRNS of the wrong size", false,
       [] {
         Parts p = rgb_parts();
         p.before = chunk("tRNS", std::string("\0\x25\0\x4a", 4));
         return p.file();
       }},
      {"two tRNS", false,
       [] {
         Parts p = rgb_parts();
         const std::string t = chunk("tRNS", std::string("\0\x25\0\x4a\0\x6f", 6));
         p.before = t + t;
         return p.file();
       }},
      {"an IDAT chunk longer than the rows stored", false,
       [] {
         Parts p = rgb_parts(4, 2);
         std::string raw = filtered_rows(4, 2, 3);
         p.stream = zlib_of(raw, 0) + std::string(2048, '\0');
         p.splits.clear();
         return p.file();
       }},
      {"a huge picture claimed by a small stream", false,
       [] {
         Parts p = rgb_parts();
         p.header = ihdr(100000, 100000, 8, 2);
         return p.file();
       }},
  };
  for (const Case &c : cases) {
    const Decoded d = expect_as_libpng(c.file(), c.name);
    EXPECT_EQ(d.direct, c.direct) << c.name;
  }
}

// The one difference: deflate data with a code the format reserves (here a
// fixed-code block's literal/length symbol past 285), which zlib refuses and
// libdeflate decodes. The direct path reads it whole; libpng stops at the
// first row of it, and the rows before are the same.
TEST(PngPaths, ReservedDeflateCodesAreReadWhereZlibRefusesThem) {
  const std::string file = gut::read_file(
      std::string(TEST_DATA_DIR) + "/../fuzz_regressions/png/reserved-literal-length-code.png");
  const Decoded either = decode(file, false), libpng = decode(file, true);
  EXPECT_TRUE(either.direct);
  EXPECT_TRUE(either.ok) << either.why;
  EXPECT_FALSE(libpng.ok);
  EXPECT_EQ(libpng.why, "PNG: IDAT: invalid literal/length code");
  ASSERT_EQ(either.width, libpng.width);
  EXPECT_TRUE(std::equal(libpng.rgba.begin(), libpng.rgba.end(), either.rgba.begin()));
}

// Every colour type and depth by the direct path, with each filter type in
// turn, from rows of detail; the palette ones with tRNS alpha and an index
// past the palette.
TEST(PngPaths, EveryColourTypeAndDepthAsLibpngDecodesIt) {
  struct Kind {
    int colour_type, depth, channels;
  };
  const Kind kinds[] = {{0, 1, 1}, {0, 2, 1},  {0, 4, 1},  {0, 8, 1}, {0, 16, 1},
                        {2, 8, 3}, {2, 16, 3}, {3, 1, 1},  {3, 2, 1}, {3, 4, 1},
                        {3, 8, 1}, {4, 8, 2},  {4, 16, 2}, {6, 8, 4}, {6, 16, 4}};
  for (const Kind &k : kinds)
    for (const int width : {1, 3, 17}) {
      const int height = 11;
      const std::size_t row_bytes = (std::size_t(width) * k.channels * k.depth + 7) / 8;
      std::string raw;
      for (int y = 0; y < height; ++y) {
        raw += char(y % 5);
        for (std::size_t i = 0; i < row_bytes; ++i) raw += char((i * 29 + y * 83) ^ (i << 2));
      }
      std::string before;
      if (k.colour_type == 3) {
        // Fewer colours than the depth indexes where it can: some indices miss.
        const int colours = std::min(1 << k.depth, 200);
        std::string palette;
        for (int i = 0; i < colours; ++i) palette += {char(i * 3), char(255 - i), char(i * 7)};
        before =
            chunk("PLTE", palette) + chunk("tRNS", std::string("\x80\0\xff", std::min(colours, 3)));
      } else if (k.colour_type == 0) {
        before = chunk("tRNS", std::string("\0\x01", 2));
      }
      const std::string file =
          SIGNATURE + ihdr(std::uint32_t(width), std::uint32_t(height), k.depth, k.colour_type) +
          before + chunk("IDAT", zlib_of(raw)) + chunk("IEND", "");
      const std::string name = "type " + std::to_string(k.colour_type) + ", depth " +
                               std::to_string(k.depth) + ", width " + std::to_string(width);
      const Decoded d = expect_as_libpng(file, name);
      EXPECT_TRUE(d.direct) << name;
    }
}

}  // namespace

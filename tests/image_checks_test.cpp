// The checks in front of SDL_image's decoders: every well-formed file of
// each format passes and fits its size limit; each damage SDL_image cannot
// survive is refused with a message that says what is wrong; a head that a
// size limit refuses always has a fault that says why.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "image/formats.h"
#include "test_support.h"

#ifndef FUZZ_SEEDS_DIR
#error "FUZZ_SEEDS_DIR must name fuzz/seeds"
#endif
#ifndef REGRESSIONS_DIR
#error "REGRESSIONS_DIR must name tests/fuzz_regressions"
#endif

namespace {

namespace fs = std::filesystem;

struct Check {
  const char *name;
  std::string (*fault)(const unsigned char *, std::size_t);
  unsigned long long (*size_limit)(const unsigned char *, std::size_t);
};

const Check TGA{"tga", gu::tga_check, gu::tga_size_limit};
const Check PCX{"pcx", gu::pcx_check, gu::pcx_size_limit};
const Check PNM{"pnm", gu::pnm_check, gu::pnm_size_limit};
const Check XCF{"xcf", gu::xcf_check, gu::xcf_size_limit};
const Check XV{"xv", gu::xv_check, gu::xv_size_limit};
const Check ICO{"ico", gu::ico_check, gu::ico_size_limit};
const Check TIF{"tif", gu::tif_check, gu::tif_size_limit};
const Check WEBP{"webp", gu::webp_check, gu::webp_size_limit};

const Check *check_for(const std::string &extension) {
  static const std::pair<const char *, const Check *> BY_EXTENSION[] = {
      {".tga", &TGA}, {".pcx", &PCX}, {".pbm", &PNM}, {".pgm", &PNM},
      {".ppm", &PNM}, {".pnm", &PNM}, {".xcf", &XCF}, {".xv", &XV},
      {".ico", &ICO}, {".cur", &ICO}, {".tif", &TIF}, {".webp", &WEBP},
  };
  for (const auto &entry : BY_EXTENSION)
    if (extension == entry.first) return entry.second;
  return nullptr;
}

const unsigned char *bytes_of(const std::string &file) {
  return reinterpret_cast<const unsigned char *>(file.data());
}

std::string fault(const Check &check, const std::string &file) {
  return check.fault(bytes_of(file), file.size());
}

unsigned long long limit(const Check &check, const std::string &file) {
  return check.size_limit(bytes_of(file), file.size() < 1024 ? file.size() : 1024);
}

// ---- Well-formed files --------------------------------------------------------

// The seed files ImageMagick and fuzz/seeds/remake wrote, one or more of each
// layout: each passes, and its size limit holds the whole file, and not far
// more than its pixels need.
TEST(SdlImageGuards, PassEveryWellFormedSeedWithinItsSizeLimit) {
  int checked = 0;
  for (const auto &entry : fs::directory_iterator(FUZZ_SEEDS_DIR)) {
    const Check *check = check_for(entry.path().extension().string());
    if (!check || check == &XCF) continue;  // XCF is refused whole
    const std::string file = gut::read_file(entry.path().string());
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_EQ(fault(*check, file), "");
    const unsigned long long most = limit(*check, file);
    EXPECT_GE(most, file.size());
    EXPECT_LT(most, 1u << 20) << "for a picture of a few pixels";
    ++checked;
  }
  EXPECT_GE(checked, 22);
}

// ---- Damaged files --------------------------------------------------------------

std::string le16(unsigned v) {
  return {char(v & 0xFF), char(v >> 8)};
}
std::string le32(std::uint32_t v) {
  return le16(v & 0xFFFF) + le16(v >> 16);
}

// A seed with bytes overwritten at `at`, or cut to `size` bytes.
std::string seed(const std::string &name) {
  return gut::read_file(std::string(FUZZ_SEEDS_DIR) + "/" + name);
}
std::string patched(std::string file, std::size_t at, const std::string &bytes) {
  return file.replace(at, bytes.size(), bytes);
}
std::string cut(const std::string &file, std::size_t size) {
  return file.substr(0, size);
}

struct Damage {
  const char *what;
  const Check *check;
  std::function<std::string()> file;
  const char *message;  // a part of the fault
};

const Damage DAMAGES[] = {
    // PCX: rows shorter than the width (SDL_image reads past its row
    // buffer), longer than the surface's row (it writes past it), bounds
    // upside down, a file cut inside its rows.
    {"pcx rows shorter than the width", &PCX,
     [] {
       return gut::read_file(std::string(REGRESSIONS_DIR) + "/pcx/rows-shorter-than-the-width.pcx");
     },
     "rows of 16 bytes a plane are too short for 20 pixels"},
    {"pcx 8-bit rows longer than the surface's", &PCX,
     [] { return patched(seed("pal8.pcx"), 66, le16(40)); }, "longer than 6 pixels"},
    {"pcx negative width", &PCX, [] { return patched(seed("rgb24.pcx"), 8, le16(0xFFF0)); },
     "claims a picture of"},
    {"pcx cut inside its rows", &PCX, [] { return cut(seed("rgb24.pcx"), 131); }, "cut short"},
    {"pcx 2 bits a pixel", &PCX, [] { return patched(seed("mono.pcx"), 3, "\x02"); },
     "2 bits a pixel in 1 planes is not read"},
    // PNM: samples missing (SDL_image makes them up), past the maximum,
    // raw pixels cut short, 16-bit samples, a size past SDL's.
    {"pgm ascii samples missing", &PNM, [] { return std::string("P2\n3 2\n255\n1 2 3 4\n"); },
     "sample 5 of 6"},
    {"pgm ascii sample past the maximum", &PNM, [] { return std::string("P2\n2 1\n15\n3 16\n"); },
     "sample 16 is past its maximum value 15"},
    {"ppm raw cut short", &PNM, [] { return cut(seed("p6.ppm"), 60); }, "cut short"},
    {"pbm ascii pixels missing", &PNM, [] { return std::string("P1\n3 3\n0 1 0\n1 1\n"); },
     "has 5 of its 9 pixels"},
    {"pgm of 16-bit samples", &PNM, [] { return std::string("P5 1 1 65535\n\x01\x02"); },
     "maximum sample value 65535"},
    {"pgm wider than a surface", &PNM, [] { return std::string("P5 16384 1 255\n"); },
     "larger than an SDL 1.2 surface"},
    // XV: pixels cut short, no size line.
    {"xv cut short", &XV, [] { return cut(seed("thumb.xv"), 90); }, "cut short"},
    {"xv without its size line", &XV, [] { return std::string("P7 332\n#END_OF_COMMENTS\n"); },
     "without its size line"},
    // ICO: a palette past 256 colours (SDL_image's is on its stack), an
    // index past the palette, the image outside the file.
    {"ico palette of 300 colours", &ICO,
     [] { return patched(seed("pal.ico"), 22 + 32, le32(300)); }, "palette of 300 colours"},
    {"ico of 4 bits without its count of colours", &ICO,
     [] { return patched(seed("pal.ico"), 22 + 32, le32(0)); }, "without its count of colours"},
    {"ico index past its palette", &ICO, [] { return patched(seed("pal.ico"), 22 + 32, le32(2)); },
     "colour index"},
    {"ico image outside the file", &ICO, [] { return patched(seed("rgba.ico"), 18, le32(5000)); },
     "lies outside the file"},
    {"ico cut inside its pixels", &ICO, [] { return cut(seed("rgba.ico"), 100); }, "cut short"},
    // TGA: its colour map or packets past the end (checks moved from the
    // loader), an index past the colour map, a colour map of 8-bit entries.
    {"tga run-length packets cut short", &TGA, [] { return cut(seed("rle32.tga"), 40); },
     "run-length"},
    {"tga colour map cut short", &TGA, [] { return cut(seed("pal8.tga"), 24); },
     "cut short inside its colour map"},
    {"tga index past its colour map", &TGA, [] { return patched(seed("pal8.tga"), 5, le16(1)); },
     "colour index"},
    {"tga colour map of 8-bit entries", &TGA, [] { return patched(seed("pal8.tga"), 7, "\x08"); },
     "colour map of 8 bits an entry"},
    // XCF: every file.
    {"xcf", &XCF, [] { return seed("rgba-raw.xcf"); }, "XCF files are not read"},
    // TIFF and WEBP: sizes past SDL's.
    {"tiff wider than a surface", &TIF,
     [] { return patched(seed("pal-lzw.tif"), 0x14 + 2 + 8, le32(20000)); },
     "larger than an SDL 1.2 surface"},
    {"tiff directory outside the file", &TIF,
     [] { return patched(seed("rgba.tif"), 4, le32(9999)); }, "lies outside the file"},
    {"webp of another first chunk", &WEBP, [] { return patched(seed("lossy.webp"), 12, "JUNK"); },
     "no VP8, VP8L or VP8X chunk first"},
};

class SdlImageGuardsDamage : public ::testing::TestWithParam<Damage> {};

void PrintTo(const Damage &damage, std::ostream *os) {
  *os << damage.what;
}

TEST_P(SdlImageGuardsDamage, IsRefusedWithWhatIsWrong) {
  const Damage &damage = GetParam();
  const std::string file = damage.file();
  const unsigned long long most = limit(*damage.check, file);
  // The reader reads at most the limit; whatever it hands over must be
  // refused, and a head refused alone must say why.
  const std::string why =
      most == 0 ? damage.check->fault(bytes_of(file), file.size() < 1024 ? file.size() : 1024)
                : damage.check->fault(bytes_of(file),
                                      most < file.size() ? std::size_t(most) : file.size());
  EXPECT_NE(why.find(damage.message), std::string::npos) << "fault: \"" << why << "\"";
}

INSTANTIATE_TEST_SUITE_P(Files, SdlImageGuardsDamage, ::testing::ValuesIn(DAMAGES),
                         [](const ::testing::TestParamInfo<Damage> &info) {
                           std::string name;
                           for (const char *c = info.param.what; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

// ---- Size limits ------------------------------------------------------------------

// A header that claims a small picture bounds the read well below a huge
// file behind it; a head refused by its limit always has a fault.
TEST(SdlImageGuards, SizeLimitsFollowTheClaimedPictureAndRefuseWithAReason) {
  const std::string huge_pcx =
      patched(patched(seed("rgb24.pcx"), 8, le16(16000) + le16(30000)), 66, le16(16002));
  EXPECT_LT(limit(PCX, seed("rgb24.pcx")), 2000u);
  EXPECT_GT(limit(PCX, huge_pcx), 1000000000u);
  EXPECT_EQ(limit(PNM, seed("p6.ppm")), seed("p6.ppm").size());
  EXPECT_EQ(limit(XV, seed("thumb.xv")), seed("thumb.xv").size());
  const std::string heads[][2] = {
      {"tga", std::string(10, '\0')},
      {"tga", patched(seed("raw32.tga"), 2, "\x07")},
      {"pcx", cut(seed("rgb24.pcx"), 60)},
      {"pnm", "P9"},
      {"pnm", "P6 0 3 255\n"},
      {"xv", "P7 331\n"},
      {"ico", std::string("\0\0\1\0\0\0", 6)},
      {"tif", "II*\0\0\0\0\0"},
      {"webp", "RIFX"},
      {"xcf", seed("rgba-rle.xcf")},
  };
  for (const auto &head : heads) {
    const Check *check = check_for("." + head[0]);
    ASSERT_NE(check, nullptr) << head[0];
    SCOPED_TRACE(head[0] + ": " + head[1].substr(0, 12));
    EXPECT_EQ(limit(*check, head[1]), 0u);
    EXPECT_NE(fault(*check, head[1]), "");
  }
}

}  // namespace

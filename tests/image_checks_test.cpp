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

const Check XCF{"xcf", gu::xcf_check, gu::xcf_size_limit};
const Check XV{"xv", gu::xv_check, gu::xv_size_limit};
const Check WEBP{"webp", gu::webp_check, gu::webp_size_limit};

const Check *check_for(const std::string &extension) {
  static const std::pair<const char *, const Check *> BY_EXTENSION[] = {
      {".xcf", &XCF}, {".xv", &XV}, {".webp", &WEBP},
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
  EXPECT_GE(checked, 3);
}

// ---- Damaged files --------------------------------------------------------------

std::string le16(unsigned v) {
  return {char(v & 0xFF), char(v >> 8)};
}
[[maybe_unused]] std::string le32(std::uint32_t v) {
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
    // XV: pixels cut short, no size line.
    {"xv cut short", &XV, [] { return cut(seed("thumb.xv"), 90); }, "cut short"},
    {"xv without its size line", &XV, [] { return std::string("P7 332\n#END_OF_COMMENTS\n"); },
     "without its size line"},
    // XCF: every file.
    {"xcf", &XCF, [] { return seed("rgba-raw.xcf"); }, "XCF files are not read"},
    // WEBP: a first chunk SDL_image does not read.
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
  EXPECT_EQ(limit(XV, seed("thumb.xv")), seed("thumb.xv").size());
  const std::string heads[][2] = {
      {"xv", "P7 331\n"},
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

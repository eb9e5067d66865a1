// PNG decoding alone: the library's decoder (gu::png_open, rows read whole)
// beside libpng with the same transforms, libspng, stb_image, and the floor
// of the library's direct path, libdeflate's inflate alone of the file's
// image data (the chunks walked without their CRCs, the data gathered and
// inflated into buffers kept from call to call), on the PNG suite the tests
// hold and on the benchmark's own photo-like PNGs. At start every file is
// decoded by libspng and libpng and by the library and libpng, and the
// pixels compared byte for byte (or both must refuse it); the verdicts are
// printed and kept for the table.
#include "png_bench.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_common.h"
#include "floors/libpng_decode.h"
#include "floors/spng_decode.h"
#include "image/byte_source.h"
#include "image/formats.h"
#include "image/layout.h"
#include "stb_image.h"

namespace bench {

namespace {

// Google Benchmark repeats the loop until it has measured at least this long, so a short decode
// runs many times in a round.
constexpr double MIN_TIME_S = 0.1;
constexpr int ROUNDS = 9;

using Decoder = gu::WholeFileDecoder;

struct PngFile {
  std::string name;
  std::vector<unsigned char> bytes;
};

// A file that cannot be opened gives an empty vector rather than an error.
std::vector<unsigned char> read_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

std::vector<PngFile> suite_files() {
  std::vector<std::string> paths;
  for (const auto &entry : std::filesystem::directory_iterator(GU_BENCH_PNGSUITE_DIR))
    if (entry.path().extension() == ".png") paths.push_back(entry.path().string());
  // Directory entries come in no fixed order; sorting keeps the decoding order and the messages
  // the same from run to run.
  std::sort(paths.begin(), paths.end());
  std::vector<PngFile> files;
  for (const std::string &path : paths)
    files.push_back({std::filesystem::path(path).filename().string(), read_bytes(path)});
  return files;
}

// Read on the first call and kept until the program ends. The registered benchmarks hold this
// vector's address and run after registration has returned, so it must stay alive and unchanged.
std::vector<PngFile> &suite() {
  static std::vector<PngFile> files = suite_files();
  return files;
}

struct BenchImage {
  const char *job;
  int size;
  bool alpha;
};
constexpr BenchImage IMAGES[] = {{"png_1024_rgb", 1024, false},
                                 {"png_1024_rgba", 1024, true},
                                 {"png_4096_rgb", 4096, false},
                                 {"png_4096_rgba", 4096, true}};

// The cache slot comes from the entry's address: the third entry of IMAGES gives index 2. The
// argument must therefore refer into IMAGES, as a copy would give a meaningless index. The vector
// has its full length from the start and never grows, so returned references stay valid. Empty
// bytes mark a slot not yet filled.
const PngFile &bench_file(const BenchImage &image) {
  static std::vector<PngFile> files(std::size(IMAGES));
  PngFile &file = files[std::size_t(&image - IMAGES)];
  if (file.bytes.empty()) {
    const std::string &path = square_png(image.size, image.alpha);
    file = {std::filesystem::path(path).filename().string(), read_bytes(path)};
  }
  return file;
}

// The library's PNG decoder as the image reader calls it, from memory, its
// rows read whole; or the same by its libpng path alone, the reference its
// pixels are checked against (the floor's libpng decoding keeps a tRNS
// colour's own RGB, where the library makes it transparent black).
bool decode_png_through(bool by_libpng, const unsigned char *bytes, std::size_t size,
                        gu::RgbaImage &image, std::string &why) {
  gu::ByteSource source;
  source.open_rw(SDL_RWFromConstMem(bytes, int(size)), true);
  if (!source.read_head(why)) return false;
  const unsigned long long limit = gu::png_size_limit(source.head(), source.head_size());
  source.set_limit(limit ? limit : source.head_size());
  std::unique_ptr<gu::ImageRows> rows =
      by_libpng ? gu::png_open_by_libpng(source, why) : gu::png_open(source, why);
  if (!rows) return false;
  image.width = rows->width();
  image.height = rows->height();
  image.pixels.reset(new unsigned char[std::size_t(image.width) * image.height * 4]);
  return rows->read_rows(image.pixels.get(), std::ptrdiff_t(image.width) * 4, image.height, why);
}
bool decode_png_with_library(const unsigned char *bytes, std::size_t size, gu::RgbaImage &image,
                             std::string &why) {
  return decode_png_through(false, bytes, size, image, why);
}
bool decode_png_by_library_libpng(const unsigned char *bytes, std::size_t size,
                                  gu::RgbaImage &image, std::string &why) {
  return decode_png_through(true, bytes, size, image, why);
}

// The floor of the direct path: the image data gathered and inflated, no
// more. The buffers are kept from call to call.
bool inflate_alone(const unsigned char *bytes, std::size_t size, gu::RgbaImage &,
                   std::string &why) {
  static std::vector<unsigned char> data, rows;
  static libdeflate_decompressor *inflater = libdeflate_alloc_decompressor();
  if (size < 33) return false;
  const unsigned long long width = gu::be32(bytes + 16), height = gu::be32(bytes + 20);
  const unsigned depth = bytes[24], colour_type = bytes[25];
  const unsigned channels = colour_type == 2 ? 3 : colour_type == 4 ? 2 : colour_type == 6 ? 4 : 1;
  rows.resize(std::size_t(((width * channels * depth + 7) / 8 + 1) * height));
  data.clear();
  for (std::size_t at = 8; at + 12 <= size;) {
    const std::size_t length = gu::be32(bytes + at);
    if (length > size - at - 12) break;
    if (std::memcmp(bytes + at + 4, "IDAT", 4) == 0)
      data.insert(data.end(), bytes + at + 8, bytes + at + 8 + length);
    at += length + 12;
  }
  if (libdeflate_zlib_decompress(inflater, data.data(), data.size(), rows.data(), rows.size(),
                                 nullptr) == LIBDEFLATE_SUCCESS)
    return true;
  why = "libdeflate refuses it";
  return false;
}

bool decode_png_with_stb(const unsigned char *bytes, std::size_t size, gu::RgbaImage &,
                         std::string &why) {
  int width = 0, height = 0, channels = 0;
  stbi_set_flip_vertically_on_load(0);
  stbi_uc *pixels = stbi_load_from_memory(bytes, int(size), &width, &height, &channels, 4);
  if (!pixels) why = stbi_failure_reason();
  stbi_image_free(pixels);
  return pixels != nullptr;
}

// Same result from a decoder and its reference: the same refusal, or the
// same pixels.
bool same_result(Decoder decoder, const char *decoder_name, Decoder reference, const PngFile &file,
                 std::string &difference) {
  gu::RgbaImage a, b;
  std::string why_a, why_b;
  const bool ok_a = decoder(file.bytes.data(), file.bytes.size(), a, why_a);
  const bool ok_b = reference(file.bytes.data(), file.bytes.size(), b, why_b);
  if (!ok_a || !ok_b) {
    if (ok_a != ok_b)
      difference = ok_a ? "libpng refuses it (" + why_b + ")"
                        : std::string(decoder_name) + " refuses it (" + why_a + ")";
    return ok_a == ok_b;
  }
  if (a.width != b.width || a.height != b.height) {
    difference = "sizes differ";
    return false;
  }
  const std::size_t bytes = std::size_t(a.width) * a.height * 4;
  for (std::size_t i = 0; i < bytes; ++i)
    if (a.pixels[i] != b.pixels[i]) {
      difference = "first difference at pixel " + std::to_string(i / 4) + ", channel " +
                   std::to_string(i % 4) + ": " + std::to_string(a.pixels[i]) + " against " +
                   std::to_string(b.pixels[i]);
      return false;
    }
  return true;
}

PngVerdict &verdict() {
  static PngVerdict v;
  return v;
}
PngVerdict &library_verdict() {
  static PngVerdict v;
  return v;
}

void check(const PngFile &file) {
  const struct {
    Decoder decoder;
    const char *name;
    Decoder reference;
    PngVerdict &verdict;
  } candidates[] = {
      {gu::decode_png_with_spng, "libspng", decode_png_with_libpng, verdict()},
      {decode_png_with_library, "graphics_util", decode_png_by_library_libpng, library_verdict()}};
  for (const auto &candidate : candidates) {
    std::string difference;
    const bool same =
        same_result(candidate.decoder, candidate.name, candidate.reference, file, difference);
    ++candidate.verdict.files;
    if (!same) {
      candidate.verdict.differing.push_back(file.name + ": " + difference);
      std::fprintf(stderr, "gu_bench: %s and its libpng reference differ on %s: %s\n",
                   candidate.name, file.name.c_str(), difference.c_str());
    }
  }
}

// One iteration decodes the whole list, so the time is for the suite, not for a file. Refusals are
// not errors here, and the image is new for each decode, so allocating and freeing it is timed
// too.
void decode_files(benchmark::State &state, Decoder decoder, const std::vector<PngFile> *files) {
  for (auto _ : state)
    for (const PngFile &file : *files) {
      gu::RgbaImage image;
      std::string why;
      benchmark::DoNotOptimize(decoder(file.bytes.data(), file.bytes.size(), image, why));
    }
}

void decode_one(benchmark::State &state, Decoder decoder, const BenchImage *image) {
  // Fetched before the loop so that making or reading the file is never timed.
  const PngFile &file = bench_file(*image);
  for (auto _ : state) {
    gu::RgbaImage decoded;
    std::string why;
    if (!decoder(file.bytes.data(), file.bytes.size(), decoded, why))
      state.SkipWithError(why.c_str());
  }
}

// A null `image` selects the whole suite. Job "png_suite" with variant "spng" becomes
// "png_suite/spng".
void add(const std::string &job, const char *variant, Decoder decoder, const BenchImage *image) {
  if (image)
    benchmark::RegisterBenchmark((job + "/" + variant).c_str(), decode_one, decoder, image)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(MIN_TIME_S);
  else
    benchmark::RegisterBenchmark((job + "/" + variant).c_str(), decode_files, decoder, &suite())
        ->Unit(benchmark::kMillisecond)
        ->MinTime(MIN_TIME_S);
}

}  // namespace

const PngVerdict &png_verdict() {
  return verdict();
}
const PngVerdict &png_library_verdict() {
  return library_verdict();
}

void register_png_benchmarks() {
  for (const PngFile &file : suite()) check(file);
  for (const BenchImage &image : IMAGES) check(bench_file(image));
  std::fprintf(stderr, "gu_bench: libspng and libpng: %d of %d PNG files the same\n",
               verdict().files - int(verdict().differing.size()), verdict().files);
  std::fprintf(stderr, "gu_bench: graphics_util and libpng: %d of %d PNG files the same\n",
               library_verdict().files - int(library_verdict().differing.size()),
               library_verdict().files);

  add_job("png_suite", ROUNDS);
  add("png_suite", "graphics_util", decode_png_with_library, nullptr);
  add("png_suite", "spng", gu::decode_png_with_spng, nullptr);
  add("png_suite", "libpng", decode_png_with_libpng, nullptr);
  add("png_suite", "stb", decode_png_with_stb, nullptr);
  for (const BenchImage &image : IMAGES) {
    add_job(image.job, ROUNDS);
    add(image.job, "graphics_util", decode_png_with_library, &image);
    add(image.job, "spng", gu::decode_png_with_spng, &image);
    add(image.job, "libpng", decode_png_with_libpng, &image);
    add(image.job, "stb", decode_png_with_stb, &image);
    add(image.job, "inflate", inflate_alone, &image);
  }
}

}  // namespace bench

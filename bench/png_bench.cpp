// PNG decoding alone: libspng (the library's candidate decoder) beside
// libpng with the same transforms, on the PNG suite the tests hold and on the
// benchmark's own photo-like PNGs. At start every file is decoded by both
// and the pixels compared byte for byte (or both must refuse it); the
// verdicts are printed and kept for the table.
#include "png_bench.h"

#include <benchmark/benchmark.h>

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

namespace bench {

namespace {

constexpr double MIN_TIME_S = 0.1;
constexpr int ROUNDS = 9;

using Decoder = gu::WholeFileDecoder;

struct PngFile {
  std::string name;
  std::vector<unsigned char> bytes;
};

std::vector<unsigned char> read_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

std::vector<PngFile> suite_files() {
  std::vector<std::string> paths;
  for (const auto &entry : std::filesystem::directory_iterator(GU_BENCH_PNGSUITE_DIR))
    if (entry.path().extension() == ".png") paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  std::vector<PngFile> files;
  for (const std::string &path : paths)
    files.push_back({std::filesystem::path(path).filename().string(), read_bytes(path)});
  return files;
}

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

const PngFile &bench_file(const BenchImage &image) {
  static std::vector<PngFile> files(std::size(IMAGES));
  PngFile &file = files[std::size_t(&image - IMAGES)];
  if (file.bytes.empty()) {
    const std::string &path = square_png(image.size, image.alpha);
    file = {std::filesystem::path(path).filename().string(), read_bytes(path)};
  }
  return file;
}

// Same result from both decoders: the same refusal, or the same pixels.
bool same_result(const PngFile &file, std::string &difference) {
  gu::RgbaImage a, b;
  std::string why_a, why_b;
  const bool ok_a = gu::decode_png_with_spng(file.bytes.data(), file.bytes.size(), a, why_a);
  const bool ok_b = decode_png_with_libpng(file.bytes.data(), file.bytes.size(), b, why_b);
  if (!ok_a || !ok_b) {
    if (ok_a != ok_b)
      difference =
          ok_a ? "libpng refuses it (" + why_b + ")" : "libspng refuses it (" + why_a + ")";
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

void check(const PngFile &file) {
  std::string difference;
  const bool same = same_result(file, difference);
  ++verdict().files;
  if (!same) {
    verdict().differing.push_back(file.name + ": " + difference);
    std::fprintf(stderr, "gu_bench: libspng and libpng differ on %s: %s\n", file.name.c_str(),
                 difference.c_str());
  }
}

void decode_files(benchmark::State &state, Decoder decoder, const std::vector<PngFile> *files) {
  for (auto _ : state)
    for (const PngFile &file : *files) {
      gu::RgbaImage image;
      std::string why;
      benchmark::DoNotOptimize(decoder(file.bytes.data(), file.bytes.size(), image, why));
    }
}

void decode_one(benchmark::State &state, Decoder decoder, const BenchImage *image) {
  const PngFile &file = bench_file(*image);
  for (auto _ : state) {
    gu::RgbaImage decoded;
    std::string why;
    if (!decoder(file.bytes.data(), file.bytes.size(), decoded, why))
      state.SkipWithError(why.c_str());
  }
}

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

void register_png_benchmarks() {
  for (const PngFile &file : suite()) check(file);
  for (const BenchImage &image : IMAGES) check(bench_file(image));
  std::fprintf(stderr, "gu_bench: libspng and libpng: %d of %d PNG files the same\n",
               verdict().files - int(verdict().differing.size()), verdict().files);

  add_job("png_suite", ROUNDS);
  add("png_suite", "spng", gu::decode_png_with_spng, nullptr);
  add("png_suite", "libpng", decode_png_with_libpng, nullptr);
  for (const BenchImage &image : IMAGES) {
    add_job(image.job, ROUNDS);
    add(image.job, "spng", gu::decode_png_with_spng, &image);
    add(image.job, "libpng", decode_png_with_libpng, &image);
  }
}

}  // namespace bench

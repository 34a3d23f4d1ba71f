// Writing BM textures of 4096 x 4096 pixels with each compression, to a file
// system that throws the bytes away, and taking columns out of a large
// picture one at a time against a band at a time.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "common/console.h"
#include "common/file.h"
#include "formats/bm.h"
#include "formats/column_coding.h"

namespace kit {
namespace {

class NullHandle : public FileHandle {
 public:
  size_t read(void*, size_t) override { return 0; }
  size_t write(const void*, size_t n) override { return n; }
  bool seek(uint64_t) override { return true; }
  uint64_t size() override { return 0; }
  bool close() override { return true; }
};

class NullFileSystem : public FileSystem {
 public:
  std::unique_ptr<FileHandle> open_read(std::string_view) override { return nullptr; }
  std::unique_ptr<FileHandle> create(std::string_view) override { return std::make_unique<NullHandle>(); }
  bool remove(std::string_view) override { return true; }
  bool exists(std::string_view) override { return false; }
  bool is_directory(std::string_view) override { return false; }
  bool make_directory(std::string_view) override { return true; }
  bool remove_directory(std::string_view) override { return true; }
  OutputPlace output_place(std::string_view name) override { return OutputPlace{std::nullopt, std::string(name)}; }
};

enum Content { kNoise = 0, kZeroRuns = 1 };

Picture make_picture(uint16_t width, uint16_t height, Content content) {
  Picture picture;
  picture.resize(width, height);
  std::mt19937 rng(1);
  if (content == kNoise) {
    for (auto& p : picture.pixels) p = uint8_t(rng());
    return picture;
  }
  // See-through areas with some solid stretches, as in a sprite.
  size_t i = 0;
  while (i < picture.pixels.size()) {
    size_t length = 1 + rng() % 400;
    uint8_t v = rng() % 3 == 0 ? uint8_t(1 + rng() % 255) : 0;
    for (size_t k = 0; k < length && i < picture.pixels.size(); ++k) picture.pixels[i++] = v;
  }
  return picture;
}

void BM_WriteBm(benchmark::State& state) {
  const auto compression = uint8_t(state.range(0));
  const Picture picture = make_picture(4096, 4096, Content(state.range(1)));
  StringConsole console;
  NullFileSystem fs;
  RunContext rt(console, fs);
  BmOptions options;
  options.compression = compression;
  for (auto _ : state) {
    File f(rt);
    if (!f.create("OUT.BM") || !write_bm(rt, options, picture, f)) state.SkipWithError("write failed");
    console.clear();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(picture.pixels.size()));
}
BENCHMARK(BM_WriteBm)
    ->ArgNames({"compression", "zero_runs"})
    ->ArgsProduct({{0, 1, 2}, {kNoise, kZeroRuns}})
    ->Unit(benchmark::kMillisecond);

// Every column of an 8192 x 8192 picture, one column at a time.
void BM_ColumnsOneByOne(benchmark::State& state) {
  const Picture picture = make_picture(8192, 8192, kNoise);
  std::vector<uint8_t> column(picture.height);
  for (auto _ : state) {
    for (size_t x = 0; x < picture.width; ++x) {
      get_column(picture, x, column.data());
      benchmark::DoNotOptimize(column.data());
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(picture.pixels.size()));
}
BENCHMARK(BM_ColumnsOneByOne)->Unit(benchmark::kMillisecond);

// The same, a band of kColumnBand columns at a time.
void BM_ColumnsInBands(benchmark::State& state) {
  const Picture picture = make_picture(8192, 8192, kNoise);
  std::vector<uint8_t> band(kColumnBand * picture.height);
  for (auto _ : state) {
    for (size_t x = 0; x < picture.width; x += kColumnBand) {
      get_columns(picture, x, kColumnBand, band.data());
      benchmark::DoNotOptimize(band.data());
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(picture.pixels.size()));
}
BENCHMARK(BM_ColumnsInBands)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kit

BENCHMARK_MAIN();

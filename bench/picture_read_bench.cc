// Loading a 4096 x 4096 picture from memory, as BMP and as PCX.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "codecs/picture_file.h"
#include "common/console.h"
#include "common/file.h"
#include "common/filesys.h"
#include "support/memory_file_system.h"

namespace {

constexpr uint32_t kSide = 4096;

uint8_t pixel(uint32_t x, uint32_t y) { return uint8_t((x / 7) ^ (y / 5)); }

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// The 1078-byte head is 14 + 40 header bytes plus a 1024-byte palette left at zero; rows of 4096
// bytes need no padding, being a multiple of 4.
std::vector<uint8_t> bmp_file(bool top_down) {
  std::vector<uint8_t> b(1078 + size_t(kSide) * kSide, 0);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 10, 1078);
  put32(b, 14, 40);
  put32(b, 18, kSide);
  // A negative height, here the two's complement of 4096, marks rows stored top row first.
  put32(b, 22, top_down ? uint32_t(-int32_t(kSide)) : kSide);
  b[26] = 1;
  b[28] = 8;
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) b[1078 + size_t(y) * kSide + x] = pixel(x, y);
  return b;
}

std::vector<uint8_t> pcx_file() {
  std::vector<uint8_t> b(128, 0);
  b[0] = 10;
  b[1] = 5;
  b[2] = 1;
  b[3] = 8;
  b[8] = b[10] = uint8_t((kSide - 1) & 0xFF);
  b[9] = b[11] = uint8_t((kSide - 1) >> 8);
  b[65] = 1;
  b[66] = uint8_t(kSide & 0xFF);
  b[67] = uint8_t(kSide >> 8);
  // Rows go out from y = 4095 down to 0.
  for (uint32_t y = kSide; y-- > 0;) {
    for (uint32_t x = 0; x < kSide;) {
      uint32_t run = 1;
      while (x + run < kSide && run < 63 && pixel(x + run, y) == pixel(x, y)) ++run;
      // A lone value of 192 or more is written as a run of one, or it would be read as a count:
      // pixel 200 becomes bytes 193, 200.
      if (run > 1 || pixel(x, y) >= 192) b.push_back(uint8_t(192 + run));
      b.push_back(pixel(x, y));
      x += run;
    }
  }
  // Byte 12 then 768 zero bytes form the 256-colour palette after the pixels.
  b.push_back(12);
  b.resize(b.size() + 768, 0);
  return b;
}

// The file is put in memory once; each iteration opens it again and decodes into the same picture.
void load(benchmark::State& state, const char* name, const std::vector<uint8_t>& data) {
  kit::StringConsole console;
  kit::MemoryFileSystem fs;
  kit::RunContext rt(console, fs);
  fs.put(name, data);
  kit::Picture picture;
  for (auto _ : state) {
    kit::File f(rt);
    if (!f.open_read(name) || !kit::load_picture(rt, f, picture, false)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(picture.pixels.data());
  }
}

void BM_ReadBmp(benchmark::State& state) { load(state, "P.BMP", bmp_file(false)); }
void BM_ReadBmpTopDown(benchmark::State& state) { load(state, "P.BMP", bmp_file(true)); }
void BM_ReadPcx(benchmark::State& state) { load(state, "P.PCX", pcx_file()); }

BENCHMARK(BM_ReadBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBmpTopDown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPcx)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

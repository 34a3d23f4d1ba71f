// Writing large pictures as BMP, PCX and PNG into an in-memory file system: the
// cost of the row batching and of the PCX run coding, without disk noise.
#include <benchmark/benchmark.h>

#include <random>

#include "codecs/pcx.h"
#include "codecs/picture_file.h"
#include "codecs/png.h"
#include "support/memory_file_system.h"

namespace kit {
namespace {

enum class Content { random, flat, texture };

Picture make_picture(uint16_t width, uint16_t height, Content content) {
  Picture p;
  p.resize(width, height);
  if (content == Content::random) {
    std::mt19937 rng(7);
    for (uint8_t& px : p.pixels) px = uint8_t(rng());
  } else if (content == Content::flat) {
    std::fill(p.pixels.begin(), p.pixels.end(), uint8_t(200));
  } else {
    // Like a game texture: bricks of a few shades with mortar lines and a
    // little noise, colours in ramps.
    std::mt19937 rng(7);
    for (size_t y = 0; y < height; ++y) {
      for (size_t x = 0; x < width; ++x) {
        const bool mortar = y % 16 < 2 || (x + (y / 16 % 2) * 16) % 32 < 2;
        const unsigned shade = unsigned((x * 7 + y * 13) % 16 + rng() % 3);
        p.pixels[y * width + x] = uint8_t(mortar ? 64 + shade : 32 + shade);
      }
    }
  }
  for (size_t i = 0; i < 256; ++i) p.palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
  return p;
}

// Arguments: width, height, content (0 random, 1 flat), kind (0 BMP, 1 PCX).
void BM_WritePicture(benchmark::State& state) {
  const auto width = uint16_t(state.range(0));
  const auto height = uint16_t(state.range(1));
  const Content content = state.range(2) == 0 ? Content::random : Content::flat;
  const PictureKind kind = state.range(3) == 0 ? PictureKind::bmp : PictureKind::pcx;
  const Picture picture = make_picture(width, height, content);

  StringConsole console;
  MemoryFileSystem fs;
  RunContext rt(console, fs);
  for (auto _ : state) {
    // Each pass is a command of its own, which may write the file the last
    // one wrote.
    rt.roles.next_command();
    File out(rt);
    if (!out.create("OUT.PIC") || !save_picture(rt, out, picture, kind, false)) {
      state.SkipWithError("write failed");
      break;
    }
    out.close();
    benchmark::DoNotOptimize(fs.get("OUT.PIC")->data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(picture.pixels.size()));
  state.SetLabel(std::string(kind == PictureKind::bmp ? "bmp " : "pcx ") +
                 (content == Content::random ? "random" : "flat"));
}

BENCHMARK(BM_WritePicture)
    ->ArgNames({"width", "height", "flat", "pcx"})
    ->ArgsProduct({{4096}, {4096}, {0, 1}, {0, 1}})
    ->Args({4093, 4096, 0, 0})  // rows with fill bytes
    ->Unit(benchmark::kMillisecond);

// The run coder alone, over 256 different lines of 8192 bytes (one line
// repeated would let the branch predictor learn it).
void BM_EncodePcxLine(benchmark::State& state) {
  const Picture lines = make_picture(8192, 256, state.range(0) == 0 ? Content::random : Content::flat);
  std::vector<uint8_t> coded(2 * size_t(lines.width));
  for (auto _ : state) {
    for (size_t r = 0; r < lines.height; ++r) {
      benchmark::DoNotOptimize(encode_pcx_line(lines.row(r), lines.width, coded.data()));
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(lines.pixels.size()));
}
BENCHMARK(BM_EncodePcxLine)->ArgName("flat")->Arg(0)->Arg(1);

// PNG at each zlib level: the time and the size of the file, for the choice
// of kPngCompressionLevel. Arguments: width, height, content (0 random, 1
// flat, 2 texture), level.
void BM_WritePng(benchmark::State& state) {
  const auto width = uint16_t(state.range(0));
  const auto height = uint16_t(state.range(1));
  const Content content = Content(state.range(2));
  const int level = int(state.range(3));
  const Picture picture = make_picture(width, height, content);
  StringConsole console;
  MemoryFileSystem fs;
  RunContext rt(console, fs);
  size_t bytes = 0;
  for (auto _ : state) {
    // Each pass is a command of its own, which may write the file the last
    // one wrote.
    rt.roles.next_command();
    File out(rt);
    if (!out.create("OUT.PNG") || !write_png(rt, out, picture, level)) {
      state.SkipWithError("write failed");
      break;
    }
    out.close();
    bytes = fs.get("OUT.PNG")->size();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(picture.pixels.size()));
  state.counters["file_bytes"] = double(bytes);
  const char* names[] = {"random", "flat", "texture"};
  state.SetLabel(std::string("png ") + names[state.range(2)]);
}
BENCHMARK(BM_WritePng)
    ->ArgNames({"width", "height", "content", "level"})
    ->ArgsProduct({{64, 1024}, {64, 1024}, {0, 1, 2}, {1, 3, 6, 9}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kit

BENCHMARK_MAIN();

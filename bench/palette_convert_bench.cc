// Remapping the largest pictures the builders meet: the colour map is built
// once, then every pixel goes through it.
#include <benchmark/benchmark.h>

#include "image/palette_convert.h"

namespace kit {
namespace {

class NullConsole : public Console {
 public:
  void write(std::string_view) override {}
};

void BM_ConvertToPalette(benchmark::State& state) {
  uint16_t side = uint16_t(state.range(0));
  Picture pic;
  pic.resize(side, side);
  for (size_t i = 0; i < pic.pixels.size(); ++i) pic.pixels[i] = uint8_t(i * 131 + (i >> 9));
  for (size_t i = 0; i < 256; ++i) pic.palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
  Palette target = default_palette();
  NullConsole console;
  ConversionSettings settings;
  for (auto _ : state) {
    convert_to_palette(console, pic, target, settings);
    benchmark::DoNotOptimize(pic.pixels.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pic.pixels.size()));
}
BENCHMARK(BM_ConvertToPalette)->Arg(64)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kit

BENCHMARK_MAIN();

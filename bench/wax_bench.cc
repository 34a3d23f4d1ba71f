// sprpack and sprdump on a sprite of 255 cells of 64 x 96 pixels, on disk.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench_files.h"
#include "common/console.h"
#include "sprdump/sprdump.h"
#include "sprpack/sprpack.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCells = 255;

// The pictures and the makefile: 8 WAX records, 32 sequences of 8 frames,
// 255 frames, each showing its own cell.
const fs::path& sprite_dir() {
  static const fs::path dir = [] {
    fs::path d = kit::bench::scratch_dir() / "wax";
    fs::create_directories(d);
    if (!fs::exists(d / "c254.bmp")) {
      for (int i = 0; i < kCells; ++i) kit::bench::write_test_bmp(d / ("c" + std::to_string(i) + ".bmp"), 64, 96);
    }
    std::ofstream mk(d / "sprite.txt", std::ios::binary);
    mk << kit::bench::sprite_makefile(kCells, "");
    return d;
  }();
  return dir;
}

void BM_Sprpack(benchmark::State& state) {
  const fs::path& dir = sprite_dir();
  fs::path old = fs::current_path();
  fs::current_path(dir);
  for (auto _ : state) {
    kit::StringConsole console;
    if (kit::run_sprpack({"sprite.txt"}, console) != 0) state.SkipWithError(console.text().c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size("SPRITE.wax")));
  fs::current_path(old);
}

void BM_Sprdump(benchmark::State& state) {
  const fs::path& dir = sprite_dir();
  fs::path old = fs::current_path();
  fs::current_path(dir);
  if (!fs::exists("SPRITE.wax")) {
    kit::StringConsole console;
    (void)kit::run_sprpack({"sprite.txt"}, console);
  }
  for (auto _ : state) {
    // sprdump never writes over a file it finds: each pass dumps into an
    // empty folder.
    state.PauseTiming();
    fs::remove_all("out");
    fs::create_directories("out");
    state.ResumeTiming();
    kit::StringConsole console;
    if (kit::run_sprdump({"/M", "SPRITE.wax", "out/s.bmp"}, console) != 0) state.SkipWithError(console.text().c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size("SPRITE.wax")));
  fs::current_path(old);
}

BENCHMARK(BM_Sprpack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sprdump)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

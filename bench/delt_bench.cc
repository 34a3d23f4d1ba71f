// Encoding and decoding a 4096 x 4096 DELT picture in memory: a third of it
// background, the rest long runs and noise, so that every kind of strip and
// run occurs.
#include <benchmark/benchmark.h>

#include <random>

#include "common/file.h"
#include "formats/delt.h"
#include "support/memory_file_system.h"

namespace {

kit::Picture make_picture() {
  kit::Picture p;
  p.resize(4096, 4096);
  std::mt19937 rng(7);
  size_t i = 0;
  while (i < p.pixels.size()) {
    size_t len = 1 + rng() % 200;
    unsigned kind = rng() % 3;
    for (size_t k = 0; k < len && i < p.pixels.size(); ++k, ++i) {
      p.pixels[i] = kind == 0 ? 0 : kind == 1 ? uint8_t(1 + len % 255) : uint8_t(1 + rng() % 255);
    }
  }
  return p;
}

void BM_EncodeDelt(benchmark::State& state) {
  const kit::Picture picture = make_picture();
  kit::StringConsole console;
  kit::MemoryFileSystem fs;
  kit::RunContext rt(console, fs);
  for (auto _ : state) {
    kit::File out(rt);
    if (!out.create("OUT.DLT") || !kit::write_delt(rt, out, picture, 0)) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(picture.pixels.size()));
}
BENCHMARK(BM_EncodeDelt)->Unit(benchmark::kMillisecond);

void BM_DecodeDelt(benchmark::State& state) {
  kit::StringConsole console;
  kit::MemoryFileSystem fs;
  kit::RunContext rt(console, fs);
  {
    // An output that is not committed is dropped when it closes: the
    // picture to decode is committed.
    const kit::Picture picture = make_picture();
    kit::File out(rt);
    if (!out.create("IN.DLT") || !kit::write_delt(rt, out, picture, 0) || !out.commit()) {
      state.SkipWithError("write failed");
      return;
    }
  }
  state.counters["file_bytes"] = double(fs.get("IN.DLT")->size());
  kit::Picture picture;
  for (auto _ : state) {
    kit::File in(rt);
    if (!in.open_read("IN.DLT") || !kit::decode_delt(rt, in, picture, in.size(), 0)) {
      state.SkipWithError("decode failed");
    }
    benchmark::DoNotOptimize(picture.pixels.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 4096 * 4096);
}
BENCHMARK(BM_DecodeDelt)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

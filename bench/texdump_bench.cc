// texdump on a large texture, plain and coded, to BMP and to PCX, beside
// copying the same bytes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>

#include "bench_files.h"
#include "common/console.h"
#include "texdump/texdump.h"
#include "texpack/texpack.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSide = 4096;

// The texture of compression 0, 1 or 2, made once by texpack.
const fs::path& input_texture(int compression) {
  static std::map<int, fs::path> made;
  auto it = made.find(compression);
  if (it != made.end()) return it->second;
  const fs::path dir = kit::bench::scratch_dir();
  const fs::path picture = dir / ("pic" + std::to_string(kSide) + ".bmp");
  if (!fs::exists(picture)) kit::bench::write_test_bmp(picture, kSide, kSide);
  // Named in capitals: the tools upper-case their command lines.
  const fs::path texture = dir / ("TEX" + std::to_string(compression) + ".BM");
  if (!fs::exists(texture)) {
    kit::StringConsole console;
    std::vector<std::string> args;
    if (compression) args.push_back("/" + std::to_string(compression));
    args.push_back(picture.string());
    args.push_back(texture.string());
    if (kit::run_texpack(args, console) != 0) fs::remove(texture);
  }
  return made.emplace(compression, texture).first->second;
}

void BM_CopyTexture(benchmark::State& state) {
  const fs::path& in = input_texture(int(state.range(0)));
  const fs::path out = in.parent_path() / "COPY.BM";
  for (auto _ : state) fs::copy_file(in, out, fs::copy_options::overwrite_existing);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(in)));
}

// range(0): the compression; range(1): 1 for PCX output.
void BM_TexdumpBm(benchmark::State& state) {
  const fs::path& in = input_texture(int(state.range(0)));
  const fs::path out = in.parent_path() / (state.range(1) ? "DUMPED.PCX" : "DUMPED.BMP");
  for (auto _ : state) {
    kit::StringConsole console;
    if (kit::run_texdump({in.string(), out.string()}, console) != 0) state.SkipWithError(console.text().c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(in)));
}

BENCHMARK(BM_CopyTexture)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TexdumpBm)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

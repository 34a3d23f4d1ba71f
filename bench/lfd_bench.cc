// Packing and unpacking an LFD of four large members, beside copying the same
// bytes. peak_rss_MB is the process's peak resident memory so far: the sizes
// run from small to large, so a figure that stays flat as the members grow
// shows that member data is not held in memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_files.h"
#include "common/console.h"
#include "common/filesys.h"
#include "texdump/texdump.h"
#include "texpack/texpack.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMembers = 4;

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// A directory holding m0.dlt .. m3.dlt of `mb` MB each and the makefile
// pack.txt that packs them into big.lfd; the benchmarks run inside it.
fs::path member_dir(int64_t mb) {
  fs::path dir = kit::bench::scratch_dir() / ("lfd" + std::to_string(mb));
  fs::create_directories(dir);
  const uint64_t size = uint64_t(mb) << 20;
  std::string makefile = "LFD big.lfd " + std::to_string(kMembers) + "\r\n";
  std::mt19937 rng(7);
  std::vector<char> block(1 << 20);
  for (int i = 0; i < kMembers; ++i) {
    const std::string name = "m" + std::to_string(i) + ".dlt";
    makefile += name + "\r\n";
    fs::path p = dir / name;
    std::error_code ec;
    if (fs::file_size(p, ec) == size) continue;
    std::ofstream out(p, std::ios::binary);
    for (uint64_t done = 0; done < size; done += block.size()) {
      for (char& c : block) c = char(rng());
      out.write(block.data(), std::streamsize(block.size()));
    }
  }
  std::ofstream(dir / "pack.txt", std::ios::binary) << makefile;
  fs::current_path(dir);
  return dir;
}

void BM_CopyMembers(benchmark::State& state) {
  member_dir(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < kMembers; ++i) {
      const std::string name = "m" + std::to_string(i) + ".dlt";
      fs::copy_file(name, "copy.dlt", fs::copy_options::overwrite_existing);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kMembers * (state.range(0) << 20));
  state.counters["peak_rss_MB"] = peak_rss_mb();
}

void BM_LfdPack(benchmark::State& state) {
  member_dir(state.range(0));
  for (auto _ : state) {
    kit::StringConsole console;
    if (kit::run_texpack({"/m", "pack.txt"}, console) != 0) state.SkipWithError(console.text().c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kMembers * (state.range(0) << 20));
  state.counters["peak_rss_MB"] = peak_rss_mb();
}

void BM_LfdUnpack(benchmark::State& state) {
  member_dir(state.range(0));
  {
    kit::StringConsole console;
    if (kit::run_texpack({"/m", "pack.txt"}, console) != 0) state.SkipWithError(console.text().c_str());
  }
  for (auto _ : state) {
    // texdump replaces no file it did not make in the same run: the members
    // of the last round go first.
    state.PauseTiming();
    fs::remove_all("parts");
    state.ResumeTiming();
    kit::StringConsole console;
    kit::RealFileSystem files;
    kit::TexdumpContext ctx(console, files);
    ctx.record.fields[0] = "big.lfd";
    ctx.record.fields[1] = "parts\\";
    if (!kit::dump_lfd(ctx)) state.SkipWithError(console.text().c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kMembers * (state.range(0) << 20));
  state.counters["peak_rss_MB"] = peak_rss_mb();
}

BENCHMARK(BM_CopyMembers)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LfdPack)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LfdUnpack)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

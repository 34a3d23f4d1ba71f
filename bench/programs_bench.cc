// The programs themselves, run as processes, each beside a yardstick: cp of
// the larger of its input and output, or a peer (ImageMagick's convert,
// Pillow) doing the same conversion of the same picture. Usage:
//
//   programs_bench <folder of the programs> <scratch folder> [what ...]
//
// `what` picks the rows: 64, 4096, 8192 (or any other side) for the pictures
// of that size; noisy, flat for their content; make for the makefiles of
// 1,000 and 40,000 SIMPLE blocks and the rebuild of 2,000 over their
// earlier outputs; lfd for the 500 MB LFD; members for the
// LFDs of 1,000 and 40,000 members; any other word keeps only the rows whose
// name holds it (as in "4096 noisy PCX"). Nothing picks everything.
//
// Every ratio is the median over pairs of runs taken in turn (program,
// yardstick, program, ...), so that a machine whose speed drifts while the
// table runs still gives fair ratios; times are medians too. Peak memory is
// the largest ru_maxrss of the program's runs. Everything is made in the
// scratch folder, which is emptied at the end.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench_files.h"

namespace {

namespace fs = std::filesystem;
using kit::bench::Fill;

// The targets.
constexpr double kCpTarget = 2;              // a conversion: times cp of the larger of input and output
constexpr double kFlatCpTarget = 2.5;        // a flat picture: times cp of its uncompressed BMP
constexpr double kLfdCpTarget = 2.5;         // LFD packing and unpacking: times cp
constexpr double kSmallCpTarget = 1.3;       // a 64 x 64 conversion: times cp of its input
constexpr double kImageMagickTarget = 8;     // texdump BM > PCX: times faster than convert
constexpr double kPillowPcxTarget = 4;       // texdump BM > PCX: times faster than Pillow
constexpr double kPillowPngTarget = 1.5;     // texdump BM > PNG: times faster than Pillow
constexpr double kPngSizeTarget = 1.05;      // and the file at most this much larger
constexpr double kSlackMb = 8;               // peak memory beyond the picture
constexpr double kPerBlockTarget = 1.25;     // time per block at 40,000 beside 1,000 (noise allowed)
constexpr double kPillowQuantizeTarget = 2;  // texpack true colour > BM: times faster than Pillow's quantize
constexpr double kRemapTarget = 4;           // and than ImageMagick's -remap
constexpr double kPillowLoadTarget = 1.5;    // texpack PNG > BM: times faster than Pillow's open and load
constexpr double kBatchCpTarget = 1.5;       // the batch form: times one cp of the same files
constexpr double kBatchSinglesTarget = 10;   // and times faster than one run a file
constexpr double kMakeCpTarget = 2;          // a makefile of small blocks: times cp -r of its outputs
constexpr double kFlushTarget = 1.5;         // a rebuild over earlier outputs: times the same run without flushes

constexpr int kSmallBlocks = 1000;
constexpr int kBatchFiles = 2000;
constexpr int kLargeBlocks = 40000;
constexpr int kRebuiltBlocks = 2000;
constexpr int kSpriteCells = 255;
constexpr int kAnimFrames = 4;
constexpr int kLfdMembers = 5;
constexpr uint64_t kLfdMemberBytes = 100ull << 20;  // 500 MB in all
constexpr uint32_t kCodedBmMaxWidth = 6000;         // the widest coded BM

struct Run {
  bool ok = false;
  int status = 0;
  double ms = 0;           // wall time
  double cpu_ms = 0;       // user and system time
  double peak_mb = 0;      // peak resident memory
  std::string first_line;  // of the output, when the program failed
};

// ---------------------------------------------------------------- processes

// Runs argv in `dir` with its output in `log`; wall time and ru_maxrss.
Run run_once(const fs::path& dir, const std::vector<std::string>& argv, const fs::path& log) {
  Run r;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    execv(args[0], args.data());
    _exit(127);
  }
  if (pid < 0) return r;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return r;
  const auto end = std::chrono::steady_clock::now();
  r.ms = std::chrono::duration<double, std::milli>(end - start).count();
  r.peak_mb = double(usage.ru_maxrss) / 1024.0;
  r.cpu_ms = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
             double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.ok = r.status == 0;
  if (!r.ok) {
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (line.empty()) continue;
      // Progress lines end in a carriage return; the last piece is what shows.
      size_t cr = line.rfind('\r');
      r.first_line = cr == std::string::npos ? line : line.substr(cr + 1);
      if (r.first_line.find("rror") != std::string::npos || r.first_line.find("not") != std::string::npos) break;
    }
  }
  return r;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A program and its yardstick, run in turn.
struct Pair {
  Run a;             // the program: median times, largest peak
  Run b;             // the yardstick: median times
  double ratio = 0;  // median of a / b over the pairs
};

struct Command {
  std::vector<std::string> argv;
  std::function<void()> prepare;  // before each run
};

// One run of each first (not counted: it fills the caches), then `reps`
// pairs in turn.
Pair measure_pair(const fs::path& dir, const Command& a, const Command& b, int reps) {
  Pair p;
  const fs::path log = dir / "log.txt";
  a.prepare();
  p.a = run_once(dir, a.argv, log);
  if (!p.a.ok) return p;
  b.prepare();
  p.b = run_once(dir, b.argv, log);
  if (!p.b.ok) return p;
  // A peer that takes minutes a run (ImageMagick's -remap of noise) is
  // timed once more, not `reps` times.
  if (p.a.ms > 60000 || p.b.ms > 60000) reps = 1;
  std::vector<double> ams, bms, acpu, bcpu, ratios;
  double peak = p.a.peak_mb;
  for (int i = 0; i < reps; ++i) {
    a.prepare();
    const Run ra = run_once(dir, a.argv, log);
    if (!ra.ok) {
      p.a = ra;
      return p;
    }
    b.prepare();
    const Run rb = run_once(dir, b.argv, log);
    if (!rb.ok) {
      p.b = rb;
      return p;
    }
    ams.push_back(ra.ms);
    bms.push_back(rb.ms);
    acpu.push_back(ra.cpu_ms);
    bcpu.push_back(rb.cpu_ms);
    ratios.push_back(rb.ms > 0 ? ra.ms / rb.ms : 0);
    peak = std::max(peak, ra.peak_mb);
  }
  p.a.ms = median(ams);
  p.a.cpu_ms = median(acpu);
  p.a.peak_mb = peak;
  p.b.ms = median(bms);
  p.b.cpu_ms = median(bcpu);
  p.ratio = median(ratios);
  return p;
}

// The median wall time of `reps` runs, after one that is not counted.
Run measure_alone(const fs::path& dir, const Command& c, int reps) {
  c.prepare();
  Run first = run_once(dir, c.argv, dir / "log.txt");
  if (!first.ok) return first;
  std::vector<double> ms, cpu;
  double peak = first.peak_mb;
  for (int i = 0; i < reps; ++i) {
    c.prepare();
    Run r = run_once(dir, c.argv, dir / "log.txt");
    if (!r.ok) return r;
    ms.push_back(r.ms);
    cpu.push_back(r.cpu_ms);
    peak = std::max(peak, r.peak_mb);
  }
  first.ms = median(ms);
  first.cpu_ms = median(cpu);
  first.peak_mb = peak;
  return first;
}

std::optional<std::string> find_program(const std::string& name) {
  for (const char* dir : {"/usr/bin/", "/bin/"}) {
    if (fs::exists(std::string(dir) + name)) return std::string(dir) + name;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- inputs

void write_text(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

void write_random_file(const fs::path& p, uint64_t size, uint32_t seed) {
  std::ofstream out(p, std::ios::binary);
  std::mt19937_64 rng(seed);
  std::vector<uint64_t> block(1 << 17);  // 1 MB
  for (uint64_t done = 0; done < size; done += 8 * block.size()) {
    for (auto& w : block) w = rng();
    out.write(reinterpret_cast<const char*>(block.data()),
              std::streamsize(std::min<uint64_t>(8 * block.size(), size - done)));
  }
}

std::string fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// ---------------------------------------------------------------- the table

// One row: what was timed, beside what, the ratio and its target.
struct Row {
  std::string name;
  std::string picture;
  double ms = 0, base_ms = 0;  // the program's time and its yardstick's
  std::string base;            // what the yardstick was
  std::string ratio;           // as printed
  double peak_mb = 0, limit_mb = 0;
  std::string target;  // as printed
  bool met = true;
  std::string failure;  // a run that failed
};

class Table {
 public:
  void header() const {
    std::printf("%-32s %-15s %9s %9s %-13s %8s %7s %6s  %-22s %s\n", "conversion", "picture", "time ms", "base ms",
                "base", "ratio", "peak MB", "limit", "target", "");
    std::printf("%s\n", std::string(138, '-').c_str());
    std::fflush(stdout);
  }

  void add(const Row& r) {
    if (!r.failure.empty()) {
      std::printf("%-32s %-15s FAILED: %s  MISSED\n", r.name.c_str(), r.picture.c_str(), r.failure.c_str());
      ++missed_;
      std::fflush(stdout);
      return;
    }
    const bool memory_ok = r.limit_mb <= 0 || r.peak_mb <= r.limit_mb;
    const bool met = r.met && memory_ok;
    if (!met) ++missed_;
    ++rows_;
    std::printf("%-32s %-15s %9s %9s %-13s %8s %7s %6s  %-22s %s\n", r.name.c_str(), r.picture.c_str(),
                fixed(r.ms, 1).c_str(), r.base_ms > 0 ? fixed(r.base_ms, 1).c_str() : "-", r.base.c_str(),
                r.ratio.c_str(), r.peak_mb > 0 ? fixed(r.peak_mb, 1).c_str() : "-",
                r.limit_mb > 0 ? fixed(r.limit_mb, 0).c_str() : "-", r.target.c_str(),
                met ? "met" : (!memory_ok && r.met ? "MISSED (memory)" : "MISSED"));
    std::fflush(stdout);
  }

  int missed() const { return missed_; }
  int rows() const { return rows_; }

 private:
  int missed_ = 0;
  int rows_ = 0;
};

// ---------------------------------------------------------------- the runs

class Bench {
 public:
  Bench(fs::path bin, fs::path scratch, std::vector<std::string> filters)
      : bin_(std::move(bin)), dir_(std::move(scratch)), filters_(std::move(filters)) {
    cp_ = find_program("cp").value_or("cp");
    convert_ = find_program("convert");
    python_ = find_program("python3");
    // Pillow is asked for only when the table needs it; a Python without it
    // counts as no Pillow.
    if (python_ && run_once(dir_, {*python_, "-c", "import PIL"}, dir_ / "log.txt").ok) pillow_ = python_;
  }

  void run_small();
  void run_size(uint32_t side, Fill fill);
  void run_true_colour(uint32_t side, kit::bench::TrueFill fill);
  void run_batch();
  void run_makefile_outputs();
  void run_makefiles();
  void run_rebuild();
  void run_member_lfds();
  void run_big_lfd();
  Table& table() { return table_; }

 private:
  bool wanted(const std::string& name) const {
    for (const std::string& f : filters_) {
      if (lower(name).find(lower(f)) == std::string::npos) return false;
    }
    return true;
  }
  std::string program(const char* name) const { return (bin_ / name).string(); }
  fs::path out() const { return dir_ / "OUT"; }
  void fresh_out() const {
    fs::remove_all(out());
    fs::create_directories(out());
  }
  static int reps_for(uint64_t bytes) { return bytes >= (48u << 20) ? 3 : bytes > (256u << 10) ? 5 : 21; }
  Command in_out(std::vector<std::string> argv) const {
    return Command{std::move(argv), [this] { fresh_out(); }};
  }
  Command cp_of(const std::string& file) const {
    return in_out({cp_, file, "OUT/" + fs::path(file).filename().string()});
  }

  // The largest file the last run left in OUT; empty when there is none.
  fs::path largest_output() const {
    fs::path best;
    uintmax_t size = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(out(), ec)) {
      if (e.is_regular_file() && (best.empty() || e.file_size() > size)) {
        best = e.path();
        size = e.file_size();
      }
    }
    return best;
  }

  // One conversion of one input file beside cp of the larger of its input
  // and its output.
  void single(const std::string& name, const std::string& picture, const std::vector<std::string>& argv,
              const std::string& input, double picture_mb, double cp_target = kCpTarget) {
    if (!wanted(name + " " + picture)) return;
    Row row;
    row.name = name;
    row.picture = picture;
    const Command tool = in_out(argv);
    tool.prepare();
    const Run first = run_once(dir_, argv, dir_ / "log.txt");
    if (!first.ok) {
      row.failure = "exit " + std::to_string(first.status) + ": " + first.first_line;
      table_.add(row);
      return;
    }
    // The yardstick copies whichever is larger, kept aside from OUT: the
    // input, or what the program wrote. A program that writes many files
    // (sprdump) is compared with cp of those files, as many as it made.
    const uint64_t in_bytes = fs::file_size(dir_ / input);
    uint64_t out_bytes = 0;
    int out_files = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(out(), ec)) {
      if (e.is_regular_file()) {
        out_bytes += e.file_size();
        ++out_files;
      }
    }
    Command copy = cp_of(input);
    std::string base = "cp input";
    if (!flat_bmp_.empty()) {
      // A flat picture's files are small: the yardstick is the bytes it must
      // hold, cp of its uncompressed BMP.
      copy = cp_of(flat_bmp_);
      base = "cp BMP";
      cp_target = kFlatCpTarget;
    } else if (out_bytes > in_bytes && out_files == 1) {
      fs::rename(largest_output(), dir_ / "BASE.BIN");
      copy = cp_of("BASE.BIN");
      base = "cp output";
    } else if (out_bytes > in_bytes || out_files > 1) {
      fs::rename(out(), dir_ / "BASE");
      copy = in_out({cp_, "-r", "BASE", "OUT/"});
      base = "cp outputs";
    }
    const uint64_t yard_bytes = flat_bmp_.empty() ? 0 : fs::file_size(dir_ / flat_bmp_);
    const Pair p = measure_pair(dir_, tool, copy, reps_for(std::max({in_bytes, out_bytes, yard_bytes})));
    fs::remove_all(dir_ / "BASE.BIN");
    fs::remove_all(dir_ / "BASE");
    fill_row(row, p, base);
    row.ratio = fixed(p.ratio, 2) + "x";
    row.target = "<= " + fixed(cp_target, 1) + "x cp";
    row.met = p.ratio <= cp_target;
    row.limit_mb = picture_mb + kSlackMb;
    table_.add(row);
  }

  void fill_row(Row& row, const Pair& p, const std::string& base) const {
    if (!p.a.ok) row.failure = "exit " + std::to_string(p.a.status) + ": " + p.a.first_line;
    if (!p.b.ok) row.failure = base + " failed: exit " + std::to_string(p.b.status) + ": " + p.b.first_line;
    row.ms = p.a.ms;
    row.base_ms = p.b.ms;
    row.base = base;
    row.peak_mb = p.a.peak_mb;
  }

  // texdump beside a peer doing the same conversion of the same picture;
  // `speedup` is how many times faster texdump must be.
  void beside_peer(const std::string& name, const std::string& picture, const std::vector<std::string>& argv,
                   const std::optional<std::string>& peer, const std::string& peer_name,
                   const std::vector<std::string>& peer_args, double speedup, double picture_mb,
                   double size_target = 0) {
    if (!wanted(name + " " + picture)) return;
    Row row;
    row.name = name;
    row.picture = picture;
    if (!peer) {
      row.failure = peer_name + " is not installed (bench/run installs it)";
      table_.add(row);
      return;
    }
    std::vector<std::string> peer_argv = {*peer};
    peer_argv.insert(peer_argv.end(), peer_args.begin(), peer_args.end());
    const uint64_t bytes = fs::file_size(dir_ / argv[1]);
    const Pair p = measure_pair(dir_, in_out(argv), in_out(peer_argv), reps_for(bytes));
    fill_row(row, p, peer_name);
    const double faster = p.ratio > 0 ? 1 / p.ratio : 0;
    row.ratio = fixed(faster, 2) + "x";
    row.target = ">= " + fixed(speedup, 1) + "x faster";
    row.met = faster >= speedup;
    row.limit_mb = picture_mb + kSlackMb;
    if (size_target > 0 && row.failure.empty()) {
      // Both once more, each file kept to weigh them.
      fresh_out();
      run_once(dir_, argv, dir_ / "log.txt");
      const double ours = double(fs::file_size(largest_output()));
      fresh_out();
      run_once(dir_, peer_argv, dir_ / "log.txt");
      const double theirs = double(fs::file_size(largest_output()));
      const double size_ratio = ours / theirs;
      row.target += ", size <= " + fixed(size_target, 2) + "x (" + fixed(size_ratio, 3) + "x)";
      row.met = row.met && size_ratio <= size_target;
    }
    table_.add(row);
  }

  void remove_inputs(const std::vector<std::string>& names) {
    for (const std::string& n : names) fs::remove_all(dir_ / n);
  }

  // The file of that name in the scratch folder, whatever its case; empty
  // when there is none.
  std::string existing(const std::string& name) const {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_, ec)) {
      const std::string n = e.path().filename().string();
      if (lower(n) == lower(name)) return n;
    }
    return {};
  }

  // Makes a file with argv (texpack); false when it failed.
  bool make(const std::vector<std::string>& argv) {
    const Run r = run_once(dir_, argv, dir_ / "log.txt");
    if (!r.ok) std::printf("  (could not make %s: %s)\n", argv.back().c_str(), r.first_line.c_str());
    return r.ok;
  }

  fs::path bin_;
  fs::path dir_;
  std::vector<std::string> filters_;
  std::string cp_;
  std::optional<std::string> convert_, python_, pillow_;
  fs::path game_pal_ = fs::absolute("samples/game.pal");
  std::string
      flat_bmp_;  // while the rows of a flat picture run: its uncompressed BMP  // bench/run runs in the repository
  Table table_;
};

std::string size_text(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }
const char* fill_text(Fill fill) { return fill == Fill::noisy ? "noisy" : "flat"; }

const char* kPillowSave = "import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])";
const char* kPillowLoad = "import sys; from PIL import Image; Image.open(sys.argv[1]).load()";
// Pillow's nearest colours of a fixed palette, without dithering: the .pal
// file's 6-bit components scaled by 4, as texpack reads them.
const char* kPillowQuantize =
    "import sys; from PIL import Image\n"
    "p = Image.new('P', (1, 1)); p.putpalette([4 * v for v in open(sys.argv[2], 'rb').read()])\n"
    "Image.open(sys.argv[1]).convert('RGB').quantize(palette=p, dither=0).save(sys.argv[3])";
// The palette as a picture of 256 x 1 for ImageMagick's -remap.
const char* kPalettePicture =
    "import sys; from PIL import Image\n"
    "d = open(sys.argv[1], 'rb').read(); im = Image.new('RGB', (256, 1))\n"
    "im.putdata([(4 * d[3 * i], 4 * d[3 * i + 1], 4 * d[3 * i + 2]) for i in range(256)]); im.save(sys.argv[2])";

// A 64 x 64 texture: the cost of starting a program, beside cp of its input.
void Bench::run_small() {
  kit::bench::write_filled_bmp(dir_ / "SMALL.BMP", 64, 64, Fill::noisy);
  const std::string texpack = program("texpack");
  const std::string texdump = program("texdump");
  make({texpack, "SMALL.BMP", "SMALL.BM"});
  const std::string pic = "64x64";
  const double mb = 64.0 * 64 / double(1 << 20);
  single("texpack BMP > BM", pic, {texpack, "SMALL.BMP", "OUT/SMALL.BM"}, "SMALL.BMP", mb, kSmallCpTarget);
  single("texdump BM > BMP", pic, {texdump, "SMALL.BM", "OUT/SMALL.BMP"}, "SMALL.BM", mb, kSmallCpTarget);
  single("texdump BM > PCX", pic, {texdump, "SMALL.BM", "OUT/SMALL.PCX"}, "SMALL.BM", mb, kSmallCpTarget);
  remove_inputs({"SMALL.BMP", "SMALL.BM"});
}

void Bench::run_size(uint32_t side, Fill fill) {
  const std::string pic = "PIC.BMP";
  const std::string narrow = "NARROW.BMP";  // for the coded BMs
  const uint32_t coded_width = std::min(side, kCodedBmMaxWidth);
  const std::string size = size_text(side, side) + " " + fill_text(fill);
  const std::string coded_size = size_text(coded_width, side) + " " + fill_text(fill);
  const double mb = double(side) * side / double(1 << 20);
  const double coded_mb = double(coded_width) * side / double(1 << 20);

  kit::bench::write_filled_bmp(dir_ / pic, side, side, fill);
  if (coded_width != side) kit::bench::write_filled_bmp(dir_ / narrow, coded_width, side, fill);
  const std::string coded_pic = coded_width != side ? narrow : pic;
  for (int i = 0; i < kAnimFrames; ++i) {
    kit::bench::write_filled_bmp(dir_ / ("F" + std::to_string(i) + ".BMP"), side, side, fill, 42 + uint32_t(i));
  }
  std::string anim_mk = "ANIM ANIM.ANM " + std::to_string(kAnimFrames) + "\r\n";
  for (int i = 0; i < kAnimFrames; ++i) anim_mk += "F" + std::to_string(i) + ".BMP\r\n";
  write_text(dir_ / "ANIM.TXT", anim_mk + "\r\n");
  write_text(dir_ / "ANIMOUT.TXT", "SET OUTDIR OUT\\\r\n\r\n" + anim_mk + "\r\n");
  // The game files that texdump reads, made by texpack.
  const std::string texpack = program("texpack");
  const std::string texdump = program("texdump");
  make({texpack, pic, "PLAIN.BM"});
  make({texpack, "/1", coded_pic, "RUNS.BM"});
  make({texpack, "/2", coded_pic, "SKIPS.BM"});
  make({texpack, "/F", pic, "PIC.FME"});
  make({texpack, "/D", pic, "PIC.DLT"});
  make({texpack, "/M", "ANIM.TXT"});
  sync();

  const bool flat = fill == Fill::flat;
  const double cp_target = flat ? kFlatCpTarget : kCpTarget;
  flat_bmp_ = flat ? pic : "";
  single("texpack BMP > BM", size, {texpack, pic, "OUT/PIC.BM"}, pic, mb);
  flat_bmp_ = flat ? coded_pic : "";
  single("texpack BMP > BM /1", coded_size, {texpack, "/1", coded_pic, "OUT/PIC.BM"}, coded_pic, coded_mb);
  single("texpack BMP > BM /2", coded_size, {texpack, "/2", coded_pic, "OUT/PIC.BM"}, coded_pic, coded_mb);
  flat_bmp_ = flat ? pic : "";
  single("texpack BMP > FME", size, {texpack, "/F", pic, "OUT/PIC.FME"}, pic, mb);
  single("texpack BMP > FME /U", size, {texpack, "/F/U", pic, "OUT/PIC.FME"}, pic, mb);
  single("texpack BMP > DELT", size, {texpack, "/D", pic, "OUT/PIC.DLT"}, pic, mb);
  {
    // ANIM: the frames are read one after the other, beside cp of them all.
    const std::string name = "texpack BMP > ANIM (" + std::to_string(kAnimFrames) + " fr)";
    if (wanted(name + " " + size)) {
      std::vector<std::string> copy = {cp_};
      for (int i = 0; i < kAnimFrames; ++i) copy.push_back("F" + std::to_string(i) + ".BMP");
      copy.push_back("OUT/");
      const Pair p = measure_pair(dir_, in_out({texpack, "/M", "ANIMOUT.TXT"}), in_out(copy),
                                  reps_for(fs::file_size(dir_ / pic) * kAnimFrames));
      Row row;
      row.name = name;
      row.picture = size;
      fill_row(row, p, "cp frames");
      row.ratio = fixed(p.ratio, 2) + "x";
      row.target = "<= " + fixed(cp_target, 1) + "x cp";
      row.met = p.ratio <= cp_target;
      row.limit_mb = mb + kSlackMb;
      table_.add(row);
    }
  }

  struct Dump {
    const char* label;
    std::string input;
    std::string picture;
    double picture_mb;
  };
  const Dump dumps[] = {
      {"texdump BM", "PLAIN.BM", size, mb},
      {"texdump BM /1", "RUNS.BM", coded_size, coded_mb},
      {"texdump BM /2", "SKIPS.BM", coded_size, coded_mb},
      {"texdump FME", "PIC.FME", size, mb},
      {"texdump DELT", "PIC.DLT", size, mb},
      {"texdump ANIM", "ANIM.ANM", size, mb},
  };
  for (const Dump& d : dumps) {
    for (const char* ext : {".BMP", ".PCX"}) {
      const std::string name = std::string(d.label) + " > " + (ext + 1);
      if (!fs::exists(dir_ / d.input)) {
        if (wanted(name + " " + d.picture)) {
          Row row;
          row.name = name;
          row.picture = d.picture;
          row.failure = "no input: texpack could not make " + d.input;
          table_.add(row);
        }
        continue;
      }
      flat_bmp_ = !flat ? "" : d.picture == coded_size ? coded_pic : pic;
      single(name, d.picture, {texdump, d.input, std::string("OUT/DUMP") + ext}, d.input, d.picture_mb);
    }
  }

  flat_bmp_.clear();

  // The peers convert the BMP of the same picture.
  const std::vector<std::string> pillow_pcx = {"-c", kPillowSave, pic, "OUT/PEER.PCX"};
  const std::vector<std::string> pillow_png = {"-c", kPillowSave, pic, "OUT/PEER.PNG"};
  beside_peer("texdump BM > PCX vs convert", size, {texdump, "PLAIN.BM", "OUT/DUMP.PCX"}, convert_, "convert",
              {pic, "OUT/PEER.PCX"}, kImageMagickTarget, mb);
  beside_peer("texdump BM > PCX vs Pillow", size, {texdump, "PLAIN.BM", "OUT/DUMP.PCX"}, pillow_, "Pillow", pillow_pcx,
              kPillowPcxTarget, mb);
  beside_peer("texdump BM > PNG vs Pillow", size, {texdump, "PLAIN.BM", "OUT/DUMP.PNG"}, pillow_, "Pillow", pillow_png,
              kPillowPngTarget, mb, kPngSizeTarget);

  // PNG read: texpack of the PNG texdump writes (a 256-colour PNG) beside
  // Pillow opening and loading the same file. texpack writes a BM besides.
  if (wanted("texpack PNG > BM vs Pillow load " + size)) {
    make({texdump, "PLAIN.BM", "PIC.PNG"});
    beside_peer("texpack PNG > BM vs Pillow load", size, {texpack, "PIC.PNG", "OUT/PIC.BM"}, pillow_, "Pillow",
                {"-c", kPillowLoad, "PIC.PNG"}, kPillowLoadTarget, mb);
    remove_inputs({"PIC.PNG"});
  }

  // A sprite of 255 cells that together hold as many pixels as the picture:
  // 255 cells of the full size would pass the 4 GB that WAX offsets reach.
  {
    const uint32_t cell = std::max<uint32_t>(1, side / 16);
    const std::string cells = "CELLS";
    fs::create_directories(dir_ / cells);
    for (int i = 0; i < kSpriteCells; ++i) {
      kit::bench::write_filled_bmp(dir_ / cells / ("C" + std::to_string(i) + ".BMP"), cell, cell, fill, uint32_t(i));
    }
    const std::string mk = kit::bench::sprite_makefile(kSpriteCells, cells + "\\");
    write_text(dir_ / "SPRITE.TXT", mk + "\r\n");
    write_text(dir_ / "SPRITEOUT.TXT", "SET OUTDIR OUT\\\r\n\r\n" + mk + "\r\n");
    const double sprite_mb = double(cell) * cell * kSpriteCells / double(1 << 20);
    const std::string label = std::to_string(kSpriteCells) + "x" + size_text(cell, cell) + " " + fill_text(fill);
    const std::string name = "sprpack 255 cells";
    if (wanted(name + " " + label)) {
      const uint64_t bytes = uint64_t(cell) * cell * kSpriteCells;
      const Pair p = measure_pair(dir_, in_out({program("sprpack"), "SPRITEOUT.TXT"}),
                                  in_out({cp_, "-r", cells, "OUT/"}), reps_for(bytes));
      Row row;
      row.name = name;
      row.picture = label;
      fill_row(row, p, "cp cells");
      row.ratio = fixed(p.ratio, 2) + "x";
      row.target = "<= " + fixed(cp_target, 1) + "x cp";
      row.met = p.ratio <= cp_target;
      row.limit_mb = sprite_mb + kSlackMb;
      table_.add(row);
    }
    const std::string wax = make({program("sprpack"), "SPRITE.TXT"}) ? existing("SPRITE.WAX") : "";
    if (!wax.empty()) {
      for (const char* ext : {".BMP", ".PCX"}) {
        single(std::string("sprdump 255 cells > ") + (ext + 1), label,
               {program("sprdump"), wax, std::string("OUT/S") + ext}, wax, sprite_mb);
      }
      remove_inputs({wax});
    }
    remove_inputs({cells, "SPRITE.TXT", "SPRITEOUT.TXT"});
  }

  // palgrab takes only the colour table.
  if (fill == Fill::noisy) single("palgrab BMP > PLT", size, {program("palgrab"), pic, "OUT/PIC.PLT"}, pic, 0);

  std::vector<std::string> made = {pic,       narrow,    "PLAIN.BM", "RUNS.BM",  "SKIPS.BM",
                                   "PIC.FME", "PIC.DLT", "ANIM.ANM", "ANIM.TXT", "ANIMOUT.TXT"};
  for (int i = 0; i < kAnimFrames; ++i) made.push_back("F" + std::to_string(i) + ".BMP");
  remove_inputs(made);
  fs::remove_all(out());
}

// True colour onto the game's palette: texpack of an RGB PNG with a palette
// file beside Pillow's quantize to the same fixed palette and ImageMagick's
// -remap, both without dithering, each writing a 256-colour picture.
void Bench::run_true_colour(uint32_t side, kit::bench::TrueFill fill) {
  const std::string size = size_text(side, side) + (fill == kit::bench::TrueFill::noise ? " noise" : " painting");
  const std::string quantize = "texpack RGB PNG > BM +pal vs Pillow";
  const std::string remap = "texpack RGB PNG > BM +pal vs convert";
  if (!wanted(quantize + " " + size) && !wanted(remap + " " + size)) return;
  const double rgba_mb = 4.0 * side * side / double(1 << 20);  // the picture as it is read
  const auto fail = [&](const std::string& why) {
    for (const std::string& name : {quantize, remap}) {
      if (!wanted(name + " " + size)) continue;
      Row row;
      row.name = name;
      row.picture = size;
      row.failure = why;
      table_.add(row);
    }
  };
  if (!pillow_) return fail("Pillow is not installed (bench/run installs it); it makes the PNG");
  std::error_code ec;
  fs::copy_file(game_pal_, dir_ / "GAME.PAL", fs::copy_options::overwrite_existing, ec);
  if (ec) return fail(game_pal_.string() + " not found: run from the repository");
  kit::bench::write_true_colour_bmp(dir_ / "TC.BMP", side, side, fill);
  if (!run_once(dir_, {*pillow_, "-c", kPillowSave, "TC.BMP", "TC.PNG"}, dir_ / "log.txt").ok ||
      !run_once(dir_, {*pillow_, "-c", kPalettePicture, "GAME.PAL", "PAL.PNG"}, dir_ / "log.txt").ok) {
    return fail("Pillow could not make the PNGs");
  }
  remove_inputs({"TC.BMP"});
  sync();
  const std::vector<std::string> texpack = {program("texpack"), "TC.PNG", "OUT/TC.BM", "GAME.PAL"};
  beside_peer(quantize, size, texpack, pillow_, "Pillow", {"-c", kPillowQuantize, "TC.PNG", "GAME.PAL", "OUT/PEER.BMP"},
              kPillowQuantizeTarget, rgba_mb);
  beside_peer(remap, size, texpack, convert_, "convert", {"TC.PNG", "+dither", "-remap", "PAL.PNG", "OUT/PEER.BMP"},
              kRemapTarget, rgba_mb);
  remove_inputs({"TC.PNG", "PAL.PNG", "GAME.PAL"});
  fs::remove_all(out());
}

// The batch form: 2,000 pictures of 64 x 64 to BMs in one run, and the BMs
// back to pictures, beside one cp of the same files into a folder and beside
// 2,000 runs of one file each. The batch form is
//   texpack --each FILE ... --out DIR      texdump --each FILE ... --out DIR
// and until the programs have it, its rows say "not built".
void Bench::run_batch() {
  const std::string pack = "texpack --each BMP > BM";
  const std::string dump = "texdump --each BM > BMP";
  const std::string picture = std::to_string(kBatchFiles) + " x 64x64";
  if (!wanted(pack + " " + picture) && !wanted(dump + " " + picture)) return;
  const fs::path in = dir_ / "BATCH";
  fs::create_directories(in);
  std::vector<std::string> bmps, bms;
  for (int i = 0; i < kBatchFiles; ++i) {
    const std::string n = "BATCH/B" + std::to_string(i);
    kit::bench::write_filled_bmp(dir_ / (n + ".BMP"), 64, 64, Fill::noisy, uint32_t(i));
    bmps.push_back(n + ".BMP");
    bms.push_back(n + ".BM");
  }
  // The BMs texdump reads, one run each (not timed).
  for (int i = 0; i < kBatchFiles; ++i) {
    if (!make({program("texpack"), bmps[size_t(i)], bms[size_t(i)]})) break;
  }
  sync();
  struct Way {
    const std::string& name;
    const char* tool;
    const std::vector<std::string>& inputs;
    const char* out_ext;
  };
  for (const Way& w : {Way{pack, "texpack", bmps, ".BM"}, Way{dump, "texdump", bms, ".BMP"}}) {
    if (!wanted(w.name + " " + picture)) continue;
    std::vector<std::string> batch = {program(w.tool), "--each"};
    batch.insert(batch.end(), w.inputs.begin(), w.inputs.end());
    batch.insert(batch.end(), {"--out", "OUT"});
    std::vector<std::string> copy = {cp_};
    copy.insert(copy.end(), w.inputs.begin(), w.inputs.end());
    copy.push_back("OUT/");
    // 2,000 single runs, through one shell.
    std::string loop = "for f in";
    for (const std::string& f : w.inputs) loop += " " + f;
    loop += std::string("; do b=${f##*/}; '") + program(w.tool) + "' \"$f\" \"OUT/${b%.*}" + w.out_ext +
            "\" >/dev/null || exit 1; done";
    Row row;
    row.name = w.name;
    row.picture = picture;
    // The batch form is there when two copies of inputs, in a folder of
    // their own, come out as two files in OUT. (A program without it takes
    // the names for its single form: input, output, palette.)
    fs::remove_all(dir_ / "PROBE");
    fs::create_directories(dir_ / "PROBE");
    const std::string ext = fs::path(w.inputs[0]).extension().string();
    fs::copy_file(dir_ / w.inputs[0], dir_ / "PROBE" / ("A" + ext));
    fs::copy_file(dir_ / w.inputs[1], dir_ / "PROBE" / ("B" + ext));
    fresh_out();
    const Run probe =
        run_once(dir_, {program(w.tool), "--each", "PROBE/A" + ext, "PROBE/B" + ext, "--out", "OUT"}, dir_ / "log.txt");
    // Made-up names are written in lower case (a.bm).
    const auto made = [&](const char* base) { return fs::exists(out() / lower(std::string(base) + w.out_ext)); };
    const bool built = probe.ok && made("A") && made("B");
    fs::remove_all(dir_ / "PROBE");
    if (!built) {
      row.failure = "not built: " + std::string(w.tool) + " has no --each" +
                    (probe.first_line.empty() ? "" : " (" + probe.first_line + ")");
      table_.add(row);
      continue;
    }
    const Pair by_cp = measure_pair(dir_, in_out(batch), in_out(copy), 5);
    fill_row(row, by_cp, "cp files");
    row.ratio = fixed(by_cp.ratio, 2) + "x";
    row.target = "<= " + fixed(kBatchCpTarget, 1) + "x cp";
    row.met = by_cp.ratio <= kBatchCpTarget;
    row.limit_mb = kSlackMb + 64.0 * 64 / double(1 << 20);
    table_.add(row);
    Row singles;
    singles.name = w.name + " vs single runs";
    singles.picture = picture;
    const Pair by_runs = measure_pair(dir_, in_out(batch), in_out({"/bin/sh", "-c", loop}), 3);
    fill_row(singles, by_runs, "2000 runs");
    const double faster = by_runs.ratio > 0 ? 1 / by_runs.ratio : 0;
    singles.ratio = fixed(faster, 1) + "x";
    singles.target = ">= " + fixed(kBatchSinglesTarget, 0) + "x faster";
    singles.met = faster >= kBatchSinglesTarget;
    singles.limit_mb = row.limit_mb;
    table_.add(singles);
  }
  remove_inputs({"BATCH"});
  fs::remove_all(out());
}

// A makefile of 2,000 SIMPLE blocks of 64 x 64 beside cp -r of the BMs it
// writes: into an empty folder; over the same files (a rebuild where no
// picture changed, which leaves each file as it is); over other files of
// the same names (every output replaced).
void Bench::run_makefile_outputs() {
  const std::string name = "texpack makefile 2000 SIMPLE";
  const char* const kinds[] = {" new", " over", " over changed"};
  if (std::none_of(std::begin(kinds), std::end(kinds), [&](const char* k) { return wanted(name + k); })) return;
  const fs::path pics = dir_ / "PICS";
  const fs::path other_pics = dir_ / "OTHER_PICS";
  fs::create_directories(pics);
  fs::create_directories(other_pics);
  std::string blocks;
  for (int i = 0; i < kBatchFiles; ++i) {
    const std::string n = "P" + std::to_string(i);
    kit::bench::write_filled_bmp(pics / (n + ".BMP"), 64, 64, Fill::noisy, uint32_t(i));
    kit::bench::write_filled_bmp(other_pics / (n + ".BMP"), 64, 64, Fill::noisy, uint32_t(i + 50000));
    blocks += "SIMPLE " + n + "\r\n" + n + "\r\n\r\n";
  }
  write_text(dir_ / "MAKE.TXT", "SET INDIR PICS\\\r\nSET OUTDIR OUT\\\r\n\r\n" + blocks);
  write_text(dir_ / "OTHER.TXT", "SET INDIR OTHER_PICS\\\r\nSET OUTDIR OUT\\\r\n\r\n" + blocks);
  const std::vector<std::string> argv = {program("texpack"), "/M", "MAKE.TXT"};
  fresh_out();
  Run first = run_once(dir_, {program("texpack"), "/M", "OTHER.TXT"}, dir_ / "log.txt");
  if (first.ok) fs::rename(out(), dir_ / "OTHER");
  fresh_out();
  if (first.ok) first = run_once(dir_, argv, dir_ / "log.txt");
  if (first.ok) fs::rename(out(), dir_ / "BASE");
  sync();
  for (const char* kind : kinds) {
    Row row;
    row.name = name + kind;
    row.picture = std::to_string(kBatchFiles) + " x 64x64";
    if (!wanted(row.name)) continue;
    if (!first.ok) {
      row.failure = "exit " + std::to_string(first.status) + ": " + first.first_line;
      table_.add(row);
      continue;
    }
    const std::string k = kind;
    // Before each run OUT holds the outputs (left by the run before, or
    // copied once at the start), or the other files, copied each time.
    const auto outputs_there = [this] {
      if (!fs::exists(out() / "P0.BM")) {
        fs::remove_all(out());
        fs::copy(dir_ / "BASE", out(), fs::copy_options::recursive);
      }
    };
    const auto others_there = [this] {
      fs::remove_all(out());
      fs::copy(dir_ / "OTHER", out(), fs::copy_options::recursive);
      sync();
    };
    const std::vector<std::string> copy_argv = {cp_, "-r", "BASE/.", "OUT/"};
    Command tool = in_out(argv);
    Command copy = in_out(copy_argv);
    if (k == " over") {
      tool = Command{argv, outputs_there};
      copy = Command{copy_argv, outputs_there};
    } else if (k == " over changed") {
      tool = Command{argv, others_there};
      copy = Command{copy_argv, others_there};
    }
    const Pair p = measure_pair(dir_, tool, copy, 5);
    fill_row(row, p, k == " new" ? "cp -r" : "cp -r over");
    row.ratio = fixed(p.ratio, 2) + "x";
    row.target = "<= " + fixed(kMakeCpTarget, 1) + "x cp";
    row.met = p.ratio <= kMakeCpTarget;
    row.limit_mb = kSlackMb + 64.0 * 64 / double(1 << 20);
    table_.add(row);
  }
  remove_inputs({"PICS", "OTHER_PICS", "MAKE.TXT", "OTHER.TXT", "BASE", "OTHER"});
  fs::remove_all(out());
}

// Makefiles of 1,000 and 40,000 SIMPLE blocks, each its own 64 x 64 picture:
// the time a block takes must not grow with the number of blocks (the output
// folder's listing grows with every block).
void Bench::run_makefiles() {
  const std::string name = "texpack makefile SIMPLE blocks";
  if (!wanted(name)) return;
  const fs::path pics = dir_ / "PICS";
  fs::create_directories(pics);
  for (int i = 0; i < kLargeBlocks; ++i) {
    kit::bench::write_filled_bmp(pics / ("P" + std::to_string(i) + ".BMP"), 64, 64, Fill::noisy, uint32_t(i));
  }
  double per_block[2] = {0, 0};
  double peak = 0;
  for (int k = 0; k < 2; ++k) {
    const int blocks = k == 0 ? kSmallBlocks : kLargeBlocks;
    std::string mk = "SET INDIR PICS\\\r\nSET OUTDIR OUT\\\r\n\r\n";
    for (int i = 0; i < blocks; ++i) {
      const std::string n = "P" + std::to_string(i);
      mk += "SIMPLE " + n + "\r\n" + n + (i % 3 == 1 ? " /1" : i % 3 == 2 ? " /2" : "") + "\r\n\r\n";
    }
    write_text(dir_ / "MAKE.TXT", mk);
    sync();
    const Run r = measure_alone(dir_, in_out({program("texpack"), "/M", "MAKE.TXT"}), k == 0 ? 5 : 2);
    Row row;
    row.name = name;
    row.picture = std::to_string(blocks) + " x 64x64";
    if (!r.ok) {
      row.failure = "exit " + std::to_string(r.status) + ": " + r.first_line;
      table_.add(row);
      break;
    }
    per_block[k] = r.ms * 1000 / blocks;
    peak = std::max(peak, r.peak_mb);
    row.ms = r.ms;
    row.base = k == 0 ? "-" : "1000 blocks";
    row.base_ms = 0;
    row.peak_mb = r.peak_mb;
    row.limit_mb = kSlackMb + 64.0 * 64 / double(1 << 20);
    row.ratio = fixed(per_block[k], 0) + "us/bl";
    if (k == 0) {
      row.target = "(the base of the next)";
    } else {
      const double growth = per_block[1] / per_block[0];
      row.target = "per block <= " + fixed(kPerBlockTarget, 2) + "x (" + fixed(growth, 2) + "x)";
      row.met = growth <= kPerBlockTarget;
    }
    table_.add(row);
  }
  remove_inputs({"PICS", "MAKE.TXT"});
  fs::remove_all(out());
}

// A makefile of 2,000 SIMPLE blocks rebuilt over outputs of other pictures,
// which are on the disk (as after any earlier day's work): each replace is
// flushed to the disk before it is made. The yardstick is the same run with
// the flushes made into nothing (bench/no_flush.cc preloaded).
void Bench::run_rebuild() {
  const std::string name = "texpack makefile rebuild";
  if (!wanted(name)) return;
  const fs::path shim = bin_ / "libkit_no_flush.so";
  Row row;
  row.name = name;
  row.picture = std::to_string(kRebuiltBlocks) + " x 64x64";
  if (!fs::exists(shim)) {
    row.failure = "no " + shim.string();
    table_.add(row);
    return;
  }
  const fs::path pics = dir_ / "PICS";
  fs::create_directories(pics);
  std::string mk = "SET INDIR PICS\\\r\nSET OUTDIR OUT\\\r\n\r\n";
  for (int i = 0; i < kRebuiltBlocks; ++i) {
    const std::string n = "P" + std::to_string(i);
    kit::bench::write_filled_bmp(pics / (n + ".BMP"), 64, 64, Fill::noisy, uint32_t(i));
    mk += "SIMPLE " + n + "\r\n" + n + (i % 3 == 1 ? " /1" : i % 3 == 2 ? " /2" : "") + "\r\n\r\n";
  }
  write_text(dir_ / "MAKE.TXT", mk);
  // The outputs of other pictures, which each run replaces: an output equal
  // to the file it would replace leaves that file as it is.
  const fs::path other_pics = dir_ / "OTHER_PICS";
  fs::create_directories(other_pics);
  for (int i = 0; i < kRebuiltBlocks; ++i) {
    const std::string n = "P" + std::to_string(i);
    kit::bench::write_filled_bmp(other_pics / (n + ".BMP"), 64, 64, Fill::noisy, uint32_t(i + 50000));
  }
  std::string other = mk;
  other.replace(0, std::string("SET INDIR PICS").size(), "SET INDIR OTHER_PICS");
  write_text(dir_ / "OTHER.TXT", other);
  fresh_out();
  if (!make({program("texpack"), "/M", "OTHER.TXT"})) {
    row.failure = "texpack could not make the other outputs";
    table_.add(row);
    remove_inputs({"PICS", "OTHER_PICS", "MAKE.TXT", "OTHER.TXT"});
    return;
  }
  fs::rename(out(), dir_ / "OTHER");
  // Each run finds the other outputs on the disk, none still being written.
  const auto settled = [this] {
    fs::remove_all(out());
    fs::copy(dir_ / "OTHER", out(), fs::copy_options::recursive);
    sync();
  };
  const Pair p = measure_pair(
      dir_, Command{{program("texpack"), "/M", "MAKE.TXT"}, settled},
      Command{{"/usr/bin/env", "LD_PRELOAD=" + shim.string(), program("texpack"), "/M", "MAKE.TXT"}, settled}, 5);
  fill_row(row, p, "no flushes");
  row.ratio = fixed(p.ratio, 2) + "x";
  row.target = "<= " + fixed(kFlushTarget, 1) + "x";
  row.met = p.ratio <= kFlushTarget;
  row.limit_mb = kSlackMb;
  table_.add(row);
  remove_inputs({"PICS", "OTHER_PICS", "MAKE.TXT", "OTHER.TXT", "OTHER"});
  fs::remove_all(out());
}

// LFDs of 1,000 and 40,000 small members taken apart into a folder: the time
// a member takes must not grow with the number of files in the folder.
void Bench::run_member_lfds() {
  const std::string name = "texdump LFD unpack members";
  if (!wanted(name)) return;
  const fs::path members = dir_ / "MEMBERS";
  fs::create_directories(members);
  for (int i = 0; i < kLargeBlocks; ++i) {
    write_random_file(members / ("M" + std::to_string(i) + ".DLT"), 4096, uint32_t(i));
  }
  double per_member[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    const int count = k == 0 ? kSmallBlocks : kLargeBlocks;
    std::string mk = "SET INDIR MEMBERS\\\r\n\r\nLFD MANY.LFD " + std::to_string(count) + "\r\n";
    for (int i = 0; i < count; ++i) mk += "M" + std::to_string(i) + ".DLT\r\n";
    write_text(dir_ / "PACK.TXT", mk + "\r\n");
    fs::remove(dir_ / "MANY.LFD");
    Row row;
    row.name = name;
    row.picture = std::to_string(count) + " x 4KB";
    if (!make({program("texpack"), "/M", "PACK.TXT"})) {
      row.failure = "texpack could not pack the members";
      table_.add(row);
      break;
    }
    sync();
    const Run r = measure_alone(dir_, in_out({program("texdump"), "/L", "MANY.LFD", "OUT"}), k == 0 ? 5 : 2);
    if (!r.ok) {
      row.failure = "exit " + std::to_string(r.status) + ": " + r.first_line;
      table_.add(row);
      break;
    }
    per_member[k] = r.ms * 1000 / count;
    row.ms = r.ms;
    row.base = k == 0 ? "-" : "1000 members";
    row.peak_mb = r.peak_mb;
    row.limit_mb = kSlackMb;
    row.ratio = fixed(per_member[k], 0) + "us/mb";
    if (k == 0) {
      row.target = "(the base of the next)";
    } else {
      const double growth = per_member[1] / per_member[0];
      row.target = "per member <= " + fixed(kPerBlockTarget, 2) + "x (" + fixed(growth, 2) + "x)";
      row.met = growth <= kPerBlockTarget;
    }
    table_.add(row);
  }
  remove_inputs({"MEMBERS", "PACK.TXT", "MANY.LFD"});
  fs::remove_all(out());
}

// 500 MB of members packed into one LFD and taken apart again, in constant
// memory.
void Bench::run_big_lfd() {
  const std::string total = std::to_string(kLfdMembers * (kLfdMemberBytes >> 20)) + "MB";
  if (!wanted("texpack LFD pack " + total) && !wanted("texdump LFD unpack " + total)) return;
  const fs::path members = dir_ / "MEMBERS";
  fs::create_directories(members);
  std::string mk = "SET INDIR MEMBERS\\\r\nSET OUTDIR OUT\\\r\n\r\nLFD BIG.LFD " + std::to_string(kLfdMembers) + "\r\n";
  for (int i = 0; i < kLfdMembers; ++i) {
    const std::string n = "M" + std::to_string(i) + ".DLT";
    write_random_file(members / n, kLfdMemberBytes, uint32_t(i));
    mk += n + "\r\n";
  }
  write_text(dir_ / "PACK.TXT", mk + "\r\n");
  sync();
  if (wanted("texpack LFD pack " + total)) {
    const Pair p =
        measure_pair(dir_, in_out({program("texpack"), "/M", "PACK.TXT"}), in_out({cp_, "-r", "MEMBERS", "OUT/"}), 2);
    Row row;
    row.name = "texpack LFD pack";
    row.picture = total;
    fill_row(row, p, "cp members");
    row.ratio = fixed(p.ratio, 2) + "x";
    row.target = "<= " + fixed(kLfdCpTarget, 1) + "x cp";
    row.met = p.ratio <= kLfdCpTarget;
    row.limit_mb = kSlackMb;
    table_.add(row);
  }
  make({program("texpack"), "/M", "PACK.TXT"});
  fs::remove_all(members);
  if (fs::exists(out() / "BIG.LFD")) {
    fs::rename(out() / "BIG.LFD", dir_ / "BIG.LFD");
    single("texdump LFD unpack", total, {program("texdump"), "/L", "BIG.LFD", "OUT"}, "BIG.LFD", 0, kLfdCpTarget);
  }
  remove_inputs({"BIG.LFD", "PACK.TXT", "log.txt"});
  fs::remove_all(out());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s <folder of the programs> <scratch folder> [64 4096 8192 noisy flat truecolour batch "
                 "outputs make members lfd WORD ...]\n",
                 argv[0]);
    return 2;
  }
  const fs::path bin = fs::absolute(argv[1]);
  const fs::path scratch = fs::absolute(argv[2]);
  std::vector<uint32_t> sides;
  std::vector<Fill> fills;
  std::vector<std::string> groups, filters;
  for (int i = 3; i < argc; ++i) {
    const std::string w = argv[i];
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    if (!w.empty() && std::all_of(w.begin(), w.end(), digit)) {
      const unsigned long side = std::stoul(w);
      if (side > 0 && side <= 65535) sides.push_back(uint32_t(side));
    } else if (w == "noisy") {
      fills.push_back(Fill::noisy);
    } else if (w == "flat") {
      fills.push_back(Fill::flat);
    } else if (w == "make" || w == "members" || w == "lfd" || w == "truecolour" || w == "batch" || w == "outputs") {
      groups.push_back(w);
    } else {
      filters.push_back(w);
    }
  }
  const bool nothing_picked = sides.empty() && groups.empty();
  if (nothing_picked) {
    sides = {64, 4096, 8192};
    groups = {"truecolour", "batch", "outputs", "make", "members", "lfd"};
  }
  if (fills.empty()) fills = {Fill::noisy, Fill::flat};
  for (const char* p : {"texpack", "texdump", "sprpack", "sprdump", "palgrab"}) {
    if (!fs::exists(bin / p)) {
      std::fprintf(stderr, "%s not found in %s\n", p, bin.c_str());
      return 2;
    }
  }
  fs::create_directories(scratch);

  std::printf(
      "Each ratio is the median over pairs of runs taken in turn, the program beside its yardstick: cp of the\n"
      "larger of its input and output, or a peer converting the BMP of the same picture. Times are medians; peak\n"
      "MB is the program's peak resident memory (ru_maxrss), its limit the picture + %.0f MB. Coded BMs are at\n"
      "most %u pixels wide.\n\n",
      kSlackMb, kCodedBmMaxWidth);
  Bench bench(bin, scratch, filters);
  bench.table().header();
  for (uint32_t side : sides) {
    if (side <= 64) {
      bench.run_small();
      continue;
    }
    for (Fill fill : fills) bench.run_size(side, fill);
  }
  for (const std::string& g : groups) {
    if (g == "truecolour") {
      for (uint32_t side : {1024u, 4096u}) {
        for (auto fill : {kit::bench::TrueFill::noise, kit::bench::TrueFill::painting})
          bench.run_true_colour(side, fill);
      }
    }
    if (g == "batch") bench.run_batch();
    if (g == "outputs") bench.run_makefile_outputs();
    if (g == "make") {
      bench.run_makefiles();
      bench.run_rebuild();
    }
    if (g == "members") bench.run_member_lfds();
    if (g == "lfd") bench.run_big_lfd();
  }
  std::error_code ec;
  fs::remove_all(scratch, ec);
  const int missed = bench.table().missed();
  std::printf("\n%s\n", missed == 0 ? "All targets met."
                                    : (std::to_string(missed) + " row(s) MISSED a target or failed.").c_str());
  return 0;
}

// Every output under every failed write, every input cut short at every
// place: the failure is reported, no partial output remains, no other file
// is touched, and the run exits 1.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "common/files.h"
#include "support/picture_files.h"
#include "texpack/texpack.h"

namespace kit {
namespace {

using testing::Bytes;
using Snapshot = std::map<std::string, Bytes>;
using Program = std::function<int(const std::vector<std::string>&, Console&, FileSystem&, size_t)>;

Snapshot snapshot(const MemoryFileSystem& fs) {
  Snapshot s;
  for (const std::string& name : fs.names()) s[name] = *fs.get(name);
  return s;
}

struct Job {
  const char* name;
  Program program;
  std::vector<std::string> args;
  std::vector<std::string> outputs;  // what a complete run creates
};

void put_inputs(MemoryFileSystem& fs) {
  fs.put("PIC.BMP", testing::make_bmp(testing::sample_picture(37, 23, 5)));
  Picture sparse = testing::sample_picture(29, 31, 6);
  for (size_t i = 0; i < sparse.pixels.size(); i += 3) sparse.pixels[i] = 0;
  fs.put("SPARSE.PCX", testing::make_pcx(sparse));
  fs.put("GAME.PAL", Bytes(768, 20));
  Bytes plt = {0, 255};
  plt.resize(2 + 768, 80);
  fs.put("GAME.PLT", plt);
  fs.put("MAKE.TXT", std::string_view(
                         "SIMPLE A.BM\r\nPIC GAME /2\r\n\r\n"
                         "FRAME F.FME 3 -4\r\nSPARSE.PCX\r\n\r\n"
                         "ANIMATED M.BM 2 7\r\nPIC /T\r\nSPARSE.PCX GAME\r\n\r\n"
                         "DELT D.DLT\r\nSPARSE.PCX GAME /S\r\n\r\n"
                         "ANIM N.ANM 2\r\nPIC\r\nSPARSE.PCX\r\n\r\n"
                         "FILM S.FLM\r\n12.5 Seconds\r\n>VIEW b\r\n*TIME* 0\r\nEND\r\n>END\r\n\r\n"
                         "LFD L.LFD 3\r\nPIC.BMP TEXT\r\nGAME.PLT\r\nMAKE.TXT TEXT\r\n\r\n"));
}

std::vector<Job> jobs() {
  Program texpack = [](const std::vector<std::string>& a, Console& c, FileSystem& f, size_t b) {
    return run_texpack(a, c, f, b);
  };
  return {
      {"texpack plain BM", texpack, {"PIC.BMP", "OUT.BM", "GAME.PAL"}, {"OUT.BM"}},
      {"texpack run-coded BM", texpack, {"/1", "SPARSE.PCX", "OUT.BM"}, {"OUT.BM"}},
      {"texpack skip-coded BM", texpack, {"/2/t", "SPARSE.PCX", "OUT.BM"}, {"OUT.BM"}},
      {"texpack FME", texpack, {"/f", "SPARSE.PCX", "OUT", "GAME.PAL"}, {"OUT.fme"}},
      {"texpack DELT", texpack, {"/d/0=7", "PIC.BMP", "OUT", "GAME.PLT"}, {"OUT.dlt"}},
      {"texpack makefile", texpack, {"/m", "MAKE.TXT"}, {"A.BM", "F.FME", "M.BM", "D.DLT", "N.ANM", "S.FLM", "L.LFD"}},
  };
}

TEST(Faults, EveryRefusedWriteFailsItsOutputAlone) {
  for (const Job& job : jobs()) {
    StringConsole console;
    MemoryFileSystem clean;
    put_inputs(clean);
    ASSERT_EQ(job.program(job.args, console, clean, 64), 0) << job.name << ": " << console.text();
    const Snapshot complete = snapshot(clean);
    const int writes = clean.writes();
    for (int k = 1; k <= writes; ++k) {
      MemoryFileSystem fs;
      put_inputs(fs);
      fs.fail_write_at(k);
      StringConsole out;
      EXPECT_EQ(job.program(job.args, out, fs, 64), 1) << job.name << " write " << k;
      EXPECT_NE(out.text().find(" fault file: "), std::string::npos) << job.name << " write " << k << "\n"
                                                                      << out.text();
      // Each output is either complete or gone, and exactly one is gone.
      int gone = 0;
      for (const std::string& name : job.outputs) {
        const Bytes* data = fs.get(name);
        if (!data) {
          ++gone;
          EXPECT_NE(out.text().find("Deleting "), std::string::npos) << job.name << " write " << k;
        } else {
          EXPECT_EQ(*data, complete.at(name)) << job.name << " write " << k << ": " << name;
        }
      }
      EXPECT_EQ(gone, 1) << job.name << " write " << k << "\n" << out.text();
      // Inputs are never touched.
      Snapshot after = snapshot(fs);
      for (const auto& [name, data] : complete) {
        if (std::find(job.outputs.begin(), job.outputs.end(), name) != job.outputs.end()) continue;
        EXPECT_EQ(after[name], data) << job.name << " write " << k << ": " << name;
      }
    }
  }
}

TEST(Faults, EveryInputCutShortFailsCleanly) {
  for (const Job& job : jobs()) {
    MemoryFileSystem clean;
    put_inputs(clean);
    const Snapshot inputs = snapshot(clean);
    for (const auto& [input, data] : inputs) {
      // Cut at every place of the first bytes, then in steps through the rest.
      for (size_t cut = 0; cut < data.size(); cut += cut < 200 ? 1 : 97) {
        MemoryFileSystem fs;
        put_inputs(fs);
        fs.cut_reads(input, cut);
        StringConsole out;
        int code = job.program(job.args, out, fs, 64);
        if (code == 0) continue;  // this job does not read that far, or at all
        EXPECT_EQ(code, 1) << job.name << " " << input << " cut at " << cut;
        for (const std::string& name : job.outputs) {
          const Bytes* written = fs.get(name);
          if (!written) continue;
          // What remains is whole: the same as an uncut run's output.
          MemoryFileSystem whole;
          put_inputs(whole);
          StringConsole ignored;
          job.program(job.args, ignored, whole, 64);
          EXPECT_EQ(*written, *whole.get(name)) << job.name << " " << input << " cut at " << cut << ": " << name
                                                << "\n" << out.text();
        }
        EXPECT_FALSE(out.text().empty()) << job.name << " " << input << " cut at " << cut;
      }
    }
  }
}

}  // namespace
}  // namespace kit

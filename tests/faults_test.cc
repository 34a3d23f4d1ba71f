// Every output under every failed write, every input cut short at every
// place: the failure is reported, no partial output remains, no other file
// is touched, and the run exits 1.
//
// texpack's jobs make each output whole or not at all. texdump's jobs write a
// makefile and then one picture or member file after another; a failure stops
// the run where it happened, so what the run made before it stays (each file
// whole, the makefile holding the lines of what was saved) and what would
// have come after it is never made.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "common/file.h"
#include "common/names.h"
#include "palgrab/palgrab.h"
#include "sprdump/sprdump.h"
#include "sprpack/sprpack.h"
#include "support/memory_file_system.h"
#include "support/picture_files.h"
#include "support/write_faults.h"
#include "texdump/texdump.h"
#include "texpack/texpack.h"

namespace kit {
namespace {

using testing::Bytes;
using Snapshot = std::map<std::string, Bytes>;
using Program = std::function<int(const std::vector<std::string>&, Console&, FileSystem&, size_t)>;

void put(MemoryFileSystem& fs, const Snapshot& files) {
  for (const auto& [name, data] : files) fs.put(name, data);
}

struct Job {
  const char* name;
  Program program;
  std::vector<std::string> args;
  std::vector<std::string> outputs;  // what a complete run creates, in the order it creates them
  const char* makefile = nullptr;    // texdump's generated makefile, one of the outputs
  // The sprite tools go on after some reported failures: sprpack writes the
  // sprite when a field of a cut makefile is bad, sprdump saves the cells in
  // the default colours when the palette is cut. Their outputs are then whole
  // but not the same as an uncut run's.
  bool goes_on_after_errors = false;
};

bool same_name(std::string_view a, std::string_view b) { return lower_string(a) == lower_string(b); }

// The lines of `part` are the first lines of `whole`.
bool line_prefix(const Bytes& part, const Bytes& whole) {
  if (part.size() > whole.size() || !std::equal(part.begin(), part.end(), whole.begin())) return false;
  return part.empty() || part.back() == '\n';
}

void put_inputs(MemoryFileSystem& fs) {
  fs.put("PIC.BMP", testing::make_bmp(testing::sample_picture(37, 23, 5)));
  Picture sparse = testing::sample_picture(29, 31, 6);
  for (size_t i = 0; i < sparse.pixels.size(); i += 3) sparse.pixels[i] = 0;
  fs.put("SPARSE.PCX", testing::make_pcx(sparse));
  fs.put("GAME.PAL", Bytes(768, 20));
  Bytes plt = {0, 255};
  plt.resize(2 + 768, 80);
  fs.put("GAME.PLT", plt);
  fs.put("MAKE.TXT", std::string_view("SIMPLE A.BM\r\nPIC GAME /2\r\n\r\n"
                                      "FRAME F.FME 3 -4\r\nSPARSE.PCX\r\n\r\n"
                                      "ANIMATED M.BM 2 7\r\nPIC /T\r\nSPARSE.PCX GAME\r\n\r\n"
                                      "DELT D.DLT\r\nSPARSE.PCX GAME /S\r\n\r\n"
                                      "ANIM N.ANM 2\r\nPIC\r\nSPARSE.PCX\r\n\r\n"
                                      "FILM S.FLM\r\n12.5 Seconds\r\n>VIEW b\r\n*TIME* 0\r\nEND\r\n>END\r\n\r\n"
                                      "LFD L.LFD 3\r\nPIC.BMP TEXT\r\nGAME.PLT\r\nMAKE.TXT TEXT\r\n\r\n"));
  fs.put("SPRITE.TXT",
         std::string_view("WAX W\nPAL GAME\nWAXES 1\n0: SEQ8=0,0,0,0,0,0,0,0\nSEQS 1\n0: FRAMES=0,1\n"
                          "FRAMES 2\n0: CELL=0\n1: CELL=1 X=-3\nCELLS 2\n0: BMP=PIC\n1: PCX=SPARSE.PCX PAL=1\n\n"));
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
      {"sprpack",
       [](const std::vector<std::string>& a, Console& c, FileSystem& f, size_t b) { return run_sprpack(a, c, f, b); },
       {"SPRITE.TXT"},
       {"W.wax"},
       nullptr,
       true},
      {"palgrab",
       [](const std::vector<std::string>& a, Console& c, FileSystem& f, size_t) { return run_palgrab(a, c, f); },
       {"PIC.BMP", "OUT.PAL"},
       {"OUT.PAL"}},
  };
}

// The game files texpack makes from MAKE.TXT, and the palettes.
Snapshot extractor_inputs() {
  MemoryFileSystem fs;
  put_inputs(fs);
  StringConsole console;
  EXPECT_EQ(run_texpack({"/m", "MAKE.TXT"}, console, fs), 0) << console.text();
  EXPECT_EQ(run_sprpack({"SPRITE.TXT"}, console, fs), 0) << console.text();
  Snapshot inputs;
  for (const char* name :
       {"A.BM", "F.FME", "M.BM", "D.DLT", "N.ANM", "S.FLM", "L.LFD", "W.WAX", "GAME.PAL", "GAME.PLT"}) {
    inputs[name] = *fs.get(name);
  }
  return inputs;
}

std::vector<Job> extractor_jobs() {
  Program texdump = [](const std::vector<std::string>& a, Console& c, FileSystem& f, size_t b) {
    return run_texdump(a, c, f, b);
  };
  return {
      {"texdump BM", texdump, {"/M", "A.BM", "GAME.PAL"}, {"a.txt", "a.bmp"}, "a.txt"},
      {"texdump multiple BM", texdump, {"/M/X", "M.BM"}, {"m.txt", "m00.pcx", "m01.pcx"}, "m.txt"},
      {"texdump FME", texdump, {"/M", "F.FME"}, {"f.txt", "f.bmp"}, "f.txt"},
      {"texdump DELT", texdump, {"/M/0=7", "D.DLT", "GAME.PLT"}, {"d.txt", "d.bmp"}, "d.txt"},
      {"texdump ANIM", texdump, {"/M", "N.ANM", "GAME.PAL"}, {"n.txt", "n000.bmp", "n001.bmp"}, "n.txt"},
      {"texdump ANIM without makefile", texdump, {"/X", "N.ANM"}, {"n000.pcx", "n001.pcx"}},
      {"texdump LFD",
       texdump,
       {"/M", "L.LFD", "OUT"},
       {"l.txt", "OUT\\pic.txt", "OUT\\game.plt", "OUT\\make.txt"},
       "l.txt"},
      {"texdump FILM", texdump, {"S.FLM"}, {"s.txt"}, "s.txt"},
      {"sprdump",
       [](const std::vector<std::string>& a, Console& c, FileSystem& f, size_t b) { return run_sprdump(a, c, f, b); },
       {"/M", "W.WAX", "GAME.PAL"},
       {"w.txt", "w000.bmp", "w001.bmp"},
       "w.txt",
       true},
  };
}

// The host's reason for every refused write.
constexpr const char* kFullDisk = "no space left on device";

// The file whose write was refused is deleted and gone, a fault is reported
// (texdump: the write fault of that very file, with the host's reason), and
// the run exits 1 and touches no input.
void check_refused_write(const Job& job, int k, int code, const std::string& out, const MemoryFileSystem& fs,
                         const Snapshot& inputs, bool names_the_file) {
  const std::string failed = fs.refused_write();
  ASSERT_FALSE(failed.empty()) << job.name << " write " << k;
  EXPECT_EQ(code, 1) << job.name << " write " << k;
  const std::string report =
      names_the_file ? "Error: Write fault file: " + failed + " (" + kFullDisk + ")\n" : " fault file: ";
  EXPECT_NE(out.find(report), std::string::npos) << job.name << " write " << k << " to " << failed << "\n" << out;
  if (names_the_file) {
    EXPECT_EQ(out.find(report), out.rfind(report)) << job.name << " write " << k << ": said once";
  }
  EXPECT_NE(out.find("Deleting " + failed + "\n"), std::string::npos) << job.name << " write " << k << "\n" << out;
  EXPECT_EQ(fs.get(failed), nullptr) << job.name << " write " << k << ": " << failed;
  EXPECT_EQ(fs.pending_outputs(), 0u) << job.name << " write " << k << ": an output was left unfinished";
  for (const auto& [name, data] : inputs) {
    const Bytes* now = fs.get(name);
    EXPECT_TRUE(now && *now == data) << job.name << " write " << k << ": " << name;
  }
}

TEST(Faults, EveryRefusedWriteFailsItsOutputAlone) {
  MemoryFileSystem builder;
  put_inputs(builder);
  const Snapshot inputs = builder.contents();
  for (const Job& job : jobs()) {
    StringConsole console;
    MemoryFileSystem clean;
    put(clean, inputs);
    ASSERT_EQ(job.program(job.args, console, clean, 64), 0) << job.name << ": " << console.text();
    const Snapshot complete = clean.contents();
    const int writes = clean.writes();
    const int faults = testing::every_write_fails([&](int k) {
      MemoryFileSystem fs;
      put(fs, inputs);
      fs.fail_write_at(k);
      fs.give_reason(kFullDisk);
      StringConsole out;
      const int code = job.program(job.args, out, fs, 64);
      if (fs.writes() < k) {
        EXPECT_EQ(code, 0) << job.name << ": " << out.text();
        EXPECT_EQ(fs.contents(), complete) << job.name;
        return false;
      }
      check_refused_write(job, k, code, out.text(), fs, inputs, true);
      // Every other output is complete.
      for (const std::string& name : job.outputs) {
        if (same_name(name, fs.refused_write())) continue;
        const Bytes* data = fs.get(name);
        EXPECT_TRUE(data && *data == complete.at(name)) << job.name << " write " << k << ": " << name;
      }
      return true;
    });
    EXPECT_EQ(faults, writes) << job.name;
  }
}

TEST(Faults, EveryRefusedWriteOfTexdumpStopsItsRunThere) {
  const Snapshot inputs = extractor_inputs();
  for (const Job& job : extractor_jobs()) {
    StringConsole console;
    MemoryFileSystem clean;
    put(clean, inputs);
    ASSERT_EQ(job.program(job.args, console, clean, 64), 0) << job.name << ": " << console.text();
    const Snapshot complete = clean.contents();
    ASSERT_EQ(complete.size(), inputs.size() + job.outputs.size()) << job.name;
    const int writes = clean.writes();
    ASSERT_GE(writes, int(job.outputs.size())) << job.name;
    const int faults = testing::every_write_fails([&](int k) {
      MemoryFileSystem fs;
      put(fs, inputs);
      fs.fail_write_at(k);
      fs.give_reason(kFullDisk);
      StringConsole out;
      const int code = job.program(job.args, out, fs, 64);
      if (fs.writes() < k) {
        EXPECT_EQ(code, 0) << job.name << ": " << out.text();
        EXPECT_EQ(fs.contents(), complete) << job.name;
        return false;
      }
      check_refused_write(job, k, code, out.text(), fs, inputs, true);
      const auto failed = std::find_if(job.outputs.begin(), job.outputs.end(),
                                       [&](const std::string& name) { return same_name(name, fs.refused_write()); });
      if (failed == job.outputs.end()) {
        ADD_FAILURE() << job.name << " write " << k << ": " << fs.refused_write();
        return true;
      }
      // A makefile that cannot be written does not stop the pictures; a
      // picture that cannot be written ends the run, and the makefile, which
      // would name it or too few, goes with the run.
      const bool makefile_failed = job.makefile && same_name(*failed, job.makefile);
      for (auto it = job.outputs.begin(); it != job.outputs.end(); ++it) {
        if (it == failed) continue;
        const Bytes* data = fs.get(*it);
        const Bytes& whole = complete.at(*it);
        const bool is_makefile = job.makefile && same_name(*it, job.makefile);
        if (is_makefile && !makefile_failed) {
          EXPECT_EQ(data, nullptr) << job.name << " write " << k << ": an incomplete makefile is kept";
        } else if (!data) {
          EXPECT_TRUE(!makefile_failed && it > failed) << job.name << " write " << k << ": " << *it << " is missing";
        } else if (job.makefile && same_name(*it, job.makefile)) {
          EXPECT_TRUE(line_prefix(*data, whole)) << job.name << " write " << k << ": " << *it;
        } else {
          EXPECT_EQ(*data, whole) << job.name << " write " << k << ": " << *it;
        }
      }
      for (const std::string& name : fs.names()) {
        EXPECT_TRUE(complete.count(name)) << job.name << " write " << k << ": " << name << " was made";
      }
      return true;
    });
    EXPECT_EQ(faults, writes) << job.name;
  }
}

TEST(Faults, EveryInputCutShortFailsCleanly) {
  MemoryFileSystem builder;
  put_inputs(builder);
  struct Set {
    Snapshot inputs;
    std::vector<Job> jobs;
    // The extractors go on in the default colours when their palette fails.
    bool default_colours_go_on;
  };
  const Set sets[] = {{builder.contents(), jobs(), false}, {extractor_inputs(), extractor_jobs(), true}};
  for (const Set& set : sets) {
    for (const Job& job : set.jobs) {
      MemoryFileSystem whole;
      put(whole, set.inputs);
      StringConsole ignored;
      ASSERT_EQ(job.program(job.args, ignored, whole, 64), 0) << job.name;
      const Snapshot complete = whole.contents();
      for (const auto& [input, data] : set.inputs) {
        // Cut at every place of the first bytes, then in steps through the rest.
        for (size_t cut = 0; cut < data.size(); cut += cut < 200 ? 1 : 97) {
          MemoryFileSystem fs;
          put(fs, set.inputs);
          fs.cut_reads(input, cut);
          StringConsole out;
          int code = job.program(job.args, out, fs, 64);
          const std::string input_ext = lower_string(input.substr(input.size() - std::min<size_t>(4, input.size())));
          // A makefile cut short is a shorter makefile, which may be whole.
          const bool script_cut =
              input_ext == ".txt" && std::find(job.args.begin(), job.args.end(), input) != job.args.end();
          if (code == 0 && !script_cut) {
            // The job did not read that far, or at all: it made everything,
            // exactly as the uncut run did.
            for (const std::string& name : job.outputs) {
              const Bytes* written = fs.get(name);
              EXPECT_TRUE(written && *written == complete.at(name))
                  << job.name << " " << input << " cut at " << cut << ": " << name << " differs after exit 0";
            }
            continue;
          }
          if (code == 0) continue;
          EXPECT_EQ(code, 1) << job.name << " " << input << " cut at " << cut;
          const bool palette_cut = set.default_colours_go_on && (input_ext == ".pal" || input_ext == ".plt");
          for (const std::string& name : job.outputs) {
            const Bytes* written = fs.get(name);
            if (!written) continue;
            // What remains is whole: the same as an uncut run's output; a
            // generated makefile holds the lines of what was made.
            const Bytes& want = complete.at(name);
            if (job.goes_on_after_errors || palette_cut) {
              EXPECT_FALSE(written->empty()) << job.name << " " << input << " cut at " << cut << ": " << name;
            } else if (job.makefile && same_name(name, job.makefile)) {
              EXPECT_TRUE(line_prefix(*written, want)) << job.name << " " << input << " cut at " << cut;
            } else {
              EXPECT_EQ(*written, want) << job.name << " " << input << " cut at " << cut << ": " << name << "\n"
                                        << out.text();
            }
          }
          EXPECT_FALSE(out.text().empty()) << job.name << " " << input << " cut at " << cut;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kit

// Runs sprdump with /M on arbitrary bytes as a WAX file, on a file system in
// memory: every cell it finds is decoded and saved, and the makefile written.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/console.h"
#include "common/filesys.h"
#include "fuzz_run.h"
#include "sprdump/sprdump.h"
#include "support/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kit::FuzzRun run;
  auto& [console, fs, rt] = run;
  fs.put("F.WAX", std::vector<uint8_t>(data, data + size));
  int shown = 0;
  // Every fourth input also goes through the viewer hook.
  kit::ShowCell show;
  if (size % 4 == 0) {
    show = [&shown](const kit::Picture& p, std::string_view, kit::PlaceInFile) {
      if (p.pixels.size() < size_t(p.width) * p.height) __builtin_trap();
      return ++shown == 3 ? kit::ViewOutcome::terminated : kit::ViewOutcome::next;
    };
  }
  int code = kit::run_sprdump({size % 4 == 0 ? "/S/M" : "/M", "F.WAX"}, console, fs, 256, show);
  if (code != 0 && code != 1) __builtin_trap();
  return 0;
}

// Feeds arbitrary bytes to the BMP and PCX readers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/picture_file.h"
#include "common/console.h"
#include "common/file.h"
#include "common/filesys.h"
#include "fuzz_run.h"
#include "support/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kit::FuzzRun run;
  auto& [console, fs, rt] = run;
  rt.picture_memory = 64 << 20;
  const std::vector<uint8_t> bytes(data, data + size);
  for (const char* name : {"X.BMP", "X.PCX"}) {
    fs.put(name, bytes);
    kit::File f(rt);
    if (!f.open_read(name)) continue;
    kit::Picture picture;
    (void)kit::load_picture(rt, f, picture, false);
    // Whatever the outcome, no fault is left behind for the next operation.
    if (kit::io_failed(f) != 0) __builtin_trap();
  }
  return 0;
}

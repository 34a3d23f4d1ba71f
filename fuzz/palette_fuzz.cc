// Palette files of any content: both kinds, both ways of taking a partial
// ".plt", and the sprite builder's ".pal" reader. A failed load must leave the
// destination exactly as it was, and no load may leave a file open or a fault
// pending.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/console.h"
#include "common/file.h"
#include "common/filesys.h"
#include "fuzz_run.h"
#include "image/palette_file.h"
#include "support/memory_file_system.h"

#define CHECK(condition)                                                   \
  do {                                                                     \
    if (!(condition)) {                                                    \
      std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                        \
    }                                                                      \
  } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kit;
  std::vector<uint8_t> bytes(data, data + size);
  kit::FuzzRun run;
  auto& [console, fs, rt] = run;
  fs.put("IN\\GAME.PAL", bytes);
  fs.put("IN\\GAME.PLT", bytes);
  rt.indir = "IN\\";
  rt.buffer_size = 16;  // many small loads through the file buffer

  Palette before;
  for (size_t i = 0; i < before.size(); ++i) before[i] = {uint8_t(i), uint8_t(i ^ 0x55), uint8_t(~i)};

  for (const char* ext : {".pal", ".plt"}) {
    for (PltRange range : {PltRange::full_required, PltRange::partial_ok}) {
      Palette dest = before;
      bool ok = load_palette(rt, "GAME", ext, dest, range);
      if (!ok) CHECK(dest == before);
      if (ext[3] == 'l') CHECK(ok == (size >= 768));
      CHECK(rt.open_files.empty());
      CHECK(!rt.io.transfer_fault && rt.io.pending_error == 0);
    }
  }
  Palette dest = before;
  bool ok = load_target_pal(rt, "GAME", dest);
  if (!ok) CHECK(dest == before);
  CHECK(ok == (size >= 768));
  CHECK(rt.open_files.empty());
  CHECK(!rt.io.transfer_fault && rt.io.pending_error == 0);
  return 0;
}

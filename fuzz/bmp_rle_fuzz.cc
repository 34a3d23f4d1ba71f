// Run-length coded BMPs: the first bytes choose RLE8 or RLE4 and a small
// size, the rest is the coded data. The decoder must end on any data, write
// only inside the picture, and fill what the data leaves with colour 0.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/picture_file.h"
#include "common/bytes.h"
#include "common/console.h"
#include "common/file.h"
#include "common/filesys.h"
#include "fuzz_run.h"
#include "support/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kit;
  if (size < 3) return 0;
  const bool four = data[0] & 1;
  const uint32_t width = data[1] % 200;
  const uint32_t height = data[2] % 200;
  const uint32_t colours = four ? 16 : 256;
  std::vector<uint8_t> file(54 + colours * 4, 0);
  file[0] = 'B', file[1] = 'M';
  put32(&file[10], uint32_t(file.size()));
  put32(&file[14], 40);
  put32(&file[18], width);
  put32(&file[22], height);
  put16(&file[26], 1);
  put16(&file[28], four ? 4 : 8);
  put32(&file[30], four ? 2 : 1);
  for (uint32_t i = 0; i < colours; ++i) file[54 + 4 * i] = uint8_t(i);
  file.insert(file.end(), data + 3, data + size);
  put32(&file[2], uint32_t(file.size()));

  kit::FuzzRun run;
  auto& [console, fs, rt] = run;
  fs.put("X.BMP", file);
  File f(rt);
  if (!f.open_read("X.BMP")) return 0;
  Picture picture;
  const bool ok = load_picture(rt, f, picture, false);
  if (io_failed(f) != 0) __builtin_trap();
  if (!ok) return 0;
  if (picture.width != width || picture.height != height) __builtin_trap();
  if (picture.pixels.size() != size_t(width) * height) __builtin_trap();
  for (uint8_t p : picture.pixels) {
    if (p >= colours) __builtin_trap();
  }
  return 0;
}

// Arbitrary bytes as a PNG: read (true colour kept and mapped onto a
// palette), and what reads as a palette picture is written as PNG and must
// read back the same. No read may leave a fault pending.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/picture_file.h"
#include "codecs/png.h"
#include "common/console.h"
#include "common/file.h"
#include "common/filesys.h"
#include "fuzz_run.h"
#include "image/palette.h"
#include "image/palette_convert.h"
#include "support/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kit;
  kit::FuzzRun run;
  auto& [console, fs, rt] = run;
  rt.picture_memory = 16 << 20;
  fs.put("X.PNG", std::vector<uint8_t>(data, data + size));
  File f(rt);
  if (!f.open_read("X.PNG")) return 0;
  Picture picture;
  const bool ok = load_picture(rt, f, picture, false, TrueColour::keep);
  if (io_failed(f) != 0) __builtin_trap();
  if (!ok) return 0;
  if (picture.true_colour) convert_to_palette(console, picture, default_palette(), ConversionSettings{});
  if (picture.pixels.size() != size_t(picture.width) * picture.height) __builtin_trap();
  if (picture.width == 0 || picture.height == 0) return 0;
  File out(rt);
  if (!out.create("Y.PNG") || !write_png(rt, out, picture, 1)) __builtin_trap();
  out.close();
  File back_file(rt);
  Picture back;
  if (!back_file.open_read("Y.PNG") || !load_picture(rt, back_file, back, false)) __builtin_trap();
  if (back.pixels != picture.pixels || back.palette != picture.palette) __builtin_trap();
  return 0;
}

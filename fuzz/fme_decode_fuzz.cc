// Reads arbitrary bytes as an FME frame. A frame that decodes without a
// warning is written again and must read back to the same pixels and
// shifts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/file.h"
#include "formats/fme.h"
#include "fuzz_run.h"
#include "support/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kit::FuzzRun run;
  auto& [console, fs, rt] = run;
  rt.picture_memory = 1 << 20;
  rt.buffer_size = 256;
  fs.put("IN.FME", std::vector<uint8_t>(data, data + size));
  kit::Picture picture;
  kit::FmeOptions options;
  {
    kit::File in(rt);
    if (!in.open_read("IN.FME")) return 0;
    const bool ok = kit::read_fme(rt, in, picture, options);
    if (kit::io_failed(in) != 0) __builtin_trap();  // every fault was reported and drained
    if (!ok || console.text().find("Warning") != std::string::npos) return 0;
  }

  kit::File out(rt);
  if (!out.create("OUT.FME") || !kit::write_fme(rt, out, picture, options)) __builtin_trap();
  out.close();
  kit::File again(rt);
  kit::Picture copy;
  kit::FmeOptions copy_options;
  if (!again.open_read("OUT.FME") || !kit::read_fme(rt, again, copy, copy_options)) __builtin_trap();
  if (copy.width != picture.width || copy.height != picture.height) __builtin_trap();
  if (copy_options.x_shift != options.x_shift || copy_options.y_shift != options.y_shift ||
      copy_options.compressed != options.compressed || copy_options.flip != options.flip) {
    __builtin_trap();
  }
  const size_t n = size_t(picture.width) * picture.height;
  for (size_t i = 0; i < n; ++i) {
    if (copy.pixels[i] != picture.pixels[i]) __builtin_trap();
  }
  return 0;
}

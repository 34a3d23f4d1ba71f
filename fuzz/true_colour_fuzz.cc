// True-colour BMPs of 16, 24 and 32 bits with any masks, mapped onto a
// palette under any conversion settings: the first bytes choose the kind,
// the masks, the settings and the target palette's seed; the rest are the
// pixels. Every pixel must land on an allowed index, and a fully transparent
// one on colour 0.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/picture_file.h"
#include "common/bytes.h"
#include "common/console.h"
#include "common/file.h"
#include "common/filesys.h"
#include "fuzz_run.h"
#include "image/palette_convert.h"
#include "support/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kit;
  if (size < 24) return 0;
  const uint16_t kinds[] = {16, 24, 32, 32};
  const uint16_t bits = kinds[data[0] & 3];
  const bool fields = (data[0] & 4) && bits != 24;
  const uint32_t width = data[1] % 64 + 1;
  const uint32_t height = data[2] % 64 + 1;
  ConversionSettings settings;
  settings.solid = data[3] & 1;
  settings.light_colours = data[3] & 2;
  settings.exclude_background = data[3] & 4;
  settings.background_colour = data[4];
  std::vector<uint8_t> file(14 + 56, 0);
  file[0] = 'B', file[1] = 'M';
  put32(&file[10], uint32_t(file.size()));
  put32(&file[14], 56);
  put32(&file[18], width);
  put32(&file[22], height);
  put16(&file[26], 1);
  put16(&file[28], bits);
  put32(&file[30], fields ? 3 : 0);
  for (int i = 0; i < 4; ++i) put32(&file[54 + 4 * i], get32(data + 5 + 4 * i));
  file.insert(file.end(), data + 24, data + size);
  put32(&file[2], uint32_t(file.size()));

  kit::FuzzRun run;
  auto& [console, fs, rt] = run;
  fs.put("X.BMP", file);
  File f(rt);
  if (!f.open_read("X.BMP")) return 0;
  Picture picture;
  const bool ok = load_picture(rt, f, picture, false, TrueColour::keep);
  if (io_failed(f) != 0) __builtin_trap();
  if (!ok) return 0;
  if (!picture.true_colour || picture.rgba.size() != size_t(width) * height * 4) __builtin_trap();
  const PixelStore rgba = picture.rgba;
  Palette target;
  uint32_t state = data[21];
  for (Rgb& c : target) {
    state = state * 1664525u + 1013904223u;
    c = Rgb{uint8_t(state >> 24), uint8_t(state >> 16), uint8_t(state >> 8)};
  }
  convert_to_palette(console, picture, target, settings);
  if (picture.true_colour || picture.pixels.size() != size_t(width) * height) __builtin_trap();
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    const uint8_t p = picture.pixels[i];
    if (rgba[4 * i + 3] == 0) {
      if (p != 0) __builtin_trap();
      continue;
    }
    if (p >= 24 && p <= 31) __builtin_trap();
    if (p >= 1 && p <= 23 && !settings.light_colours) __builtin_trap();
    if (p == 0 && settings.solid) __builtin_trap();
    if (settings.exclude_background && p == settings.background_colour) __builtin_trap();
  }
  return 0;
}

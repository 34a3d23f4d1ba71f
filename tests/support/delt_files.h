// DELT pictures and ANIM animations as the texdump tests build them: bytes
// written out by hand, and files packed by texpack from sample pictures.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "support/little_endian.h"
#include "support/picture_files.h"
#include "support/tool_runs.h"

namespace kit::testing {

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// An ANIM file of the given DELT pictures, whatever `count` says.
inline Bytes anim_of(int count, const std::vector<Bytes>& frames) {
  Bytes out = words({count});
  for (const Bytes& f : frames) out = cat({out, le32(uint32_t(f.size())), f});
  return out;
}

// A picture of `background` with a few pixels of other colours.
inline Picture sparse_picture(uint16_t w, uint16_t h, uint32_t seed, uint8_t background) {
  Picture p = sample_picture(w, h, seed);
  std::mt19937 rng(seed);
  for (uint8_t& px : p.pixels) {
    if (rng() % 3 == 0) px = background;
  }
  return p;
}

// texpack's exit code for an animation `name` packed from f<i>.bmp, the
// pictures `frames`, each converted to `palette` when one is named.
inline int pack_anim(ToolRuns& run, const std::string& name, const std::vector<Picture>& frames, uint8_t background,
                     const std::string& palette = "") {
  std::string makefile = "ANIM " + name + " " + std::to_string(frames.size()) + "\r\n";
  for (size_t i = 0; i < frames.size(); ++i) {
    const std::string picture = "f" + std::to_string(i) + ".bmp";
    run.fs.put(picture, make_bmp(frames[i]));
    makefile += picture + " " + palette + "\r\n";
  }
  run.fs.put("pack.txt", makefile);
  return run.texpack({"/0=" + std::to_string(background), "/M", "pack.txt"});
}

}  // namespace kit::testing

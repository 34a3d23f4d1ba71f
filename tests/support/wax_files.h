// WAX files for tests, laid out the way the sprite builder lays them out but
// with any linking, including what the builder cannot write (empty slots,
// more than 255 items, frames without a cell).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/picture.h"
#include "support/picture_files.h"

namespace kit::testing {

struct WaxPlan {
  struct Record {
    std::array<int, 32> views;  // sequence numbers; -1: empty slot
    int32_t ww = 65536, wh = 65536, fr = 8;
  };
  struct Frame {
    int cell = 0;  // -1: no cell
    int32_t x = 0, y = 0;
    uint32_t flip = 0;
  };
  struct Cell {
    Picture picture;
    uint32_t compressed = 1;
  };
  std::vector<Record> waxes;
  std::vector<std::vector<int>> seqs;  // frame numbers in slot order
  std::vector<Frame> frames;
  std::vector<Cell> cells;
};

Bytes make_wax(const WaxPlan& plan);

}  // namespace kit::testing

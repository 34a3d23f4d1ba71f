// The nearest allowed colour of a palette to any 24-bit colour: the allowed
// entry with the smallest sum of the absolute differences of red, green and
// blue, the lowest index among entries at the same distance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "image/palette.h"

namespace kit {

// Answers the same as scanning every allowed entry, but looks at a handful of
// them. The colour cube is cut into cells of 8 x 8 x 8 colours; a cell keeps
// the entries that can be nearest to some colour inside it (every other entry
// is farther than one of them from every colour of the cell), and is worked
// out the first time a colour falls into it. A cell's list is found among the
// few entries kept for the cell of 32 x 32 x 32 around it. The lists take at
// most about 4.5 MB (a cell that would pass that scans the larger cell's list
// instead); the cells themselves 128 KB.
class NearestColour {
 public:
  // Above this many entries in all the lists (4 MB), a fine cell scans its
  // larger cell's list instead of keeping one of its own.
  static constexpr size_t kPoolLimit = size_t(1) << 20;

  // `allowed`: the indexes that may be chosen, ascending; none gives index 0
  // for every colour.
  explicit NearestColour(const Palette& palette, std::span<const uint8_t> allowed, size_t pool_limit = kPoolLimit);

  uint8_t operator()(uint8_t red, uint8_t green, uint8_t blue) {
    const uint32_t colour = uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16;
    if (colour == last_colour_) return last_index_;
    const uint32_t cell = uint32_t(red >> 3) << 10 | uint32_t(green >> 3) << 5 | uint32_t(blue >> 3);
    uint32_t slot = cells_[cell];
    if (slot == 0) slot = fill(cell);
    uint8_t index;
    if ((slot & kCountMask) == 1) {
      index = uint8_t(slot >> kCountBits);  // one entry: no need to measure
    } else {
      index = scan(&pool_[slot >> kCountBits], slot & kCountMask, red, green, blue);
    }
    last_colour_ = colour;
    last_index_ = index;
    return index;
  }

 private:
  // An entry as the lists keep it: red, green, blue and the index, a byte
  // each from the lowest.
  using Entry = uint32_t;

  static uint8_t scan(const Entry* list, uint32_t count, uint8_t red, uint8_t green, uint8_t blue) {
    // Distance and index in one key: the smallest key is the nearest entry,
    // and of equally near ones the lowest index.
    uint32_t best = UINT32_MAX;
    for (uint32_t k = 0; k < count; ++k) {
      const Entry e = list[k];
      const int dr = int(e & 0xFF) - red;
      const int dg = int((e >> 8) & 0xFF) - green;
      const int db = int((e >> 16) & 0xFF) - blue;
      const uint32_t d = uint32_t((dr < 0 ? -dr : dr) + (dg < 0 ? -dg : dg) + (db < 0 ? -db : db));
      const uint32_t key = d << 8 | e >> 24;
      best = key < best ? key : best;
    }
    return uint8_t(best);
  }

  uint32_t fill(uint32_t cell);
  uint32_t coarse_list(uint32_t coarse_cell);

  // A cell's list, in one word: its length (1 to 256) in the low kCountBits
  // bits, above them where the list starts in the pool, or for a fine cell
  // of one entry that entry's index. 0: not worked out yet.
  static constexpr uint32_t kCountBits = 9;
  static constexpr uint32_t kCountMask = (1u << kCountBits) - 1;
  std::vector<uint32_t> cells_;   // 32 x 32 x 32 cells of 8 x 8 x 8 colours
  std::vector<uint32_t> coarse_;  // 8 x 8 x 8 cells of 32 x 32 x 32 colours
  std::vector<Entry> allowed_;    // the allowed entries, each colour once
  std::vector<Entry> pool_;       // the lists
  std::vector<Entry> scratch_;    // a list being worked out
  size_t pool_limit_;
  uint32_t last_colour_ = UINT32_MAX;  // never a colour
  uint8_t last_index_ = 0;
};

}  // namespace kit

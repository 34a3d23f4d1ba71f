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
// entries kept for the cell of 16 x 16 x 16 around it, and that one's among
// those of the cell of 32 x 32 x 32 around that. The lists take at most about
// 4.5 MB (a cell that would pass that scans the larger cell's list instead);
// the cells themselves 146 KB.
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

  // The nearest entry of a list (its length padded to a multiple of 4 by
  // copies of its last entry), four entries at a time.
  static uint8_t scan(const Entry* list, uint32_t count, uint8_t red, uint8_t green, uint8_t blue);

  uint32_t fill(uint32_t cell);
  uint32_t medium_list(uint32_t medium_cell);
  uint32_t coarse_list(uint32_t coarse_cell);
  // Appends a list to the pool, padded to a multiple of 4 entries; the
  // list's slot.
  uint32_t add_list(const std::vector<Entry>& list);

  // A cell's list, in one word: its length (1 to 256) in the low kCountBits
  // bits, above them where the list starts in the pool, or for a fine cell
  // of one entry that entry's index. 0: not worked out yet.
  static constexpr uint32_t kCountBits = 9;
  static constexpr uint32_t kCountMask = (1u << kCountBits) - 1;
  std::vector<uint32_t> cells_;   // 32 x 32 x 32 cells of 8 x 8 x 8 colours
  std::vector<uint32_t> medium_;  // 16 x 16 x 16 cells of 16 x 16 x 16 colours
  std::vector<uint32_t> coarse_;  // 8 x 8 x 8 cells of 32 x 32 x 32 colours
  std::vector<Entry> allowed_;    // the allowed entries, each colour once
  std::vector<Entry> pool_;       // the lists
  std::vector<Entry> scratch_;    // a list being worked out
  size_t pool_limit_;
  uint32_t last_colour_ = UINT32_MAX;  // never a colour
  uint8_t last_index_ = 0;
};

}  // namespace kit

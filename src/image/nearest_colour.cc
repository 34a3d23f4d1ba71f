#include "image/nearest_colour.h"

#include <emmintrin.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace kit {

namespace {

uint32_t component(uint32_t entry, int k) { return (entry >> (8 * k)) & 0xFF; }

// The colours lo[k]..hi[k] of each component k (red, green, blue).
struct Box {
  int lo[3];
  int hi[3];
};

// Whether `by` is at least as near as `entry` to every colour of the box, and
// where only as near, has the lower index: then `entry` is never chosen in
// the box. The distance is a sum over the components, so the largest amount
// by which `by` can be farther is the sum of each component's largest, and
// |b - v| - |e - v| is largest at one end of the component's range.
bool dominated(uint32_t entry, uint32_t by, const Box& box) {
  int most = 0;
  for (int k = 0; k < 3; ++k) {
    const int e = int(component(entry, k));
    const int b = int(component(by, k));
    const int at_lo = std::abs(b - box.lo[k]) - std::abs(e - box.lo[k]);
    const int at_hi = std::abs(b - box.hi[k]) - std::abs(e - box.hi[k]);
    most += std::max(at_lo, at_hi);
  }
  return most < 0 || (most == 0 && (by >> 24) < (entry >> 24));
}

// The entries of `in` that can be the nearest to some colour of the box, in
// their order. Some entry is at most `bound` away from every colour of the
// box, so the nearest to any of them is no farther: an entry farther than
// that from the whole box is never chosen, and one that a nearer entry is
// always at least as near as (with a lower index) neither.
void keep_candidates(const uint32_t* in, size_t n, const Box& box, std::vector<uint32_t>& out) {
  int bound = INT_MAX;
  uint32_t closest = in[0];
  for (size_t i = 0; i < n; ++i) {
    int far = 0;
    for (int k = 0; k < 3; ++k) {
      const int v = int(component(in[i], k));
      far += std::max(v - box.lo[k], box.hi[k] - v);
    }
    if (far < bound) {
      bound = far;
      closest = in[i];
    }
  }
  out.clear();
  for (size_t i = 0; i < n; ++i) {
    int near = 0;
    for (int k = 0; k < 3; ++k) {
      const int v = int(component(in[i], k));
      near += std::max({0, box.lo[k] - v, v - box.hi[k]});
    }
    if (near <= bound && !dominated(in[i], closest, box)) out.push_back(in[i]);
  }
}

Box cell_box(uint32_t r, uint32_t g, uint32_t b, int side) {
  Box box{};
  const uint32_t at[3] = {r, g, b};
  for (int k = 0; k < 3; ++k) {
    box.lo[k] = int(at[k]) * side;
    box.hi[k] = box.lo[k] + side - 1;
  }
  return box;
}

}  // namespace

NearestColour::NearestColour(const Palette& palette, std::span<const uint8_t> allowed, size_t pool_limit)
    : cells_(size_t(1) << 15, 0), medium_(size_t(1) << 12, 0), coarse_(size_t(1) << 9, 0), pool_limit_(pool_limit) {
  // An entry whose colour an earlier allowed entry has too is never chosen.
  for (uint8_t i : allowed) {
    const Rgb& c = palette[i];
    const uint32_t colour = uint32_t(c.red) | uint32_t(c.green) << 8 | uint32_t(c.blue) << 16;
    const bool seen =
        std::any_of(allowed_.begin(), allowed_.end(), [colour](uint32_t e) { return (e & 0xFFFFFF) == colour; });
    if (!seen) allowed_.push_back(colour | uint32_t(i) << 24);
  }
  if (allowed_.empty()) allowed_.push_back(0);  // nothing allowed: index 0, as the plain scan gives
}

uint8_t NearestColour::scan(const Entry* list, uint32_t count, uint8_t red, uint8_t green, uint8_t blue) {
  // Each entry's key is its distance above its index: the smallest key is
  // the nearest entry, and of equally near ones the lowest index. The
  // distance is the sum of the bytes |entry - colour| (one saturated
  // subtraction each way, or-ed) of red, green and blue.
  const __m128i colour = _mm_set1_epi32(int(uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16));
  const __m128i low_bytes = _mm_set1_epi32(0x00FF00FF);
  const __m128i low_half = _mm_set1_epi32(0xFFFF);
  __m128i best = _mm_set1_epi32(INT32_MAX);
  for (uint32_t k = 0; k < count; k += 4) {
    const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(list + k));
    const __m128i diff = _mm_or_si128(_mm_subs_epu8(e, colour), _mm_subs_epu8(colour, e));
    // 16-bit halves: (red + green, blue); the index byte is left out.
    const __m128i pairs =
        _mm_add_epi16(_mm_and_si128(diff, low_bytes), _mm_and_si128(_mm_srli_epi16(diff, 8), low_half));
    const __m128i distance = _mm_and_si128(_mm_add_epi32(pairs, _mm_srli_epi32(pairs, 16)), low_half);
    const __m128i key = _mm_or_si128(_mm_slli_epi32(distance, 8), _mm_srli_epi32(e, 24));
    const __m128i nearer = _mm_cmplt_epi32(key, best);
    best = _mm_or_si128(_mm_and_si128(nearer, key), _mm_andnot_si128(nearer, best));
  }
  uint32_t keys[4];
  std::memcpy(keys, &best, sizeof keys);
  return uint8_t(std::min(std::min(keys[0], keys[1]), std::min(keys[2], keys[3])));
}

uint32_t NearestColour::add_list(const std::vector<Entry>& list) {
  const uint32_t slot = uint32_t(pool_.size()) << kCountBits | uint32_t(list.size());
  pool_.insert(pool_.end(), list.begin(), list.end());
  while (pool_.size() % 4 != 0) pool_.push_back(list.back());
  return slot;
}

uint32_t NearestColour::coarse_list(uint32_t coarse_cell) {
  uint32_t& slot = coarse_[coarse_cell];
  if (slot != 0) return slot;
  std::vector<uint32_t> kept;
  keep_candidates(allowed_.data(), allowed_.size(),
                  cell_box(coarse_cell >> 6, (coarse_cell >> 3) & 7, coarse_cell & 7, 32), kept);
  slot = add_list(kept);
  return slot;
}

uint32_t NearestColour::medium_list(uint32_t medium_cell) {
  uint32_t& slot = medium_[medium_cell];
  if (slot != 0) return slot;
  const uint32_t r = medium_cell >> 8, g = (medium_cell >> 4) & 15, b = medium_cell & 15;
  const uint32_t parent = coarse_list((r >> 1) << 6 | (g >> 1) << 3 | (b >> 1));
  const uint32_t parent_count = parent & kCountMask;
  if (parent_count == 1) return slot = parent;
  keep_candidates(&pool_[parent >> kCountBits], parent_count, cell_box(r, g, b, 16), scratch_);
  if (pool_.size() + scratch_.size() > pool_limit_) return slot = parent;
  return slot = add_list(scratch_);
}

uint32_t NearestColour::fill(uint32_t cell) {
  const uint32_t r = cell >> 10, g = (cell >> 5) & 31, b = cell & 31;
  const uint32_t parent = medium_list((r >> 1) << 8 | (g >> 1) << 4 | (b >> 1));
  const uint32_t parent_count = parent & kCountMask;
  uint32_t slot;
  if (parent_count == 1) {
    slot = (pool_[parent >> kCountBits] >> 24) << kCountBits | 1;
  } else {
    keep_candidates(&pool_[parent >> kCountBits], parent_count, cell_box(r, g, b, 8), scratch_);
    if (scratch_.size() == 1) {
      slot = (scratch_[0] >> 24) << kCountBits | 1;
    } else if (pool_.size() + scratch_.size() > pool_limit_) {
      slot = parent;
    } else {
      slot = add_list(scratch_);
    }
  }
  cells_[cell] = slot;
  return slot;
}

}  // namespace kit

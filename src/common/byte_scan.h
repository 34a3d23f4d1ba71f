// Searches through bytes eight at a time, for the run codings: where a run
// of one value ends, where a value next occurs, where the next run of three
// equal bytes or two zeros begins. Each returns n when there is no such place
// before n, and never reads at or past s[n].
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kit {

namespace byte_scan_detail {

inline constexpr bool kWords = std::endian::native == std::endian::little;
inline constexpr uint64_t kOnes = 0x0101010101010101ull;
inline constexpr uint64_t kHighs = 0x8080808080808080ull;

inline uint64_t load(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// The offset of the first zero byte of w, or 8. Only the lowest flag of the
// classic test is exact, and only the lowest is used.
inline size_t first_zero_byte(uint64_t w) {
  const uint64_t flags = (w - kOnes) & ~w & kHighs;
  return flags ? size_t(std::countr_zero(flags)) / 8 : 8;
}

inline size_t first_nonzero_byte(uint64_t w) { return w ? size_t(std::countr_zero(w)) / 8 : 8; }

}  // namespace byte_scan_detail

// The first p >= i with s[p] != v.
inline size_t run_end(const uint8_t* s, size_t i, size_t n, uint8_t v) {
  using namespace byte_scan_detail;
  if constexpr (kWords) {
    const uint64_t pattern = kOnes * v;
    for (; i + 8 <= n; i += 8) {
      const size_t k = first_nonzero_byte(load(s + i) ^ pattern);
      if (k < 8) return i + k;
    }
  }
  while (i < n && s[i] == v) ++i;
  return i;
}

// The first p >= i with s[p] == v.
inline size_t find_byte(const uint8_t* s, size_t i, size_t n, uint8_t v) {
  using namespace byte_scan_detail;
  if constexpr (kWords) {
    const uint64_t pattern = kOnes * v;
    for (; i + 8 <= n; i += 8) {
      const size_t k = first_zero_byte(load(s + i) ^ pattern);
      if (k < 8) return i + k;
    }
  }
  while (i < n && s[i] != v) ++i;
  return i;
}

// The first p >= i with s[p] == s[p + 1] == s[p + 2] (p + 2 < n).
inline size_t find_triple(const uint8_t* s, size_t i, size_t n) {
  using namespace byte_scan_detail;
  if constexpr (kWords) {
    for (; i + 10 <= n; i += 8) {
      const uint64_t a = load(s + i);
      const size_t k = first_zero_byte((a ^ load(s + i + 1)) | (a ^ load(s + i + 2)));
      if (k < 8) return i + k;
    }
  }
  for (; i + 2 < n; ++i) {
    if (s[i] == s[i + 1] && s[i] == s[i + 2]) return i;
  }
  return n;
}

// The first p >= i with s[p] == s[p + 1] (p + 1 < n).
inline size_t find_pair(const uint8_t* s, size_t i, size_t n) {
  using namespace byte_scan_detail;
  if constexpr (kWords) {
    for (; i + 9 <= n; i += 8) {
      const size_t k = first_zero_byte(load(s + i) ^ load(s + i + 1));
      if (k < 8) return i + k;
    }
  }
  for (; i + 1 < n; ++i) {
    if (s[i] == s[i + 1]) return i;
  }
  return n;
}

// Whether any of the eight bytes of w is 192 or more (its two top bits set).
inline bool any_byte_from_192(uint64_t w) { return (w & (w << 1) & byte_scan_detail::kHighs) != 0; }

// The first p >= i with s[p] == s[p + 1] == 0 (p + 1 < n).
inline size_t find_zero_pair(const uint8_t* s, size_t i, size_t n) {
  using namespace byte_scan_detail;
  if constexpr (kWords) {
    for (; i + 9 <= n; i += 8) {
      const size_t k = first_zero_byte(load(s + i) | load(s + i + 1));
      if (k < 8) return i + k;
    }
  }
  for (; i + 1 < n; ++i) {
    if (s[i] == 0 && s[i + 1] == 0) return i;
  }
  return n;
}

}  // namespace kit

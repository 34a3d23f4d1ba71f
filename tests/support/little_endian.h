// The little-endian fields of a file's bytes, as the tests read and write
// them: written out here rather than taken from the kit's own helpers, so
// that a test of a writer does not check the writer's fields with the code
// that wrote them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace kit::testing {

inline uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b.at(at) | b.at(at + 1) << 8); }

inline uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(u16(b, at)) | uint32_t(u16(b, at + 2)) << 16;
}

// Overwrites the low 16 bits of `v` at `at`.
inline void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b.at(at) = uint8_t(v);
  b.at(at + 1) = uint8_t(v >> 8);
}

inline void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put16(b, at, v);
  put16(b, at + 2, v >> 16);
}

// The bytes of each value as a 16-bit word, one after the other.
inline std::vector<uint8_t> words(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(unsigned(v) >> 8));
  }
  return out;
}

// The four bytes of a 32-bit field.
inline std::vector<uint8_t> le32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

}  // namespace kit::testing

// Strict decoders of the two column codings, for checking what the encoders
// write. They refuse anything the encoders must never produce: a code that
// runs past the end, a run code 0xFF, a skip code 0x00 or 0x80.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "image/picture.h"

namespace kit::testing {

inline std::optional<std::vector<uint8_t>> decode_run_codes(const uint8_t* code, size_t n) {
  std::vector<uint8_t> out;
  size_t p = 0;
  while (p < n) {
    uint8_t c = code[p++];
    if (c == 0xFF) return std::nullopt;
    if (c < 0x80) {
      if (n - p < c) return std::nullopt;
      out.insert(out.end(), code + p, code + p + c);
      p += c;
    } else {
      if (p == n) return std::nullopt;
      out.insert(out.end(), size_t(c - 0x80), code[p++]);
    }
  }
  return out;
}

inline std::optional<std::vector<uint8_t>> decode_skip_codes(const uint8_t* code, size_t n) {
  std::vector<uint8_t> out;
  size_t p = 0;
  while (p < n) {
    uint8_t c = code[p++];
    if (c == 0x00 || c == 0x80) return std::nullopt;
    if (c < 0x80) {
      if (n - p < c) return std::nullopt;
      out.insert(out.end(), code + p, code + p + c);
      p += c;
    } else {
      out.insert(out.end(), size_t(c - 0x80), uint8_t(0));
    }
  }
  return out;
}

// Column x of a picture, read the slow and obvious way.
inline std::vector<uint8_t> column_of(const Picture& picture, size_t x) {
  std::vector<uint8_t> column(picture.height);
  for (size_t y = 0; y < picture.height; ++y) column[y] = picture.at(x, y);
  return column;
}

// n bytes that mix noise, stretches of zeros and runs of one value, so that
// every kind of code turns up.
inline std::vector<uint8_t> mixed_bytes(size_t n, std::mt19937& rng) {
  std::vector<uint8_t> bytes(n);
  size_t i = 0;
  while (i < n) {
    size_t length = 1 + rng() % 300;
    int kind = int(rng() % 3);
    uint8_t v = uint8_t(rng());
    for (size_t k = 0; k < length && i < n; ++k, ++i) bytes[i] = kind == 0 ? uint8_t(rng()) : kind == 1 ? 0 : v;
  }
  return bytes;
}

// A picture whose columns are mixed_bytes.
inline Picture mixed_picture(uint16_t width, uint16_t height, uint32_t seed) {
  Picture picture;
  picture.resize(width, height);
  std::mt19937 rng(seed);
  for (size_t x = 0; x < width; ++x) {
    auto column = mixed_bytes(height, rng);
    for (size_t y = 0; y < height; ++y) picture.pixels[y * width + x] = column[y];
  }
  return picture;
}

}  // namespace kit::testing

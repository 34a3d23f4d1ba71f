// Input files for the benchmarks, written once into a scratch directory.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kit::bench {

inline std::filesystem::path scratch_dir() {
  auto dir = std::filesystem::temp_directory_path() / "texkit-bench";
  std::filesystem::create_directories(dir);
  return dir;
}

// The file and information headers of a BMP of `bits` per pixel, rows of
// `stride` bytes, followed for 8 bits by a palette of distinct colours.
inline std::vector<uint8_t> bmp_head(uint32_t width, uint32_t height, uint32_t bits, uint32_t stride) {
  const uint32_t offset = 14 + 40 + (bits == 8 ? 1024 : 0);
  std::vector<uint8_t> head(offset, 0);
  auto put16 = [&](size_t at, uint32_t v) {
    head[at] = uint8_t(v);
    head[at + 1] = uint8_t(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  head[0] = 'B';
  head[1] = 'M';
  put32(2, uint32_t(offset + uint64_t(stride) * height));
  put32(10, offset);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  put16(26, 1);
  put16(28, bits);
  if (bits == 8) {
    for (int i = 0; i < 256; ++i) {
      head[54 + 4 * i] = uint8_t(i);
      head[55 + 4 * i] = uint8_t(255 - i);
      head[56 + 4 * i] = uint8_t(i * 7);
    }
  }
  return head;
}

// A 256-colour BMP whose pixels mix noise with runs of zeros and of one
// colour, so that every coding has work to do.
inline void write_test_bmp(const std::filesystem::path& path, uint32_t width, uint32_t height, uint32_t seed = 42) {
  uint32_t stride = (width + 3) & ~3u;
  const std::vector<uint8_t> head = bmp_head(width, height, 8, stride);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
  std::mt19937 rng(seed);
  std::vector<uint8_t> row(stride, 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t band = (x / 64 + y / 64) % 3;
      row[x] = band == 0 ? 0 : band == 1 ? uint8_t(rng()) : uint8_t(40 + y % 7);
    }
    out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(stride));
  }
}

// What a picture of the programs' table holds: noise (every pixel a random
// colour, which no coding shortens) or one flat colour (which every coding
// shortens most).
enum class Fill { noisy, flat };

// A 256-colour BMP of that content; the flat colour is 7, not 0, so that DELT
// and the skip coding have a picture to keep.
inline void write_filled_bmp(const std::filesystem::path& path, uint32_t width, uint32_t height, Fill fill,
                             uint32_t seed = 42) {
  const uint32_t stride = (width + 3) & ~3u;
  const std::vector<uint8_t> head = bmp_head(width, height, 8, stride);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
  std::mt19937_64 rng(seed);
  std::vector<uint8_t> row(stride, 0);
  for (uint32_t y = 0; y < height; ++y) {
    if (fill == Fill::flat) {
      std::fill(row.begin(), row.begin() + width, uint8_t(7));
    } else {
      for (uint32_t x = 0; x < width; x += 8) {
        const uint64_t r = rng();
        for (uint32_t k = 0; k < 8 && x + k < width; ++k) row[x + k] = uint8_t(r >> (8 * k));
      }
    }
    out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(stride));
  }
}

// What a true-colour picture of the table holds: noise (every pixel a random
// colour) or a painting (smooth blends of colour across the picture, with a
// little grain, so that neighbours are mostly near but seldom equal).
enum class TrueFill { noise, painting };

// A 24-bit BMP of that content.
inline void write_true_colour_bmp(const std::filesystem::path& path, uint32_t width, uint32_t height, TrueFill fill,
                                  uint32_t seed = 42) {
  const uint32_t stride = (width * 3 + 3) & ~3u;
  const std::vector<uint8_t> head = bmp_head(width, height, 24, stride);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
  std::mt19937_64 rng(seed);
  std::vector<uint8_t> row(stride, 0);
  for (uint32_t y = 0; y < height; ++y) {
    if (fill == TrueFill::noise) {
      for (uint32_t i = 0; i < width * 3; i += 8) {
        const uint64_t r = rng();
        for (uint32_t k = 0; k < 8 && i + k < width * 3; ++k) row[i + k] = uint8_t(r >> (8 * k));
      }
    } else {
      const double v = double(y) / height;
      for (uint32_t x = 0; x < width; ++x) {
        const double u = double(x) / width;
        const uint64_t grain = rng();
        auto wave = [&](double a, double b, double c, int k) {
          const double w =
              127.5 + 110 * std::sin(a * u * 6.283 + b * v * 6.283 + c) + double(int(grain >> (8 * k) & 7) - 3);
          return uint8_t(std::clamp(w, 0.0, 255.0));
        };
        row[3 * x] = wave(1.3, 0.7, 0.2, 0);      // blue
        row[3 * x + 1] = wave(0.4, 1.9, 1.1, 1);  // green
        row[3 * x + 2] = wave(2.2, 1.1, 2.5, 2);  // red
      }
    }
    out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(stride));
  }
}

// A sprite makefile of 8 WAX records, 32 sequences of 8 frames and one frame
// for each of `cells` cells; cell c is the picture <cell_prefix>C<c>, every
// other one stored plain.
inline std::string sprite_makefile(int cells, const std::string& cell_prefix) {
  std::ostringstream mk;
  mk << "WAX SPRITE\r\nWAXES 8\r\n";
  for (int w = 0; w < 8; ++w) {
    mk << w << ": SEQ8=";
    for (int j = 0; j < 8; ++j) mk << (j ? "," : "") << (w * 4 + j) % 32;
    mk << "\r\n";
  }
  mk << "SEQS 32\r\n";
  for (int s = 0; s < 32; ++s) {
    mk << s << ": FRAMES=";
    for (int f = 0; f < 8; ++f) mk << (f ? "," : "") << (s * 8 + f) % cells;
    mk << "\r\n";
  }
  mk << "FRAMES " << cells << "\r\n";
  for (int f = 0; f < cells; ++f) mk << f << ": CELL=" << f << "\r\n";
  mk << "CELLS " << cells << "\r\n";
  for (int c = 0; c < cells; ++c) mk << c << ": BMP=" << cell_prefix << "C" << c << (c % 2 ? " C=0" : "") << "\r\n";
  return mk.str();
}

}  // namespace kit::bench

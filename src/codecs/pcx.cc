#include "codecs/pcx.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "common/byte_scan.h"
#include "common/bytes.h"

#if defined(__GNUC__) && defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#endif

namespace kit {

namespace {

constexpr uint64_t kHeaderSize = 128;
constexpr uint64_t kPaletteSize = 769;  // marker byte and 256 x red, green, blue
constexpr uint8_t kPaletteMarker = 12;  // 8-bit components (10: 6-bit ones)

// One byte unlike its neighbour: as itself, or as a run of one when it would
// read as a count byte. Written without a branch, since in a noisy picture
// that test is a coin toss; the second byte always fits, as the output never
// passes twice the input.
uint8_t* put_single(uint8_t v, uint8_t* out) {
  const bool high = v >= 192;
  out[0] = high ? uint8_t(193) : v;
  out[1] = v;
  return out + 1 + size_t(high);
}

// Eight bytes none of which equals its next, as single bytes: one at a time.
struct ScalarSingles {
  static uint8_t* put8(const uint8_t* source, uint64_t word, uint8_t* out) {
    if (!any_byte_from_192(word)) {
      std::memcpy(out, &word, 8);
      return out + 8;
    }
    for (size_t k = 0; k < 8; ++k) out = put_single(source[k], out);
    return out;
  }
};

// The line coder; Singles writes eight single bytes.
template <class Singles>
inline size_t encode_line(const uint8_t* source, size_t count, uint8_t* destination) {
  uint8_t* out = destination;
  size_t i = 0;
  while (i < count) {
    // Bytes unlike their next one, up to the next pair of equal bytes; eight
    // at a time.
    const size_t pair = find_pair(source, i, count);
    for (; i + 8 <= pair; i += 8) {
      uint64_t word;
      std::memcpy(&word, source + i, 8);
      out = Singles::put8(source + i, word, out);
    }
    for (; i < pair; ++i) out = put_single(source[i], out);
    if (i == count) break;
    // A run of two or more.
    const uint8_t v = source[i];
    const size_t end = run_end(source, i + 2, count, v);
    size_t n = end - i;
    for (; n >= 63; n -= 63) {
      out[0] = 255;
      out[1] = v;
      out += 2;
    }
    if (n != 0) {
      out[0] = uint8_t(192 + n);
      out[1] = v;
      out += 2;
    }
    i = end;
  }
  return size_t(out - destination);
}

#if defined(__GNUC__) && defined(__x86_64__) && defined(__SSE2__)
#define KIT_PCX_SSSE3 1

// In a noisy picture a quarter of all bytes are 192 or more, so nearly every
// group of eight has one that needs a count byte of its own. With SSSE3 the
// eight bytes are spread out by one shuffle: entry m of the table takes the
// bytes in order, each byte k whose bit is set in m preceded by the count
// byte 193 (lane 8).
struct Spread {
  alignas(16) uint8_t lanes[256][16];
  uint8_t length[256];  // 8 + the bits set in m (no popcount instruction on every x86-64)
};

constexpr Spread make_spread() {
  Spread t{};
  for (unsigned m = 0; m < 256; ++m) {
    unsigned at = 0;
    for (unsigned k = 0; k < 8; ++k) {
      if (m >> k & 1) t.lanes[m][at++] = 8;
      t.lanes[m][at++] = uint8_t(k);
    }
    t.length[m] = uint8_t(at);
    while (at < 16) t.lanes[m][at++] = 0x80;  // zero, past the coded bytes
  }
  return t;
}

constexpr Spread kSpread = make_spread();

struct Ssse3Singles {
  __attribute__((target("ssse3"))) static uint8_t* put8(const uint8_t*, uint64_t word, uint8_t* out) {
    // Bit 7 of each byte that is 192 or more, gathered into eight bits.
    const uint64_t high = word & (word << 1) & 0x8080808080808080ull;
    const unsigned m = unsigned(_mm_movemask_epi8(_mm_cvtsi64_si128(int64_t(high))));
    const __m128i bytes = _mm_set_epi64x(193, int64_t(word));
    const __m128i spread = _mm_shuffle_epi8(bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(kSpread.lanes[m])));
    // Sixteen bytes are stored, of which length[m] are kept: a line's
    // output never passes twice its length, so the store stays in the
    // destination.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), spread);
    return out + kSpread.length[m];
  }
};

// Flattened, so that the shuffle is inlined into the loop.
__attribute__((target("ssse3"), flatten)) size_t encode_line_ssse3(const uint8_t* source, size_t count,
                                                                   uint8_t* destination) {
  return encode_line<Ssse3Singles>(source, count, destination);
}
#endif

}  // namespace

bool has_pcx_signature(File& f) {
  const uint64_t at = f.tell();
  uint8_t head[2] = {};
  f.seek(0);
  const bool pcx = f.read(head, sizeof head) == sizeof head && head[0] == 10 && head[1] == 5;
  f.seek(at);
  return pcx;
}

bool looks_like_pcx(File& f) {
  const uint64_t at = f.tell();
  uint8_t head[3] = {};
  f.seek(0);
  const bool pcx = f.read(head, sizeof head) == sizeof head && head[0] == 10 &&
                   (head[1] == 0 || (head[1] >= 2 && head[1] <= 5)) && head[2] == 1;
  f.seek(at);
  return pcx;
}

// ---------------------------------------------------------------- reading

bool read_pcx(RunContext& rt, File& f, Picture& picture) {
  picture.entry_alpha = Picture::all_solid();
  if (!has_pcx_signature(f)) {
    report_file_error(rt, "Only PCX version 5 is supported", f);
    return false;
  }
  uint8_t header[kHeaderSize] = {};
  f.seek(0);
  if (f.read(header, sizeof header) < sizeof header) return report_read_fault(f);
  if (header[3] != 8 || header[65] != 1) {
    report_file_error(rt, "Not a 256 color PCX", f);
    return false;
  }

  uint64_t size = f.size();
  if (size < kHeaderSize + kPaletteSize) {
    report_file_error(rt, "Cannot locate palette", f);
    return false;
  }
  uint64_t data_end = size - kPaletteSize;
  uint8_t palette[kPaletteSize];
  f.seek(data_end);
  if (f.read(palette, sizeof palette) != sizeof palette) return report_read_fault(f);
  if (palette[0] != 12 && palette[0] != 10) {
    report_file_error(rt, "Cannot locate palette", f);
    return false;
  }
  // Marker 10: 6-bit components.
  int scale = palette[0] == 10 ? 4 : 1;
  for (size_t i = 0; i < 256; ++i) {
    const uint8_t* e = palette + 1 + 3 * i;
    picture.palette[i] = Rgb{uint8_t(e[0] * scale), uint8_t(e[1] * scale), uint8_t(e[2] * scale)};
  }

  // 16-bit arithmetic, as the writer's: an empty picture is written with
  // Xmax (or Ymax) 65535, which comes back as 0.
  const uint16_t width = uint16_t(get16(header + 8) - get16(header + 4) + 1);
  const uint16_t height = uint16_t(get16(header + 10) - get16(header + 6) + 1);
  uint32_t bytes_per_line = get16(header + 66);
  if (bytes_per_line < width) {
    report_file_error(rt, "Bad PCX bytes per line", f);
    return false;
  }
  if (!check_picture_memory(rt, uint32_t(width), uint32_t(height), f)) return false;
  // Every line takes at least one byte for each 63 bytes it decodes to.
  uint64_t least = uint64_t(height) * ((bytes_per_line + 62) / 63);
  if (least > data_end - kHeaderSize) return report_read_fault(f);

  if (!make_picture_room(rt, picture, uint16_t(width), uint16_t(height), f, PixelFill::by_reader)) return false;
  std::vector<uint8_t> line(bytes_per_line);
  ByteSource data(f, kHeaderSize, data_end);
  // The first line in the file is the top of the picture.
  for (uint32_t row = uint32_t(height); row-- > 0;) {
    uint32_t counter = 0;
    while (counter < bytes_per_line) {
      uint8_t b;
      if (!data.next(b)) return report_read_fault(f);
      uint32_t count = 1;
      if (b >= 192) {
        count = b & 63;
        if (!data.next(b)) return report_read_fault(f);
      }
      // A run that carries past the end of the line stops there.
      std::memset(line.data() + counter, b, std::min(count, bytes_per_line - counter));
      counter += count;
    }
    if (width) std::memcpy(picture.row(row), line.data(), size_t(width));
    if (counter != bytes_per_line) rt.console.line("Warning, bad data in file " + f.name());
  }
  if (io_failed(f)) {
    report_file_error(rt, "Read fault", f);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- writing

size_t encode_pcx_line(const uint8_t* source, size_t count, uint8_t* destination) {
#if defined(KIT_PCX_SSSE3)
  if (__builtin_cpu_supports("ssse3")) return encode_line_ssse3(source, count, destination);
#endif
  return encode_line<ScalarSingles>(source, count, destination);
}

bool write_pcx(RunContext& rt, File& f, const Picture& picture) {
  const uint32_t width = picture.width;
  const uint32_t height = picture.height;

  std::array<uint8_t, kHeaderSize> head{};
  uint8_t* h = head.data();
  h[0] = 10;  // signature
  h[1] = 5;   // version
  h[2] = 1;   // run-length coding
  h[3] = 8;   // bits per pixel
  // Xmin and Ymin stay 0. An empty picture gives 65535, which the 16-bit
  // reading Xmax - Xmin + 1 turns back into 0.
  put16(h + 8, uint16_t(width - 1));
  put16(h + 10, uint16_t(height - 1));
  put16(h + 12, 320);
  put16(h + 14, 200);
  h[64] = 19;
  h[65] = 1;             // one colour plane
  put16(h + 66, width);  // bytes per line: odd widths are not rounded up
  put16(h + 68, 1);      // palette type
  put16(h + 70, 300);
  put16(h + 72, 300);
  write_block(f, head.data(), head.size());

  if (width != 0 && height != 0) {
    std::vector<uint8_t> padded;
    const uint8_t* pixels = pixels_to_write(picture, padded);
    // A coded line takes at most twice the width; lines are gathered until
    // the batch passes kBatchBytes, so there is always room for one more.
    const size_t line_max = 2 * size_t(width);
    std::vector<uint8_t> batch(kBatchBytes + line_max);
    size_t used = 0;
    for (size_t r = height; r-- > 0;) {  // the top line first
      used += encode_pcx_line(pixels + r * width, width, batch.data() + used);
      if (used >= kBatchBytes) {
        write_block(f, batch.data(), used);
        used = 0;
      }
    }
    if (used != 0) write_block(f, batch.data(), used);
  }

  std::array<uint8_t, 1 + 768> tail{};
  tail[0] = kPaletteMarker;
  for (size_t i = 0; i < 256; ++i) {
    tail[1 + 3 * i] = picture.palette[i].red;
    tail[2 + 3 * i] = picture.palette[i].green;
    tail[3 + 3 * i] = picture.palette[i].blue;
  }
  write_block(f, tail.data(), tail.size());
  return check_written(rt, f);
}

}  // namespace kit

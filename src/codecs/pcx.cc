#include "codecs/pcx.h"

#include "common/bytes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/png.h"
#include "common/byte_scan.h"

#if defined(__GNUC__) && defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#endif

namespace kit {

namespace {

// Rows are handed to write_block in batches of about this many bytes, always
// whole rows (or whole encoded lines), so that a large picture costs a few
// thousand transfers rather than one per row.
constexpr size_t kBatchBytes = 256 * 1024;

constexpr size_t kBmpHeaderBytes = 14 + 40 + 256 * 4;  // 1078, where the rows start
constexpr size_t kPcxHeaderBytes = 128;
constexpr uint8_t kPcxPaletteMarker = 12;

// The pixels to write from. The writers expect width x height bytes; should a
// caller hand over a shorter block, the missing pixels are written as colour 0
// instead of being read from beyond its end.
const uint8_t* pixels_of(const Picture& picture, std::vector<uint8_t>& padded) {
  size_t need = size_t(picture.width) * picture.height;
  if (picture.pixels.size() >= need) return picture.pixels.data();
  padded = picture.pixels;
  padded.resize(need, 0);
  return padded.data();
}

[[nodiscard]] bool finish(RunContext& rt, File& f) {
  if (io_failed(rt) != 0) {
    report_file_error(rt, "Write fault", f);
    return false;
  }
  return true;
}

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

}  // namespace

size_t bmp_row_stride(uint32_t width) {
  size_t stride = size_t(width / 4) * 4;
  if (width % 4 != 0) stride += 4;
  return stride;
}

namespace {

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

size_t encode_pcx_line(const uint8_t* source, size_t count, uint8_t* destination) {
#if defined(KIT_PCX_SSSE3)
  if (__builtin_cpu_supports("ssse3")) return encode_line_ssse3(source, count, destination);
#endif
  return encode_line<ScalarSingles>(source, count, destination);
}

bool write_bmp(RunContext& rt, File& f, const Picture& picture) {
  const uint32_t width = picture.width;
  const uint32_t height = picture.height;
  const size_t stride = bmp_row_stride(width);

  std::array<uint8_t, kBmpHeaderBytes> head{};
  uint8_t* h = head.data();
  h[0] = 'B';
  h[1] = 'M';
  // At most 1078 + 65535 x 65536, which still fits the 32-bit field.
  put32(h + 2, uint32_t(kBmpHeaderBytes + uint64_t(height) * stride));
  put32(h + 10, uint32_t(kBmpHeaderBytes));
  put32(h + 14, 40);
  put32(h + 18, width);
  put32(h + 22, height);  // positive: the rows are stored bottom-up
  put16(h + 26, 1);
  put16(h + 28, 8);
  // Compression and image size stay 0.
  put32(h + 38, 100);
  put32(h + 42, 100);
  put32(h + 46, 256);
  put32(h + 50, 256);
  for (size_t i = 0; i < 256; ++i) {
    uint8_t* entry = h + 54 + 4 * i;
    entry[0] = picture.palette[i].blue;
    entry[1] = picture.palette[i].green;
    entry[2] = picture.palette[i].red;
  }
  write_block(f, head.data(), head.size());

  if (stride != 0 && height != 0) {
    std::vector<uint8_t> padded;
    const uint8_t* pixels = pixels_of(picture, padded);
    const size_t rows_per_batch = std::max<size_t>(1, kBatchBytes / stride);
    // Rows whose width is a multiple of 4 are written straight from the
    // picture; others are copied into a batch of stride-long rows whose
    // fill bytes stay 0.
    std::vector<uint8_t> batch;
    if (stride != width) batch.assign(std::min<size_t>(rows_per_batch, height) * stride, 0);
    for (size_t r = 0; r < height; r += rows_per_batch) {
      const size_t rows = std::min<size_t>(rows_per_batch, height - r);
      const uint8_t* first = pixels + r * width;
      if (stride == width) {
        write_block(f, first, rows * stride);
      } else {
        for (size_t k = 0; k < rows; ++k) std::memcpy(batch.data() + k * stride, first + k * width, width);
        write_block(f, batch.data(), rows * stride);
      }
    }
  }
  return finish(rt, f);
}

bool write_pcx(RunContext& rt, File& f, const Picture& picture) {
  const uint32_t width = picture.width;
  const uint32_t height = picture.height;

  std::array<uint8_t, kPcxHeaderBytes> head{};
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
    const uint8_t* pixels = pixels_of(picture, padded);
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
  tail[0] = kPcxPaletteMarker;
  for (size_t i = 0; i < 256; ++i) {
    tail[1 + 3 * i] = picture.palette[i].red;
    tail[2 + 3 * i] = picture.palette[i].green;
    tail[3 + 3 * i] = picture.palette[i].blue;
  }
  write_block(f, tail.data(), tail.size());
  return finish(rt, f);
}

bool save_picture(RunContext& rt, File& f, const Picture& picture, PictureKind kind, bool saving_line) {
  // The carriage return lets the next console output overwrite the line.
  if (saving_line) rt.console.write("Saving " + f.name() + "        \r");
  switch (kind) {
    case PictureKind::pcx:
      return write_pcx(rt, f, picture);
    case PictureKind::png:
      return write_png(rt, f, picture);
    case PictureKind::bmp:
      break;
  }
  return write_bmp(rt, f, picture);
}

bool save_picture_output(RunContext& rt, File& f, const Picture& picture, PictureKind kind, bool saving_line) {
  if (save_picture(rt, f, picture, kind, saving_line)) return finish_output(f);
  delete_output(f);
  return false;
}

}  // namespace kit

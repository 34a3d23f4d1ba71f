#include "formats/delt.h"

#include "common/bytes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "common/byte_scan.h"

namespace kit {

namespace {

size_t emit_literals(const uint8_t* p, size_t k, uint8_t* out) {
  size_t len = 0;
  while (k > 0) {
    size_t piece = std::min<size_t>(k, kDeltRunMax);
    out[len++] = uint8_t(2 * piece);
    std::memcpy(out + len, p, piece);
    len += piece;
    p += piece;
    k -= piece;
  }
  return len;
}

size_t emit_fills(uint8_t v, size_t k, uint8_t* out) {
  size_t len = 0;
  while (k > 0) {
    size_t piece = std::min<size_t>(k, kDeltRunMax);
    out[len++] = uint8_t(2 * piece + 1);
    out[len++] = v;
    k -= piece;
  }
  return len;
}

}  // namespace

size_t encode_delt_runs(const uint8_t* strip, size_t n, uint8_t* out) {
  size_t len = 0;
  size_t pending = 0;  // start of the literal bytes not yet emitted
  // Each search starts where a run ends, so the first three equal bytes it
  // finds are the start of the next run of three or more.
  for (size_t i = find_triple(strip, 0, n); i < n; i = find_triple(strip, i, n)) {
    const uint8_t v = strip[i];
    const size_t j = run_end(strip, i + 3, n, v);
    len += emit_literals(strip + pending, i - pending, out + len);
    len += emit_fills(v, j - i, out + len);
    pending = i = j;
  }
  len += emit_literals(strip + pending, n - pending, out + len);
  return len;
}

DeltRow encode_delt_row(const uint8_t* row, uint16_t width, uint16_t y, uint8_t background, uint8_t* out) {
  DeltRow result;
  size_t x = 0;
  while (x < width) {
    x = run_end(row, x, width, background);
    if (x == width) break;
    size_t start = x;
    x = find_byte(row, x, width, background);
    if (result.length == 0) result.first_x = uint16_t(start);
    result.last_x = uint16_t(x - 1);
    // A strip longer than one record can say is written as several records.
    for (size_t s = start; s < x; s += kDeltStripMax) {
      size_t n = std::min(x - s, kDeltStripMax);
      uint8_t* record = out + result.length;
      size_t coded = encode_delt_runs(row + s, n, record + kDeltRecordHeaderSize);
      uint16_t size = uint16_t(2 * n + 1);
      if (coded >= n) {
        std::memcpy(record + kDeltRecordHeaderSize, row + s, n);
        coded = n;
        size = uint16_t(2 * n);
      }
      put16(record, size);
      put16(record + 2, uint16_t(s));
      put16(record + 4, y);
      result.length += kDeltRecordHeaderSize + coded;
    }
  }
  return result;
}

bool write_delt(RunContext& rt, File& f, const Picture& picture, uint8_t background) {
  const uint64_t start = f.tell();
  std::array<uint8_t, kDeltHeaderSize> head{};
  write_block(f, head.data(), head.size());

  DeltHeader h;
  bool stored = false;
  std::vector<uint8_t> work(max_delt_row_length(picture.width));
  for (uint32_t y = 0; y < picture.height; ++y) {
    // The top line of the image is the last row of the bottom-up storage.
    const uint8_t* row = picture.row(picture.height - 1 - y);
    DeltRow r = encode_delt_row(row, picture.width, uint16_t(y), background, work.data());
    if (r.length == 0) continue;
    if (!stored) {
      h.left = r.first_x;
      h.right = r.last_x;
      h.top = uint16_t(y);
      stored = true;
    } else {
      h.left = std::min(h.left, r.first_x);
      h.right = std::max(h.right, r.last_x);
    }
    h.bottom = uint16_t(y);
    write_block(f, work.data(), r.length);
  }
  const uint8_t terminator[kDeltTerminatorSize] = {0, 0};
  write_block(f, terminator, sizeof terminator);

  const uint64_t end = f.tell();
  put16(&head[0], h.left);
  put16(&head[2], h.top);
  put16(&head[4], h.right);
  put16(&head[6], h.bottom);
  f.seek(start);
  write_block(f, head.data(), head.size());
  f.seek(end);

  if (io_failed(f) != 0) {
    report_file_error(rt, "Write fault", f);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- decoding

namespace {

// Takes a picture's bytes from the file in loads of kDeltLoadSize, never
// reading past the picture's length. Once the data is used up (or the file
// ends first) every further take fails.
class DeltReader {
 public:
  DeltReader(File& f, uint64_t length) : f_(f), remaining_(length) {}

  // Copies k bytes to dst, or drops them when dst is null. False when the
  // data ended first.
  bool take(uint8_t* dst, size_t k) {
    while (k > 0) {
      if (pos_ == fill_ && !reload()) return false;
      size_t piece = std::min(k, fill_ - pos_);
      if (dst) {
        std::memcpy(dst, buf_.data() + pos_, piece);
        dst += piece;
      }
      pos_ += piece;
      taken_ += piece;
      k -= piece;
    }
    return true;
  }

  bool take8(uint8_t& v) { return take(&v, 1); }

  bool take16(uint16_t& v) {
    uint8_t b[2];
    if (!take(b, 2)) return false;
    v = get16(b);
    return true;
  }

  uint64_t taken() const { return taken_; }
  bool ran_out() const { return ran_out_; }
  bool short_load() const { return short_load_; }

 private:
  bool reload() {
    if (remaining_ == 0) {
      ran_out_ = true;
      return false;
    }
    size_t want = size_t(std::min<uint64_t>(remaining_, buf_.size()));
    size_t got = read_block(f_, buf_.data(), want);
    remaining_ -= want;
    if (got < want) {
      // The file ended before the picture did; read_block has set the fault.
      short_load_ = true;
      remaining_ = 0;
    }
    fill_ = got;
    pos_ = 0;
    if (got == 0) {
      ran_out_ = true;
      return false;
    }
    return true;
  }

  File& f_;
  uint64_t remaining_;
  uint64_t taken_ = 0;
  std::array<uint8_t, kDeltLoadSize> buf_;
  size_t fill_ = 0;
  size_t pos_ = 0;
  bool ran_out_ = false;
  bool short_load_ = false;
};

// Takes k bytes from the reader into row[x..]; bytes past the row's width
// (or all of them when there is no row) are read and dropped.
bool take_clipped(DeltReader& in, uint8_t* row, uint32_t width, uint32_t x, uint32_t k) {
  uint32_t fit = (row && x < width) ? std::min(k, width - x) : 0;
  return in.take(fit ? row + x : nullptr, fit) && in.take(nullptr, k - fit);
}

void fill_clipped(uint8_t* row, uint32_t width, uint32_t x, uint32_t k, uint8_t v) {
  if (row && x < width) std::memset(row + x, v, std::min(k, width - x));
}

}  // namespace

bool decode_delt(RunContext& rt, File& f, Picture& picture, uint64_t length, uint8_t background) {
  DeltReader in(f, length);
  // A failure reported here supersedes the short read behind it; the fault
  // must not come back later as someone else's.
  auto fail = [&](const char* text) {
    report_file_error(rt, text, f);
    if (in.short_load()) (void)f.take_fault();
    return false;
  };

  uint8_t head[kDeltHeaderSize];
  if (!in.take(head, sizeof head)) {
    (void)io_failed(f);
    return fail("Read fault");
  }
  DeltHeader h{get16(head), get16(head + 2), get16(head + 4), get16(head + 6)};
  // 16-bit sizes: a right or bottom of 65535 gives an empty picture, into
  // which nothing is drawn.
  const uint16_t width = uint16_t(h.right + 1);
  const uint16_t height = uint16_t(h.bottom + 1);
  if (!check_picture_memory(rt, width, height, f) ||
      !make_picture_room(rt, picture, width, height, f, PixelFill::zero)) {
    if (in.short_load()) (void)f.take_fault();
    return false;
  }
  std::fill(picture.pixels.begin(), picture.pixels.end(), background);

  while (in.taken() < length) {
    DeltRecordHeader r;
    if (!in.take16(r.size) || r.size == 0) break;
    if (!in.take16(r.x) || !in.take16(r.y)) break;
    const uint32_t n = r.size >> 1;
    // Coordinates are unsigned, like the header's, and the strip's end is
    // formed without wrapping, so that pictures wider or taller than 32767
    // pixels read back as they were written and no strip passes the test
    // with an end beyond the right edge.
    const uint32_t x = r.x;
    const uint32_t y = r.y;
    if (x < h.left || x > h.right || y < h.top || y > h.bottom || (n > 0 && x + n - 1 > h.right)) {
      return fail("Invalid picture - out of bounds");
    }
    // Data can still lie outside the picture: runs that go past their strip,
    // and everything when a right or bottom of 65535 has wrapped the width or
    // height to 0. It is read and dropped.
    uint8_t* row = y < height ? picture.row(height - 1 - y) : nullptr;
    if ((r.size & 1) == 0) {
      if (n > width) return fail("Bad data");
      if (!take_clipped(in, row, width, x, n)) break;
      continue;
    }
    uint32_t sum = 0;
    while (sum < n) {
      uint8_t c;
      if (!in.take8(c)) break;
      const uint32_t k = c >> 1;
      if (c & 1) {
        uint8_t v;
        if (!in.take8(v)) break;
        fill_clipped(row, width, x + sum, k, v);
      } else if (!take_clipped(in, row, width, x + sum, k)) {
        break;
      }
      // A run of length 0 does not advance, but it takes at least one byte,
      // so the picture's length bounds the loop.
      sum += k;
    }
    if (in.ran_out()) break;
    if (sum != n) report_file_error(rt, "Suspicious data, may lock up", f);
  }

  if (io_failed(f) != 0 || in.ran_out()) {
    report_file_error(rt, "Read fault", f);
    return false;
  }
  return true;
}

}  // namespace kit

#include "codecs/bmp.h"

#include "common/bytes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/png.h"
#include "common/names.h"

namespace kit {

namespace {

// Information header sizes that writers use: OS/2 1.x (12), Windows 3.x (40)
// and its extensions (52, 56), OS/2 2.x (16 to 64, often cut short), and the
// Windows 95 and 98 headers (108, 124).
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitFields = 3;

bool known_info_size(uint32_t n) { return n == 12 || (n >= 16 && n <= 64) || n == 108 || n == 124; }

// Sizes are 16-bit in memory; a larger (or negative) one is refused rather
// than cut into a different picture.
bool size_supported(RunContext& rt, const File& f, int64_t width, int64_t height, int64_t shown_height) {
  if (width >= 0 && width <= 0xFFFF && height >= 0 && height <= 0xFFFF) return true;
  report_file_error(rt, "Picture size not supported: " + std::to_string(width) + " x " + std::to_string(shown_height),
                    f);
  return false;
}

// Hands out the bytes of a file from a position up to an end in large loads
// (run-length coded BMP data; PCX data up to where the palette begins). A
// load the host cuts short sets the file's fault; the end does not.
class ByteSource {
 public:
  ByteSource(File& f, uint64_t start, uint64_t end) : f_(f), remaining_(end > start ? end - start : 0) {
    f_.seek(start);
  }

  bool next(uint8_t& b) {
    if (pos_ == len_ && !load()) return false;
    b = buf_[pos_++];
    return true;
  }

 private:
  bool load() {
    const size_t want = size_t(std::min<uint64_t>(remaining_, kLoadSize));
    if (want == 0) return false;
    if (buf_.empty()) buf_.resize(kLoadSize);
    len_ = read_block(f_, buf_.data(), want);
    remaining_ = len_ == want ? remaining_ - want : 0;
    pos_ = 0;
    return len_ > 0;
  }

  static constexpr size_t kLoadSize = 64 * 1024;
  File& f_;
  uint64_t remaining_;
  std::vector<uint8_t> buf_;
  size_t pos_ = 0;
  size_t len_ = 0;
};

// No writer stores a density near this (it is 254,000 dots per inch); a
// header that does is damaged.
constexpr uint32_t kMostDensity = 10'000'000;

// A colour mask the reader takes: a run of 1 to 8 bits.
bool usable_mask(uint32_t m) {
  if (m == 0) return false;
  const uint32_t low = m & (~m + 1);  // the lowest set bit
  const uint32_t run = m + low;       // 0 or a single bit when the set bits are one run
  return (run & (run - 1)) == 0 && std::popcount(m) <= 8;
}

// One component of a pixel through its mask, scaled to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t top = 0;  // the largest value the mask holds

  explicit Channel(uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    top = m >> shift;
  }
  uint8_t operator()(uint32_t v) const {
    if (top == 0) return 255;  // no alpha mask: opaque
    const uint32_t value = (v & mask) >> shift;
    return uint8_t((value * 255 + top / 2) / top);
  }
};

// BMP kinds beyond the uncompressed 8-bit one: 1, 2 and 4 bits, run-length
// coded 8 and 4 bits, and true colour of 16, 24 and 32 bits.
class OtherBmp {
 public:
  OtherBmp(RunContext& rt, File& f, const BmpHeader& h, Picture& picture) : rt_(rt), f_(f), h_(h), picture_(picture) {}

  bool read(TrueColour true_colour);

 private:
  bool bad_header() {
    report_file_error(rt_, "Bad BMP header", f_);
    return false;
  }
  bool bad_rle() {
    io_failed(rt_);
    report_file_error(rt_, "Bad RLE data", f_);
    return false;
  }
  bool read_rows(uint32_t width, uint32_t height, bool top_down);
  bool decode_rle(uint32_t width, uint32_t height);

  RunContext& rt_;
  File& f_;
  const BmpHeader& h_;
  Picture& picture_;
};

bool OtherBmp::read(TrueColour true_colour) {
  const uint32_t bits = h_.bit_count;
  const bool rle = h_.compression == kRle8 || h_.compression == kRle4;
  bool supported = false;
  switch (h_.compression) {
    case 0:
      supported = true;
      break;
    case kRle8:
      supported = bits == 8;
      break;
    case kRle4:
      supported = bits == 4;
      break;
    case kBitFields:
      supported = (bits == 16 || bits == 32) && usable_mask(h_.masks[0]) && usable_mask(h_.masks[1]) &&
                  usable_mask(h_.masks[2]) && (h_.masks[3] == 0 || usable_mask(h_.masks[3])) &&
                  (h_.masks[0] & h_.masks[1]) == 0 && (h_.masks[0] & h_.masks[2]) == 0 &&
                  (h_.masks[1] & h_.masks[2]) == 0 && ((h_.masks[0] | h_.masks[1] | h_.masks[2]) & h_.masks[3]) == 0;
      break;
    default:
      break;
  }
  if (!supported) {
    rt_.console.write("Compressed BMP not supported");
    return false;
  }
  const bool top_down = h_.height < 0;
  const int64_t rows = top_down ? -h_.height : h_.height;
  if (!size_supported(rt_, f_, h_.width, rows, h_.height)) return false;

  // Fields that no writer gets wrong this way: a damaged header.
  const uint64_t size = f_.size();
  const bool palette_kind = bits <= 8;
  if (h_.file_size > size || uint32_t(h_.density_x) > kMostDensity || uint32_t(h_.density_y) > kMostDensity ||
      (h_.image_size != 0 && h_.pixel_start + h_.image_size > size) || (rle && top_down)) {
    return bad_header();
  }
  if (palette_kind && h_.colours > (1u << bits) &&
      h_.table_start + uint64_t(h_.colours) * h_.entry_size > h_.pixel_start) {
    return bad_header();
  }
  if (!palette_kind && true_colour == TrueColour::refuse) {
    report_no_palette(rt_, f_);
    return false;
  }
  if (palette_kind && !read_bmp_colour_table(f_, h_, picture_.palette)) return report_read_fault(f_);

  const uint32_t width = uint32_t(h_.width);
  const uint32_t height = uint32_t(rows);
  if (!check_picture_memory(rt_, width * (palette_kind ? 1 : 4), height, f_)) return false;
  if (!rle) {
    // Rows are padded to a multiple of 4 bytes; the last one needs no padding.
    const uint64_t row_length = (uint64_t(width) * bits + 31) / 32 * 4;
    const uint64_t last = (uint64_t(width) * bits + 7) / 8;
    if (width && height && h_.pixel_start + row_length * (height - 1) + last > size) return report_read_fault(f_);
    if (!read_rows(width, height, top_down)) return false;
  } else if (!decode_rle(width, height)) {
    return false;
  }
  if (io_failed(rt_)) {
    report_file_error(rt_, "Read fault", f_);
    return false;
  }
  return true;
}

bool OtherBmp::read_rows(uint32_t width, uint32_t height, bool top_down) {
  const uint32_t bits = h_.bit_count;
  const uint64_t row_length = (uint64_t(width) * bits + 31) / 32 * 4;
  const size_t stored = size_t((uint64_t(width) * bits + 7) / 8);
  std::vector<uint8_t> in(stored);
  if (!make_picture_room(rt_, picture_, uint16_t(width), uint16_t(height), f_, bits > 8)) return false;
  // 16 bits without masks are 5 bits each of red, green, blue; 32 bits
  // without masks are blue, green, red and an unused byte.
  const bool fields = h_.compression == kBitFields;
  const Channel red(fields ? h_.masks[0] : bits == 16 ? 0x7C00u : 0xFF0000u);
  const Channel green(fields ? h_.masks[1] : bits == 16 ? 0x03E0u : 0x00FF00u);
  const Channel blue(fields ? h_.masks[2] : bits == 16 ? 0x001Fu : 0x0000FFu);
  const Channel alpha(fields ? h_.masks[3] : 0);
  for (uint32_t i = 0; i < height; ++i) {
    f_.seek(h_.pixel_start + i * row_length);
    read_block(f_, in.data(), stored);
    const uint32_t y = top_down ? height - 1 - i : i;
    if (bits < 8) {
      uint8_t* out = picture_.row(y);
      const unsigned mask = (1u << bits) - 1;
      for (uint32_t x = 0; x < width; ++x) {
        const size_t bit = size_t(x) * bits;
        out[x] = uint8_t((in[bit / 8] >> (8 - bits - bit % 8)) & mask);
      }
      continue;
    }
    uint8_t* out = picture_.rgba.data() + size_t(y) * width * 4;
    for (uint32_t x = 0; x < width; ++x, out += 4) {
      if (bits == 24) {
        const uint8_t* p = in.data() + size_t(x) * 3;
        out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = 255;
        continue;
      }
      const uint32_t v = bits == 16 ? get16(in.data() + size_t(x) * 2) : get32(in.data() + size_t(x) * 4);
      out[0] = red(v), out[1] = green(v), out[2] = blue(v), out[3] = alpha(v);
    }
  }
  return true;
}

// Run-length coded rows, bottom line first. Pixels the data skips with a
// delta code, and every pixel after data that ends early, are colour 0. Some
// writers (ImageMagick) code the fill of each row too, as in an uncompressed
// row of a multiple of 4 bytes: pixels up to there are dropped. A run, a
// literal or a delta that goes further, or above the top line, makes the file
// bad; nothing is ever written outside the picture.
bool OtherBmp::decode_rle(uint32_t width, uint32_t height) {
  if (!make_picture_room(rt_, picture_, uint16_t(width), uint16_t(height), f_)) return false;
  std::fill(picture_.pixels.begin(), picture_.pixels.end(), uint8_t(0));
  const bool four = h_.compression == kRle4;
  const uint32_t stored = four ? (width + 7) / 8 * 8 : (width + 3) / 4 * 4;
  ByteSource in(f_, h_.pixel_start, f_.size());
  uint32_t x = 0, y = 0;
  uint8_t a, b;
  // Pixel k of a run or literal that starts at column x, if inside the row.
  auto put = [&](uint32_t k, uint8_t v) {
    if (x + k < width) picture_.row(y)[x + k] = v;
  };
  while (in.next(a) && in.next(b)) {
    if (a > 0) {  // a run of `a` pixels
      if (y >= height || x + a > stored) return bad_rle();
      if (four) {
        for (uint32_t k = 0; k < a; ++k) put(k, (k & 1) ? (b & 15) : (b >> 4));
      } else if (x < width) {
        std::memset(picture_.row(y) + x, b, std::min<uint32_t>(a, width - x));
      }
      x += a;
      continue;
    }
    if (b == 0) {  // end of line; lines past the top stay there
      x = 0;
      y = std::min(y + 1, height);
    } else if (b == 1) {  // end of picture
      break;
    } else if (b == 2) {  // delta: move right and up
      uint8_t dx, dy;
      if (!in.next(dx) || !in.next(dy)) break;
      x += dx;
      y += dy;
      if (x > stored || y > height) return bad_rle();
    } else {  // `b` pixels stored as they are, padded to an even byte count
      if (y >= height || x + b > stored) return bad_rle();
      const uint32_t bytes = four ? (b + 1u) / 2 : b;
      uint8_t v = 0;
      uint32_t k = 0;
      for (uint32_t i = 0; i < bytes; ++i) {
        if (!in.next(v)) return true;  // data that ends early leaves the rest 0
        if (four) {
          put(k++, v >> 4);
          if (k < b) put(k++, v & 15);
        } else {
          put(k++, v);
        }
      }
      if (bytes & 1) (void)in.next(v);
      x += b;
    }
  }
  return true;
}

constexpr uint64_t kPcxHeaderSize = 128;
constexpr uint64_t kPcxPaletteSize = 769;  // marker byte and 256 x red, green, blue

}  // namespace

// ---------------------------------------------------------------- BMP

BmpHeaderResult read_bmp_header(File& f, BmpHeader& header) {
  header = BmpHeader{};
  f.seek(0);
  uint8_t file_header[14] = {};
  size_t got = f.read(file_header, sizeof file_header);
  if (got < 2 || file_header[0] != 'B' || file_header[1] != 'M') return BmpHeaderResult::not_bmp;
  if (got < sizeof file_header) return BmpHeaderResult::truncated;

  uint8_t info[124] = {};
  if (f.read(info, 4) < 4) return BmpHeaderResult::truncated;
  header.info_size = get32(info);
  if (!known_info_size(header.info_size)) return BmpHeaderResult::not_bmp;
  if (f.read(info + 4, header.info_size - 4) < header.info_size - 4) return BmpHeaderResult::truncated;

  uint32_t colours = 0;  // the colour-count field; 0 means a full table
  if (header.info_size == 12) {
    header.width = get16(info + 4);
    header.height = get16(info + 6);
    header.planes = get16(info + 8);
    header.bit_count = get16(info + 10);
    header.entry_size = 3;
  } else {
    // Fields past the end of a cut-short OS/2 2.x header count as 0.
    header.width = int32_t(get32(info + 4));
    header.height = int32_t(get32(info + 8));
    header.planes = get16(info + 12);
    header.bit_count = get16(info + 14);
    header.compression = get32(info + 16);
    header.image_size = get32(info + 20);
    header.density_x = int32_t(get32(info + 24));
    header.density_y = int32_t(get32(info + 28));
    colours = get32(info + 32);
    if (header.info_size >= 52) {
      for (int i = 0; i < 3; ++i) header.masks[i] = get32(info + 40 + 4 * i);
      if (header.info_size >= 56) header.masks[3] = get32(info + 52);
    } else if (header.info_size == 40 && header.compression == kBitFields) {
      // The three masks follow a 40-byte header.
      uint8_t masks[12] = {};
      if (f.read(masks, sizeof masks) == sizeof masks) {
        for (int i = 0; i < 3; ++i) header.masks[i] = get32(masks + 4 * i);
      }
    }
  }
  header.file_size = get32(file_header + 2);
  header.colours = colours;

  // No count means a full table: 2^bits entries for fewer than 8 bits, none
  // for true colour.
  uint64_t listed = colours != 0                                     ? colours
                    : header.bit_count >= 1 && header.bit_count < 8  ? uint64_t(1) << header.bit_count
                    : header.bit_count > 8 && header.bit_count <= 32 ? 0
                                                                     : 256;
  header.table_start = sizeof file_header + header.info_size;
  uint64_t entries = std::min<uint64_t>(listed, 256);
  uint64_t offset = get32(file_header + 10);
  if (offset >= header.table_start) {
    // The table cannot reach into the rows.
    entries = std::min<uint64_t>(entries, (offset - header.table_start) / header.entry_size);
    header.pixel_start = offset;
  } else {
    // An offset inside the headers was never filled in: the rows follow the table.
    header.pixel_start = header.table_start + listed * header.entry_size;
  }
  header.table_entries = uint32_t(entries);
  return BmpHeaderResult::ok;
}

bool read_bmp_colour_table(File& f, const BmpHeader& header, Palette& palette) {
  palette.fill(Rgb{});
  uint8_t table[256 * 4];
  size_t entries = std::min<size_t>(header.table_entries, 256);
  size_t step = header.entry_size == 3 ? 3 : 4;
  size_t want = entries * step;
  f.seek(header.table_start);
  if (f.read(table, want) != want) return false;
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* e = table + i * step;
    palette[i] = Rgb{e[2], e[1], e[0]};
  }
  return true;
}

bool read_bmp(RunContext& rt, File& f, Picture& picture, TrueColour true_colour) {
  BmpHeader header;
  switch (read_bmp_header(f, header)) {
    case BmpHeaderResult::not_bmp:
      report_file_error(rt, "Not a BMP", f);
      return false;
    case BmpHeaderResult::truncated:
      return report_read_fault(f);
    case BmpHeaderResult::ok:
      break;
  }
  const uint16_t bits = header.bit_count;
  const bool other_kind = bits == 1 || bits == 2 || bits == 4 || bits == 16 || bits == 24 || bits == 32 ||
                          (bits == 8 && header.compression != 0);
  if (header.planes == 1 && other_kind) return OtherBmp(rt, f, header, picture).read(true_colour);
  if (header.bit_count != 8 || header.planes != 1) {
    report_file_error(rt, "Not a 256 color BMP", f);
    return false;
  }
  if (header.compression != 0) {
    rt.console.write("Compressed BMP not supported");
    return false;
  }
  bool top_down = header.height < 0;
  int64_t rows = top_down ? -header.height : header.height;
  if (!size_supported(rt, f, header.width, rows, header.height)) return false;
  if (!read_bmp_colour_table(f, header, picture.palette)) return report_read_fault(f);

  uint32_t width = uint32_t(header.width);
  uint32_t height = uint32_t(rows);
  if (!check_picture_memory(rt, width, height, f)) return false;
  // Rows are padded to a multiple of 4 bytes; the last one needs no padding.
  uint64_t row_length = (uint64_t(width) + 3) / 4 * 4;
  if (width && height && header.pixel_start + row_length * (height - 1) + width > f.size()) {
    return report_read_fault(f);
  }

  if (!make_picture_room(rt, picture, uint16_t(width), uint16_t(height), f)) return false;
  if (!top_down && row_length == width) {
    f.seek(header.pixel_start);
    read_block(f, picture.pixels.data(), picture.pixels.size());
  } else {
    for (uint32_t i = 0; i < height; ++i) {
      f.seek(header.pixel_start + i * row_length);
      read_block(f, picture.row(top_down ? height - 1 - i : i), width);
    }
  }
  if (io_failed(rt)) {
    report_file_error(rt, "Read fault", f);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- PCX

bool read_pcx(RunContext& rt, File& f, Picture& picture) {
  uint8_t header[kPcxHeaderSize] = {};
  f.seek(0);
  size_t got = f.read(header, sizeof header);
  if (header[0] != 10 || header[1] != 5) {
    report_file_error(rt, "Only PCX version 5 is supported", f);
    return false;
  }
  if (got < sizeof header) return report_read_fault(f);
  if (header[3] != 8 || header[65] != 1) {
    report_file_error(rt, "Not a 256 color PCX", f);
    return false;
  }

  uint64_t size = f.size();
  if (size < kPcxHeaderSize + kPcxPaletteSize) {
    report_file_error(rt, "Cannot locate palette", f);
    return false;
  }
  uint64_t data_end = size - kPcxPaletteSize;
  uint8_t palette[kPcxPaletteSize];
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
  if (least > data_end - kPcxHeaderSize) return report_read_fault(f);

  if (!make_picture_room(rt, picture, uint16_t(width), uint16_t(height), f)) return false;
  std::vector<uint8_t> line(bytes_per_line);
  ByteSource data(f, kPcxHeaderSize, data_end);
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
  if (io_failed(rt)) {
    report_file_error(rt, "Read fault", f);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- either

void report_no_palette(RunContext& rt, const File& f) {
  report_file_error(rt, "Picture has no palette; give a palette file to convert it to", f);
}

bool read_picture(RunContext& rt, File& f, Picture& picture, bool pcx, TrueColour true_colour) {
  // The signature decides before the name does: a PNG saved under another
  // extension is still read as PNG.
  if (has_png_signature(f)) return read_png(rt, f, picture, true_colour);
  if (lower_string(extension_of(f.name())) == ".png") {
    report_file_error(rt, "Not a PNG", f);
    return false;
  }
  return pcx ? read_pcx(rt, f, picture) : read_bmp(rt, f, picture, true_colour);
}

bool load_picture(RunContext& rt, File& f, Picture& picture, bool force_pcx, TrueColour true_colour) {
  return read_picture(rt, f, picture, force_pcx || lower_string(extension_of(f.name())) == ".pcx", true_colour);
}

}  // namespace kit

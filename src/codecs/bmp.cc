#include "codecs/bmp.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace kit {

namespace {

// ---------------------------------------------------------------- headers

constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitFields = 3;

// Information header sizes that writers use: OS/2 1.x (12), Windows 3.x (40)
// and its extensions (52, 56), OS/2 2.x (16 to 64, often cut short), and the
// Windows 95 and 98 headers (108, 124).
bool known_info_size(uint32_t n) { return n == 12 || (n >= 16 && n <= 64) || n == 108 || n == 124; }

// What the plane count and the bits per pixel say the picture holds.
enum class BmpColours {
  indexed,      // one plane of 1, 2, 4 or 8 bits: colour indexes and a colour table
  true_colour,  // one plane of 16, 24 or 32 bits: colours, no table
  unsupported,  // anything else
};

// The BMP headers, taken where the file says: the information header's own
// size decides where the colour table starts and how wide its entries are,
// the colour-count field how many entries it has, the pixel-offset field
// where the rows start.
struct BmpHeader {
  uint32_t info_size = 0;  // 12 (OS/2 1.x), 16..64 (Windows 3.x, OS/2 2.x), 108, 124
  int64_t width = 0;       // as stored (OS/2 1.x: unsigned 16-bit)
  int64_t height = 0;      // as stored; negative means rows are stored top line first
  uint16_t planes = 0;
  uint16_t bit_count = 0;
  uint32_t compression = 0;
  uint32_t file_size = 0;   // the file header's size field
  uint32_t image_size = 0;  // the size field of the pixel data (0: not given)
  int32_t density_x = 0;    // pixels per metre
  int32_t density_y = 0;
  uint32_t colours = 0;        // the colour-count field as stored
  uint32_t masks[4] = {};      // red, green, blue, alpha, when the header holds them
  uint64_t table_start = 0;    // file position of the colour table
  uint32_t entry_size = 4;     // 3 with an OS/2 1.x header
  uint32_t table_entries = 0;  // entries to take, at most 256
  uint64_t pixel_start = 0;    // file position of the first stored row

  BmpColours kind() const {
    if (planes != 1) return BmpColours::unsupported;
    switch (bit_count) {
      case 1:
      case 2:
      case 4:
      case 8:
        return BmpColours::indexed;
      case 16:
      case 24:
      case 32:
        return BmpColours::true_colour;
      default:
        return BmpColours::unsupported;
    }
  }
};

enum class BmpHeaderResult {
  ok,
  not_bmp,    // no "BM", or an information header size no writer uses
  truncated,  // the file ends inside the headers
};

// Reads both headers from the start of the file. Reports nothing.
BmpHeaderResult read_bmp_header(File& f, BmpHeader& header) {
  header = BmpHeader{};
  if (!has_bmp_signature(f)) return BmpHeaderResult::not_bmp;
  f.seek(0);
  uint8_t file_header[14] = {};
  if (f.read(file_header, sizeof file_header) < sizeof file_header) return BmpHeaderResult::truncated;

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

// Fills `palette` from the colour table; entries the table does not have are
// black. With `alpha`, the opacity of each entry: most writers leave the
// fourth byte of every entry 0 (or put anything there), so it is taken as
// alpha only when some entry of the table has it 255, as a writer that marks
// its solid colours does; otherwise (and for 3-byte entries and entries the
// table does not have) every entry is solid. False when the file ends inside
// the table. Reports nothing.
bool read_colour_table(File& f, const BmpHeader& header, Palette& palette, std::array<uint8_t, 256>* alpha = nullptr) {
  palette.fill(Rgb{});
  if (alpha != nullptr) *alpha = Picture::all_solid();
  uint8_t table[256 * 4];
  size_t entries = std::min<size_t>(header.table_entries, 256);
  size_t step = header.entry_size == 3 ? 3 : 4;
  size_t want = entries * step;
  f.seek(header.table_start);
  if (f.read(table, want) != want) return false;
  bool alpha_used = false;
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* e = table + i * step;
    palette[i] = Rgb{e[2], e[1], e[0]};
    alpha_used |= step == 4 && e[3] == 255;
  }
  if (alpha != nullptr && alpha_used) {
    for (size_t i = 0; i < entries; ++i) (*alpha)[i] = table[i * 4 + 3];
  }
  return true;
}

// Sizes are 16-bit in memory; a larger (or negative) one is refused rather
// than cut into a different picture.
bool size_supported(RunContext& rt, const File& f, int64_t width, int64_t height, int64_t shown_height) {
  if (width >= 0 && width <= 0xFFFF && height >= 0 && height <= 0xFFFF) return true;
  report_file_error(rt, "Picture size not supported: " + std::to_string(width) + " x " + std::to_string(shown_height),
                    f);
  return false;
}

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
    (void)io_failed(f_);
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
  const bool palette_kind = h_.kind() == BmpColours::indexed;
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
  if (palette_kind && !read_colour_table(f_, h_, picture_.palette, &picture_.entry_alpha)) {
    return report_read_fault(f_);
  }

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
  if (io_failed(f_)) {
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
  if (!make_picture_room(rt_, picture_, uint16_t(width), uint16_t(height), f_, PixelFill::by_reader, bits > 8))
    return false;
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
  if (!make_picture_room(rt_, picture_, uint16_t(width), uint16_t(height), f_, PixelFill::zero)) return false;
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

constexpr size_t kWrittenHeaderBytes = 14 + 40 + 256 * 4;  // 1078, where the rows start

}  // namespace

bool has_bmp_signature(File& f) {
  const uint64_t at = f.tell();
  uint8_t head[2] = {};
  f.seek(0);
  const bool bmp = f.read(head, sizeof head) == sizeof head && head[0] == 'B' && head[1] == 'M';
  f.seek(at);
  return bmp;
}

// ---------------------------------------------------------------- reading

bool read_bmp(RunContext& rt, File& f, Picture& picture, TrueColour true_colour) {
  picture.entry_alpha = Picture::all_solid();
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
  if (header.kind() == BmpColours::unsupported) {
    report_file_error(rt, "Not a 256 color BMP", f);
    return false;
  }
  // Every kind but the classic one, uncompressed 8 bits, is read by OtherBmp
  // with its closer checks of the headers.
  if (header.bit_count != 8 || header.compression != 0) return OtherBmp(rt, f, header, picture).read(true_colour);

  bool top_down = header.height < 0;
  int64_t rows = top_down ? -header.height : header.height;
  if (!size_supported(rt, f, header.width, rows, header.height)) return false;
  if (!read_colour_table(f, header, picture.palette, &picture.entry_alpha)) return report_read_fault(f);

  uint32_t width = uint32_t(header.width);
  uint32_t height = uint32_t(rows);
  if (!check_picture_memory(rt, width, height, f)) return false;
  // Rows are padded to a multiple of 4 bytes; the last one needs no padding.
  uint64_t row_length = (uint64_t(width) + 3) / 4 * 4;
  if (width && height && header.pixel_start + row_length * (height - 1) + width > f.size()) {
    return report_read_fault(f);
  }

  if (!make_picture_room(rt, picture, uint16_t(width), uint16_t(height), f, PixelFill::by_reader)) return false;
  if (!top_down && row_length == width) {
    f.seek(header.pixel_start);
    read_block(f, picture.pixels.data(), picture.pixels.size());
  } else {
    for (uint32_t i = 0; i < height; ++i) {
      f.seek(header.pixel_start + i * row_length);
      read_block(f, picture.row(top_down ? height - 1 - i : i), width);
    }
  }
  if (io_failed(f)) {
    report_file_error(rt, "Read fault", f);
    return false;
  }
  return true;
}

bool read_bmp_palette(RunContext& rt, File& f, Palette& palette) {
  BmpHeader header;
  switch (read_bmp_header(f, header)) {
    case BmpHeaderResult::not_bmp:
      rt.console.line(f.name() + " is not a BMP file");
      return false;
    case BmpHeaderResult::truncated:
      report_file_error(rt, "Read fault", f);
      return false;
    case BmpHeaderResult::ok:
      break;
  }
  // A true-colour picture has no colour table to take.
  if (header.kind() != BmpColours::indexed) {
    rt.console.line(f.name() + " is not a 256 color BMP file");
    return false;
  }
  // Compressed pictures are not refused: only their colour table is taken.
  if (!read_colour_table(f, header, palette)) {
    report_file_error(rt, "Read fault", f);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- writing

size_t bmp_row_stride(uint32_t width) {
  size_t stride = size_t(width / 4) * 4;
  if (width % 4 != 0) stride += 4;
  return stride;
}

bool write_bmp(RunContext& rt, File& f, const Picture& picture) {
  const uint32_t width = picture.width;
  const uint32_t height = picture.height;
  const size_t stride = bmp_row_stride(width);

  std::array<uint8_t, kWrittenHeaderBytes> head{};
  uint8_t* h = head.data();
  h[0] = 'B';
  h[1] = 'M';
  // At most 1078 + 65535 x 65536, which still fits the 32-bit field.
  put32(h + 2, uint32_t(kWrittenHeaderBytes + uint64_t(height) * stride));
  put32(h + 10, uint32_t(kWrittenHeaderBytes));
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
    const uint8_t* pixels = pixels_to_write(picture, padded);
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
  return check_written(rt, f);
}

}  // namespace kit

#include "codecs/png.h"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/codec.h"

namespace kit {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Ancillary chunks (text, ICC profiles, EXIF) are held by libspng while it
// reads; they may take at most this much, each and together.
constexpr size_t kChunkLimit = size_t(4) << 20;
constexpr size_t kChunkCacheLimit = size_t(8) << 20;

// Deflate turns at most 1032 bytes of output out of one byte of input (a
// length and a distance of one bit each for a match of 258 bytes). A file
// whose rows need more than that, with room for the smallest pictures, claims
// a picture it cannot hold, and is refused before any room is made for it.
constexpr uint64_t kMostInflated = 1032;
constexpr uint64_t kInflateSlack = 64 * 1024;

struct ContextFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

// libspng reads and writes through the kit's File, so that the file layer
// (names, buffering, faults) applies to PNG as to every other file.
struct Stream {
  File& f;
  bool short_read = false;
};

int read_stream(spng_ctx*, void* user, void* dest, size_t length) {
  auto* s = static_cast<Stream*>(user);
  if (s->f.read(dest, length) == length) return 0;
  s->short_read = true;
  return SPNG_IO_EOF;
}

int write_stream(spng_ctx*, void* user, void* src, size_t length) {
  write_block(static_cast<Stream*>(user)->f, src, length);
  return 0;
}

// One message for each failure of libspng: a file that ends early is a read
// fault, as for every other picture kind; anything else is named by libspng.
bool png_error(RunContext& rt, File& f, int error, const Stream& stream) {
  if (stream.short_read || error == SPNG_IO_EOF || error == SPNG_IO_ERROR || error == SPNG_EOF) {
    return report_read_fault(f);
  }
  (void)io_failed(f);
  if (error == SPNG_ESIGNATURE) {
    report_file_error(rt, "Not a PNG", f);
  } else if (error == SPNG_EUSER_WIDTH || error == SPNG_EUSER_HEIGHT) {
    report_file_error(rt, "Picture size not supported", f);
  } else {
    report_file_error(rt, std::string("Bad PNG: ") + spng_strerror(error), f);
  }
  return false;
}

// What a walk over a PNG's chunks found.
enum class ChunkWalk { ok, cut_short, bad_trns };

uint32_t big_endian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Walks the chunks of a PNG from the signature on, by their lengths: up to the
// first IDAT, or with `to_end` up to and including IEND. libspng passes over
// an ancillary chunk whose checksum is wrong as if it were not there; a tRNS
// chunk says which colours are see-through, so its damage is found here and
// refuses the picture. A chunk the file does not hold whole is cut_short
// (with `to_end` also a file that ends before IEND); other damage is left to
// libspng. Leaves the position anywhere.
ChunkWalk walk_png_chunks(File& f, bool to_end) {
  const uint64_t size = f.size();
  uint64_t pos = sizeof kSignature;
  while (pos + 8 <= size) {
    uint8_t head[8];
    f.seek(pos);
    if (f.read(head, sizeof head) != sizeof head) return ChunkWalk::cut_short;
    const uint64_t length = big_endian32(head);
    const uint64_t end = pos + 12 + length;         // length, type, data, checksum
    if (length > 0x7FFFFFFF) return ChunkWalk::ok;  // libspng refuses it
    const bool idat = std::memcmp(head + 4, "IDAT", 4) == 0;
    if (idat && !to_end) return ChunkWalk::ok;
    if (end > size) return ChunkWalk::cut_short;
    if (std::memcmp(head + 4, "tRNS", 4) == 0 && length <= 256) {
      uint8_t chunk[4 + 256 + 4];
      if (f.read(chunk + 4, size_t(length) + 4) != length + 4) return ChunkWalk::cut_short;
      std::memcpy(chunk, head + 4, 4);
      const uLong sum = crc32(crc32(0, nullptr, 0), chunk, uInt(4 + length));
      if (sum != big_endian32(chunk + 4 + length)) return ChunkWalk::bad_trns;
    }
    if (std::memcmp(head + 4, "IEND", 4) == 0) return ChunkWalk::ok;
    pos = end;
  }
  return to_end ? ChunkWalk::cut_short : ChunkWalk::ok;
}

enum class PngKind { indexed, grey, true_colour };

// The PNG opened as far as its header, with the kit's limits set.
struct PngHead {
  Context ctx;
  spng_ihdr ihdr{};
  PngKind kind = PngKind::true_colour;
};

// `whole`: the file must hold every chunk up to IEND (the pixels are not
// decoded, which would find a file cut short).
[[nodiscard]] bool open_png(RunContext& rt, File& f, Stream& stream, PngHead& head, bool whole = false) {
  switch (walk_png_chunks(f, whole)) {
    case ChunkWalk::cut_short:
      return report_read_fault(f);
    case ChunkWalk::bad_trns:
      report_file_error(rt, "Bad PNG: damaged tRNS chunk", f);
      return false;
    case ChunkWalk::ok:
      break;
  }
  head.ctx.reset(spng_ctx_new(0));
  if (!head.ctx) throw std::bad_alloc();
  spng_ctx* ctx = head.ctx.get();
  // Neither side may pass the picture-memory budget; the area is checked
  // below, before anything is made room for.
  const uint32_t side = uint32_t(std::min<uint64_t>(rt.picture_memory, 0x7FFFFFFF));
  spng_set_image_limits(ctx, std::max<uint32_t>(side, 1), std::max<uint32_t>(side, 1));
  spng_set_chunk_limits(ctx, kChunkLimit, kChunkCacheLimit);
  f.seek(0);
  spng_set_png_stream(ctx, read_stream, &stream);
  if (int error = spng_get_ihdr(ctx, &head.ihdr)) return png_error(rt, f, error, stream);
  const spng_ihdr& h = head.ihdr;
  if (h.width > 0xFFFF || h.height > 0xFFFF) {
    (void)io_failed(f);
    report_file_error(rt, "Picture size not supported: " + std::to_string(h.width) + " x " + std::to_string(h.height),
                      f);
    return false;
  }
  if (h.color_type == SPNG_COLOR_TYPE_INDEXED) {
    head.kind = PngKind::indexed;
  } else if (h.color_type == SPNG_COLOR_TYPE_GRAYSCALE && h.bit_depth <= 8) {
    head.kind = PngKind::grey;
  } else {
    head.kind = PngKind::true_colour;
  }
  return true;
}

// The grey levels of fewer than 8 bits are scaled to 8 bits, the level being
// the index into the ramp.
unsigned grey_scale(const PngHead& head) {
  const unsigned depth = head.ihdr.bit_depth;
  return head.kind == PngKind::grey && depth < 8 ? 255 / ((1u << depth) - 1) : 1;
}

// The palette of an indexed or greyscale PNG. With `alpha`, the opacity of
// each entry from the tRNS chunk: the alpha of each palette entry it lists,
// or the grey level it names see-through.
[[nodiscard]] bool png_palette(RunContext& rt, File& f, Stream& stream, const PngHead& head, Palette& palette,
                               std::array<uint8_t, 256>* alpha = nullptr) {
  palette.fill(Rgb{});
  if (alpha != nullptr) *alpha = Picture::all_solid();
  if (head.kind == PngKind::grey) {
    for (size_t i = 0; i < 256; ++i) palette[i] = Rgb{uint8_t(i), uint8_t(i), uint8_t(i)};
  } else {
    spng_plte plte{};
    if (int error = spng_get_plte(head.ctx.get(), &plte)) return png_error(rt, f, error, stream);
    for (uint32_t i = 0; i < std::min<uint32_t>(plte.n_entries, 256); ++i) {
      palette[i] = Rgb{plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue};
    }
  }
  if (alpha == nullptr) return true;
  spng_trns trns{};
  const int error = spng_get_trns(head.ctx.get(), &trns);
  if (error == SPNG_ECHUNKAVAIL) return true;
  if (error) return png_error(rt, f, error, stream);
  if (head.kind == PngKind::grey) {
    const uint32_t level = uint32_t(trns.gray) * grey_scale(head);
    if (level < 256) (*alpha)[level] = 0;
  } else {
    for (uint32_t i = 0; i < std::min<uint32_t>(trns.n_type3_entries, 256); ++i) (*alpha)[i] = trns.type3_alpha[i];
  }
  return true;
}

// Rows come top line first; the picture keeps the bottom line first. Each
// row is decoded straight into its place (rows of `row_bytes`), so the
// picture is written once and never turned over afterwards.
int decode_bottom_up(spng_ctx* ctx, uint8_t* data, size_t row_bytes, size_t rows, int fmt, int flags) {
  int error = spng_decode_image(ctx, nullptr, 0, fmt, flags | SPNG_DECODE_PROGRESSIVE);
  spng_row_info info{};
  while (!error && !(error = spng_get_row_info(ctx, &info))) {
    if (info.row_num >= rows) return SPNG_EINTERNAL;
    error = spng_decode_row(ctx, data + (rows - 1 - info.row_num) * row_bytes, row_bytes);
  }
  return error == SPNG_EOI ? 0 : error;
}

// Whether the PNG's pixels are 8-bit red, green and blue, row after row, with
// no colour marked transparent: every pixel is solid.
bool plain_rgb(const PngHead& head) {
  const spng_ihdr& h = head.ihdr;
  // An interlaced picture's rows come in passes, each a part of the row.
  if (h.color_type != SPNG_COLOR_TYPE_TRUECOLOR || h.bit_depth != 8 || h.interlace_method != 0) return false;
  spng_trns trns{};
  return spng_get_trns(head.ctx.get(), &trns) == SPNG_ECHUNKAVAIL;
}

// The rows of a plain RGB PNG, bottom line first, four bytes a pixel with
// alpha 255. libspng hands the rows over as stored (three bytes a pixel,
// which it only copies), and they are widened here, where its own widening
// to RGBA takes about thirty instructions a pixel.
int decode_rgb_bottom_up(spng_ctx* ctx, uint8_t* data, size_t width, size_t rows) {
  std::vector<uint8_t> row(width * 3 + 1);
  int error = spng_decode_image(ctx, nullptr, 0, SPNG_FMT_RGB8, SPNG_DECODE_PROGRESSIVE);
  spng_row_info info{};
  while (!error && !(error = spng_get_row_info(ctx, &info))) {
    if (info.row_num >= rows) return SPNG_EINTERNAL;
    error = spng_decode_row(ctx, row.data(), width * 3);  // SPNG_EOI with the last row
    if (error && error != SPNG_EOI) break;
    uint8_t* out = data + (rows - 1 - info.row_num) * width * 4;
    const uint8_t* in = row.data();
    for (size_t x = 0; x < width; ++x, in += 3, out += 4) {
      // One 4-byte load (the row has a byte to spare past its end) and store.
      uint32_t pixel;
      std::memcpy(&pixel, in, 4);
      pixel |= std::endian::native == std::endian::little ? 0xFF000000u : 0x000000FFu;
      std::memcpy(out, &pixel, 4);
    }
  }
  return error == SPNG_EOI ? 0 : error;
}

// The zlib strategy for a picture's rows. Plain deflate (at `level`) finds
// the repeated patterns of textures; Z_RLE looks for runs of one colour only.
// On noise, where deflate finds nothing to repeat, Z_RLE writes a file of the
// same size three times as fast, and on large areas of one colour a file a
// third the size of level 3's (which there is far larger than other tools'
// PNGs). A band of rows from the middle of the picture, about kStrategySample
// bytes, is compressed both ways: Z_RLE is taken unless plain deflate makes
// the band kStrategyGain smaller.
constexpr size_t kStrategySample = 64 * 1024;
constexpr double kStrategyGain = 0.02;

size_t deflated_size(const uint8_t* data, size_t n, int level, int strategy, std::vector<uint8_t>& out) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy) != Z_OK) throw std::bad_alloc();
  out.resize(deflateBound(&z, uLong(n)));
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = uInt(n);
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  const int status = deflate(&z, Z_FINISH);
  const size_t size = z.total_out;
  deflateEnd(&z);
  return status == Z_STREAM_END ? size : n;
}

int png_strategy(const Picture& picture, int level) {
  const size_t width = picture.width;
  const size_t rows = std::min<size_t>(picture.height, std::max<size_t>(1, kStrategySample / width));
  const size_t first = (picture.height - rows) / 2;
  if (picture.pixels.size() < (first + rows) * width) return Z_FILTERED;
  const uint8_t* band = picture.pixels.data() + first * width;
  std::vector<uint8_t> scratch;
  const size_t runs = deflated_size(band, rows * width, level, Z_RLE, scratch);
  const size_t plain = deflated_size(band, rows * width, level, Z_FILTERED, scratch);
  return double(plain) < double(runs) * (1 - kStrategyGain) ? Z_FILTERED : Z_RLE;
}

}  // namespace

bool has_png_signature(File& f) {
  const uint64_t at = f.tell();
  uint8_t head[sizeof kSignature] = {};
  f.seek(0);
  const bool png = f.read(head, sizeof head) == sizeof head && std::memcmp(head, kSignature, sizeof head) == 0;
  f.seek(at);
  return png;
}

bool read_png(RunContext& rt, File& f, Picture& picture, TrueColour true_colour) {
  picture.entry_alpha = Picture::all_solid();
  Stream stream{f};
  PngHead head;
  if (!open_png(rt, f, stream, head)) return false;
  const spng_ihdr& h = head.ihdr;
  const bool rgba = head.kind == PngKind::true_colour;
  if (rgba && true_colour == TrueColour::refuse) {
    (void)io_failed(f);
    report_no_palette(rt, f);
    return false;
  }
  std::array<uint8_t, 256> alpha = Picture::all_solid();
  if (!rgba && !png_palette(rt, f, stream, head, picture.palette, &alpha)) return false;

  spng_ctx* ctx = head.ctx.get();
  // Palette and greyscale rows are taken as stored and unpacked here, so
  // that no significant-bits or gamma chunk changes an index.
  const int fmt = rgba ? SPNG_FMT_RGBA8 : SPNG_FMT_PNG;
  size_t decoded_size = 0;
  if (int error = spng_decoded_image_size(ctx, fmt, &decoded_size)) return png_error(rt, f, error, stream);
  if (!check_picture_memory(rt, h.width * (rgba ? 4 : 1), h.height, f)) {
    (void)io_failed(f);
    return false;
  }
  // The filtered rows the compressed data must hold, at their smallest.
  size_t raw_size = 0;
  if (int error = spng_decoded_image_size(ctx, SPNG_FMT_PNG, &raw_size)) return png_error(rt, f, error, stream);
  if (raw_size + h.height > f.size() * kMostInflated + kInflateSlack) return report_read_fault(f);

  const size_t width = h.width;
  const size_t height = h.height;
  int error = 0;
  if (!make_picture_room(rt, picture, uint16_t(width), uint16_t(height), f, PixelFill::by_reader, rgba)) {
    (void)io_failed(f);
    return false;
  }
  if (rgba && plain_rgb(head)) {
    error = decode_rgb_bottom_up(ctx, picture.rgba.data(), width, height);
  } else if (rgba) {
    error = decode_bottom_up(ctx, picture.rgba.data(), width * 4, height, fmt, SPNG_DECODE_TRNS);
  } else if (h.bit_depth < 8) {
    std::vector<uint8_t> packed(decoded_size, 0);
    error = spng_decode_image(ctx, packed.data(), packed.size(), fmt, 0);
    if (!error) {
      const unsigned depth = h.bit_depth;
      const size_t row_bytes = decoded_size / std::max<size_t>(height, 1);
      const unsigned mask = (1u << depth) - 1;
      const unsigned scale = grey_scale(head);
      for (size_t y = 0; y < height; ++y) {
        const uint8_t* in = packed.data() + y * row_bytes;
        uint8_t* out = picture.row(height - 1 - y);
        for (size_t x = 0; x < width; ++x) {
          const size_t bit = x * depth;
          out[x] = uint8_t(((in[bit / 8] >> (8 - depth - bit % 8)) & mask) * scale);
        }
      }
    }
  } else {
    error = decode_bottom_up(ctx, picture.pixels.data(), width, height, fmt, 0);
  }
  // The chunks after the pixels, up to IEND, are read too: a damaged end of
  // the data (its checksum) is found there.
  if (!error) error = spng_decode_chunks(ctx);
  if (error) return png_error(rt, f, error, stream);
  // libspng takes a file that ends inside the checksum of IEND as whole (its
  // end of file reads as "pass over this chunk"): the short read decides.
  if (stream.short_read) return report_read_fault(f);
  if (io_failed(f)) {
    report_file_error(rt, "Read fault", f);
    return false;
  }
  picture.entry_alpha = alpha;
  return true;
}

bool read_png_palette(RunContext& rt, File& f, Palette& palette) {
  Stream stream{f};
  PngHead head;
  if (!open_png(rt, f, stream, head, true)) return false;
  if (head.kind == PngKind::true_colour) {
    // As for a BMP without a colour table.
    (void)io_failed(f);
    rt.console.line(f.name() + " is not a 256 color BMP file");
    return false;
  }
  if (!png_palette(rt, f, stream, head, palette)) return false;
  if (io_failed(f)) {
    report_file_error(rt, "Read fault", f);
    return false;
  }
  return true;
}

bool write_png(RunContext& rt, File& f, const Picture& picture, int level) {
  const uint32_t width = picture.width;
  const uint32_t height = picture.height;
  if (width == 0 || height == 0) {
    report_file_error(rt, "Empty picture", f);
    return false;
  }
  Context ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) throw std::bad_alloc();
  Stream stream{f};
  spng_set_png_stream(ctx.get(), write_stream, &stream);
  // Palette pictures gain little from filtering; unfiltered rows are written
  // fastest.
  spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE);
  spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, level);
  spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_STRATEGY, png_strategy(picture, level));

  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
  spng_plte plte{};
  plte.n_entries = 256;
  for (size_t i = 0; i < 256; ++i) {
    plte.entries[i] = spng_plte_entry{picture.palette[i].red, picture.palette[i].green, picture.palette[i].blue, 255};
  }
  int error = spng_set_ihdr(ctx.get(), &ihdr);
  if (!error) error = spng_set_plte(ctx.get(), &plte);
  if (!error)
    error = spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
  // The top line first. A picture handed over with fewer pixels than its size
  // says gets colour 0 for the rest, as in the other writers.
  std::vector<uint8_t> blank;
  for (size_t r = height; !error && r-- > 0;) {
    const size_t start = r * width;
    const uint8_t* row = picture.pixels.data() + start;
    if (picture.pixels.size() < start + width) {
      blank.assign(width, 0);
      if (picture.pixels.size() > start) std::memcpy(blank.data(), row, picture.pixels.size() - start);
      row = blank.data();
    }
    error = spng_encode_row(ctx.get(), row, width);
  }
  if (error == SPNG_EOI) error = 0;
  if (io_failed(f) != 0 || error) {
    report_file_error(rt, "Write fault", f);
    return false;
  }
  return true;
}

}  // namespace kit

#include "support/picture_files.h"

#include <gtest/gtest.h>
#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/little_endian.h"

namespace kit::testing {

Picture sample_picture(uint16_t width, uint16_t height, uint32_t seed) {
  Picture p;
  p.resize(width, height);
  uint32_t state = seed * 2654435761u + 1;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return uint8_t(state >> 24);
  };
  for (uint8_t& px : p.pixels) px = next();
  for (Rgb& c : p.palette) c = Rgb{next(), next(), next()};
  return p;
}

Bytes make_bmp(const Picture& picture, const BmpOptions& o) {
  const bool os2 = o.info_size == 12;
  const uint32_t entry = os2 ? 3 : 4;
  const uint32_t entries = o.table_entries.value_or(o.colours == 0 ? 256 : o.colours);
  const uint32_t table_start = 14 + o.info_size;
  const uint32_t pixel_start = table_start + entries * entry + o.gap;
  const uint32_t row_length = (picture.width + 3u) / 4 * 4;

  Bytes out(pixel_start + size_t(row_length) * picture.height, 0);
  out[0] = 'B';
  out[1] = 'M';
  put32(out, 2, uint32_t(out.size()));
  put32(out, 10, o.pixel_offset_field.value_or(pixel_start));
  put32(out, 14, o.info_size);
  int32_t width = o.width_field.value_or(picture.width);
  int32_t height = o.height_field.value_or(o.top_down ? -int32_t(picture.height) : picture.height);
  if (os2) {
    put16(out, 18, uint32_t(width));
    put16(out, 20, uint32_t(height));
    put16(out, 22, o.planes);
    put16(out, 24, o.bit_count);
  } else if (o.info_size >= 16) {
    put32(out, 18, uint32_t(width));
    put32(out, 22, uint32_t(height));
    put16(out, 26, o.planes);
    put16(out, 28, o.bit_count);
    if (o.info_size >= 20) put32(out, 30, o.compression);
    if (o.info_size >= 24) put32(out, 34, row_length * picture.height);
    if (o.info_size >= 36) put32(out, 46, o.colours);
  }
  for (uint32_t i = 0; i < entries; ++i) {
    uint8_t* e = out.data() + table_start + i * entry;
    Rgb c = i < 256 ? picture.palette[i] : Rgb{0xEE, 0xEE, 0xEE};
    e[0] = c.blue;
    e[1] = c.green;
    e[2] = c.red;
  }
  for (uint32_t y = 0; y < picture.height; ++y) {
    uint32_t source = o.top_down ? picture.height - 1 - y : y;
    std::copy_n(picture.row(source), picture.width, out.begin() + pixel_start + size_t(y) * row_length);
  }
  return out;
}

Bytes make_pcx(const Picture& picture, const PcxOptions& o) {
  const uint16_t bpl = o.bytes_per_line.value_or(uint16_t((picture.width + 1) & ~1));
  Bytes out(128, 0);
  out[0] = o.signature;
  out[1] = o.version;
  out[2] = 1;
  out[3] = o.bits_per_pixel;
  put16(out, 4, o.xmin);
  put16(out, 6, o.ymin);
  put16(out, 8, o.xmax.value_or(uint16_t(o.xmin + picture.width - 1)));
  put16(out, 10, o.ymax.value_or(uint16_t(o.ymin + picture.height - 1)));
  out[65] = o.planes;
  put16(out, 66, bpl);

  if (o.data) {
    std::copy(o.data->begin(), o.data->end(), std::back_inserter(out));
  } else {
    Bytes line(bpl, 0);
    for (uint32_t y = picture.height; y-- > 0;) {
      std::fill(line.begin(), line.end(), 0);
      std::copy_n(picture.row(y), std::min<size_t>(picture.width, bpl), line.begin());
      for (size_t x = 0; x < line.size();) {
        size_t run = 1;
        while (x + run < line.size() && run < 63 && line[x + run] == line[x]) ++run;
        if (run > 1 || line[x] >= 192) out.push_back(uint8_t(192 + run));
        out.push_back(line[x]);
        x += run;
      }
    }
  }

  out.push_back(o.palette_marker);
  int shift = o.palette_marker == 10 ? 2 : 0;
  for (const Rgb& c : picture.palette) {
    out.push_back(uint8_t(c.red >> shift));
    out.push_back(uint8_t(c.green >> shift));
    out.push_back(uint8_t(c.blue >> shift));
  }
  return out;
}

Bytes make_png(uint32_t width, uint32_t height, uint8_t colour_type, uint8_t bit_depth, const Bytes& rows,
               const std::vector<Rgb>& palette, const Bytes& alpha) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  ihdr.bit_depth = bit_depth;
  ihdr.color_type = colour_type;
  spng_set_ihdr(ctx, &ihdr);
  if (!palette.empty()) {
    spng_plte plte{};
    plte.n_entries = uint32_t(palette.size());
    for (size_t i = 0; i < palette.size(); ++i) {
      plte.entries[i] = spng_plte_entry{palette[i].red, palette[i].green, palette[i].blue, 255};
    }
    spng_set_plte(ctx, &plte);
  }
  if (!alpha.empty()) {
    spng_trns trns{};
    trns.n_type3_entries = uint32_t(std::min<size_t>(alpha.size(), 256));
    std::copy(alpha.begin(), alpha.begin() + trns.n_type3_entries, trns.type3_alpha);
    spng_set_trns(ctx, &trns);
  }
  int error = spng_encode_image(ctx, rows.data(), rows.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  size_t len = 0;
  void* png = error ? nullptr : spng_get_png_buffer(ctx, &len, &error);
  Bytes out;
  if (png) out.assign(static_cast<uint8_t*>(png), static_cast<uint8_t*>(png) + len);
  std::free(png);
  spng_ctx_free(ctx);
  return out;
}

bool PictureRun::load(const std::string& name, const Bytes& data, Picture& picture, bool force_pcx,
                      TrueColour true_colour) {
  fs.put(name, data);
  File f(rt);
  if (!f.open_read(name)) {
    ADD_FAILURE() << name << " cannot be opened";
    return false;
  }
  const bool ok = load_picture(rt, f, picture, force_pcx, true_colour);
  fault_left = io_failed(f) != 0;
  return ok;
}

bool PictureRun::save(const Picture& picture, PictureKind kind, Bytes& bytes, bool saving_line) {
  File out(rt);
  if (!out.create("OUT.PIC")) {
    ADD_FAILURE() << "OUT.PIC cannot be created";
    return false;
  }
  const bool ok = save_picture(rt, out, picture, kind, saving_line);
  // A failed write leaves no file in place.
  bytes = out.close() ? *fs.get("OUT.PIC") : Bytes{};
  return ok;
}

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

uint64_t fnv1a(const uint8_t* data, size_t n, uint64_t h) {
  for (size_t i = 0; i < n; ++i) {
    h ^= data[i];
    h *= 0x100000001B3ull;
  }
  return h;
}

}  // namespace kit::testing

#include "image/palette_file.h"

#include <array>
#include <cstdint>
#include <string>

#include "common/file_kind.h"
#include "common/names.h"

namespace kit {

namespace {

constexpr size_t kPaletteBytes = 768;

// Entries of 8-bit components, three bytes each, into the palette from `first`.
void copy_entries(const uint8_t* bytes, int first, int count, Palette& destination) {
  for (int k = 0; k < count; ++k) {
    Rgb& e = destination[size_t(first + k)];
    e.red = bytes[3 * k];
    e.green = bytes[3 * k + 1];
    e.blue = bytes[3 * k + 2];
  }
}

// Reads the 768 bytes of an open ".pal" file and closes it. A short file is a
// "Read fault", as for a ".plt" file, and leaves the destination as it was:
// failing without a word would leave the user guessing, and the extractors
// would quietly show the default colours instead.
bool read_pal_body(RunContext& rt, File& f, Palette& destination) {
  std::array<uint8_t, kPaletteBytes> buffer{};
  read_block(f, buffer.data(), buffer.size());
  f.close();
  if (io_failed(f) != 0) {
    report_file_error(rt, "Read fault", f);
    return false;
  }
  // A picture or game file named where a palette goes (a slip of the order,
  // a wildcard) would give nonsense colours without a word. Its signature
  // says so where its first two bytes are no 6-bit values (PNG, BMP, BM,
  // LFD); a palette never starts so. (A PCX starts with small values, as a
  // palette may, and is read as described.)
  const FileKind kind = file_kind_of(std::span<const uint8_t>(buffer.data(), 16), "");
  if ((kind == FileKind::picture || kind == FileKind::game_file) && buffer[0] >= 64 && buffer[1] >= 64) {
    if (rt.before_file_error) rt.before_file_error();
    rt.console.line("Error: Not a palette file: " + f.name() + " (it holds " + std::string(kind_words(kind)) +
                    "; palgrab writes a picture's palette)");
    return false;
  }
  for (uint8_t& b : buffer) b = uint8_t(b * 4);  // 6-bit steps; 64 and above wrap
  copy_entries(buffer.data(), 0, 256, destination);
  return true;
}

bool read_pal_file(RunContext& rt, std::string_view name, std::string_view default_ext, Palette& destination) {
  File f(rt);
  if (!open_palette_input(rt, f, name, default_ext)) return false;
  return read_pal_body(rt, f, destination);
}

// A ".plt" file: first index, last index, then 8-bit entries for first..last.
// Whatever fails, the destination is only written once the whole file has been
// read, so no caller is ever left with a half-loaded palette.
bool read_plt_body(RunContext& rt, File& f, Palette& destination, PltRange range) {
  auto read_fault = [&] {
    f.close();
    (void)io_failed(f);  // the fault is reported here, so it is not left pending
    report_file_error(rt, "Read fault", f);
    return false;
  };

  uint8_t header[2] = {0, 0};
  if (read_block(f, header, 2) != 2) return read_fault();  // not even a range
  int first = header[0];
  int last = header[1];
  if (first != 0 || last != 255) {
    if (range == PltRange::full_required) {
      f.close();
      report_file_error(rt, "Not full pallette", f);
      return false;
    }
    // The message is completed by whatever the program writes next.
    rt.console.write("Warning: Not a full pallette " + f.name());
  }
  // A range that runs backwards describes no colours; the file is damaged.
  if (last < first) return read_fault();

  int count = last - first + 1;
  std::array<uint8_t, kPaletteBytes> buffer{};
  read_block(f, buffer.data(), size_t(3 * count));
  f.close();
  if (io_failed(f) != 0) {
    report_file_error(rt, "Read fault", f);
    return false;
  }
  copy_entries(buffer.data(), first, count, destination);
  return true;
}

bool read_plt_file(RunContext& rt, std::string_view name, Palette& destination, PltRange range) {
  File f(rt);
  if (!open_palette_input(rt, f, name, ".plt")) return false;
  return read_plt_body(rt, f, destination, range);
}

bool is_plt_name(std::string_view name) { return lower_string(extension_of(name)) == ".plt"; }

}  // namespace

bool load_palette(RunContext& rt, std::string_view name, std::string_view default_ext, Palette& destination,
                  PltRange range) {
  default_ext = default_ext.substr(0, 4);
  std::string ext = lower_string(extension_of(name));
  bool plt = ext == ".plt" || (default_ext == ".plt" && ext != ".pal");
  if (plt) return read_plt_file(rt, name, destination, range);
  return read_pal_file(rt, name, default_ext, destination);
}

bool load_target_pal(RunContext& rt, std::string_view name, Palette& destination) {
  File f(rt);
  if (!open_input(rt, f, name, ".pal")) return false;
  // A ".plt" file read as a ".pal" one would give other colours without a
  // word, and sprdump names the ".plt" file it was given.
  if (is_plt_name(f.name())) return read_plt_body(rt, f, destination, PltRange::full_required);
  return read_pal_body(rt, f, destination);
}

void write_palette(File& f, const Palette& palette, PaletteFileKind kind) {
  std::vector<uint8_t> out;
  out.reserve(2 + kPaletteBytes + 1);
  if (kind == PaletteFileKind::plt) {
    out.push_back(0);
    out.push_back(255);
  }
  const int shift = kind == PaletteFileKind::pal ? 2 : 0;
  for (const Rgb& c : palette) {
    out.push_back(uint8_t(c.red >> shift));
    out.push_back(uint8_t(c.green >> shift));
    out.push_back(uint8_t(c.blue >> shift));
  }
  if (kind == PaletteFileKind::plt) out.push_back(0);
  write_block(f, out.data(), out.size());
}

}  // namespace kit

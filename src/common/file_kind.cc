/*
 * Classifies a file by its first bytes when they match a known signature, and by its lower-cased
 * extension otherwise. From that kind it decides whether an output may replace an existing file.
 * Only the split between pictures and everything else matters for that refusal. Looking at an
 * existing file opens it on the file system directly and closes it after reading at most 16 bytes.
 */
#include "common/file_kind.h"

#include <algorithm>
#include <array>

#include "common/names.h"

namespace kit {

namespace {

constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// False whenever head is shorter than the prefix, so short files match nothing.
bool starts_with(std::span<const uint8_t> head, std::span<const uint8_t> prefix) {
  return head.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), head.begin());
}

// Checked in the order PNG, BM, PCX, RMAP; none leaves the decision to the extension.
FileKind kind_by_contents(std::span<const uint8_t> head) {
  if (starts_with(head, kPngSignature)) return FileKind::picture;
  if (head.size() >= 2 && head[0] == 'B' && head[1] == 'M') {
    // A BM texture: "BM", a blank and 0x1E, then its header, whose
    // transparency byte is 0x36 or 0x3E. Any other "BM" file is a BMP.
    const bool texture =
        head.size() >= 13 && head[2] == 0x20 && head[3] == 0x1E && (head[12] == 0x36 || head[12] == 0x3E);
    return texture ? FileKind::game_file : FileKind::picture;
  }
  // PCX: the maker byte 10, a version of 0 to 5, run coding, 1 to 8 bits.
  if (head.size() >= 4 && head[0] == 10 && head[1] <= 5 && head[2] == 1 &&
      (head[3] == 1 || head[3] == 2 || head[3] == 4 || head[3] == 8)) {
    return FileKind::picture;
  }
  static constexpr uint8_t kRmap[] = {'R', 'M', 'A', 'P'};
  if (starts_with(head, kRmap)) return FileKind::game_file;
  return FileKind::none;
}

// Lower-casing first makes .BMP and .bmp alike; unlisted extensions are other.
FileKind kind_by_extension(std::string_view extension) {
  const std::string ext = lower_string(extension);
  for (std::string_view e : {".bmp", ".pcx", ".png", ".gif", ".jpg", ".jpeg", ".tga", ".tif", ".tiff", ".webp"}) {
    if (ext == e) return FileKind::picture;
  }
  for (std::string_view e : {".bm", ".fme", ".dlt", ".anm", ".lfd", ".flm", ".wax"}) {
    if (ext == e) return FileKind::game_file;
  }
  if (ext == ".pal" || ext == ".plt") return FileKind::palette;
  if (ext == ".txt" || ext == ".mak") return FileKind::makefile;
  return FileKind::other;
}

}  // namespace

FileKind file_kind_of(std::span<const uint8_t> head, std::string_view extension) {
  // Contents win over the extension: a .pal file that starts with BM but lacks the texture bytes
  // counts as a picture.
  const FileKind by_contents = kind_by_contents(head.first(std::min<size_t>(head.size(), 16)));
  return by_contents != FileKind::none ? by_contents : kind_by_extension(extension);
}

FileKind existing_file_kind(FileSystem& fs, std::string_view name) {
  // The head array is zero-filled, but only the bytes actually read are judged; a file that cannot
  // be opened is judged by its extension alone.
  if (!fs.exists(name) || fs.is_directory(name) || fs.is_device(name)) return FileKind::none;
  std::array<uint8_t, 16> head{};
  size_t got = 0;
  // Opened on the host directly: looking is not reading, so the file does
  // not become an input of the command.
  if (auto handle = fs.open_read(name)) {
    got = handle->read(head.data(), head.size());
    (void)handle->close();
  }
  return file_kind_of(std::span<const uint8_t>(head.data(), got), extension_of(name));
}

// none and other have no words; refusal_to_replace returns before asking for them.
std::string_view kind_words(FileKind kind) {
  switch (kind) {
    case FileKind::picture:
      return "a picture";
    case FileKind::game_file:
      return "a game file";
    case FileKind::palette:
      return "a palette";
    case FileKind::makefile:
      return "a makefile";
    case FileKind::none:
    case FileKind::other:
      break;
  }
  return "";
}

std::string refusal_to_replace(FileSystem& fs, std::string_view name, FileKind output) {
  if (output == FileKind::none || output == FileKind::other) return {};
  const FileKind existing = existing_file_kind(fs, name);
  if (existing == FileKind::none || existing == FileKind::other) return {};
  const bool output_is_picture = output == FileKind::picture;
  const bool existing_is_picture = existing == FileKind::picture;
  // Only the picture line matters: a game-file output may replace a palette, but over an existing
  // .png it gives " (it holds a picture)".
  if (output_is_picture == existing_is_picture) return {};
  return " (it holds " + std::string(kind_words(existing)) + ")";
}

}  // namespace kit

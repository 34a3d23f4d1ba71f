#include "formats/lfd.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"

namespace kit {

LfdEntry LfdEntry::make(std::string_view type, std::string_view name, uint32_t length) {
  LfdEntry e;
  std::memcpy(e.type.data(), type.data(), std::min(type.size(), e.type.size()));
  std::memcpy(e.name.data(), name.data(), std::min(name.size(), e.name.size()));
  e.length = length;
  return e;
}

std::array<uint8_t, kLfdEntrySize> encode_lfd_entry(const LfdEntry& entry) {
  std::array<uint8_t, kLfdEntrySize> b{};
  std::copy(entry.type.begin(), entry.type.end(), b.begin());
  std::copy(entry.name.begin(), entry.name.end(), b.begin() + 4);
  put32(&b[12], entry.length);
  return b;
}

LfdEntry decode_lfd_entry(const std::array<uint8_t, kLfdEntrySize>& bytes) {
  LfdEntry e;
  std::copy(bytes.begin(), bytes.begin() + 4, e.type.begin());
  std::copy(bytes.begin() + 4, bytes.begin() + 12, e.name.begin());
  for (int k = 0; k < 4; ++k) e.length |= uint32_t(bytes[12 + k]) << (8 * k);
  return e;
}

LfdEntry lfd_map_entry(uint32_t members) {
  return LfdEntry::make("RMAP", "resource", uint32_t(uint64_t(members) * kLfdEntrySize));
}

LfdWriter::LfdWriter(File& out, uint32_t members) : out_(out) {
  const auto map = encode_lfd_entry(lfd_map_entry(members));
  write_block(out_, map.data(), map.size());
  out_.seek(kLfdEntrySize * (uint64_t(members) + 1));
}

bool LfdWriter::add(std::string_view type, std::string_view name, File& source, uint64_t length) {
  const auto entry = encode_lfd_entry(LfdEntry::make(type, name, uint32_t(length)));
  write_block(out_, entry.data(), entry.size());
  const uint64_t start = source.tell();
  copy_file_data(source, out_, length);
  // A member that gave fewer bytes than its length would leave a file whose
  // lengths lie about its contents.
  if (source.tell() != start + length) return false;
  const uint64_t end = out_.tell();
  out_.seek(kLfdEntrySize * (uint64_t(added_) + 1));
  write_block(out_, entry.data(), entry.size());
  out_.seek(end);
  ++added_;
  return true;
}

bool LfdReader::read_map() {
  size_ = in_.size();
  std::array<uint8_t, kLfdEntrySize> raw;
  in_.seek(0);
  if (read_block(in_, raw.data(), raw.size()) != raw.size()) return false;
  map_ = decode_lfd_entry(raw);
  rewind();
  return true;
}

void LfdReader::rewind() {
  at_ = kLfdEntrySize + uint64_t(map_.length);
  available_ = 0;
  // An index that runs past the end of the file leaves no members.
  whole_ = at_ <= size_;
}

LfdReader::Next LfdReader::next(LfdEntry& entry) {
  if (at_ >= size_) return Next::end;
  if (size_ - at_ < kLfdEntrySize) {
    whole_ = false;
    return Next::cut;
  }
  std::array<uint8_t, kLfdEntrySize> raw;
  in_.seek(at_);
  if (read_block(in_, raw.data(), raw.size()) != raw.size()) return Next::fault;
  at_ += kLfdEntrySize;
  entry = decode_lfd_entry(raw);
  available_ = std::min<uint64_t>(entry.length, size_ - at_);
  whole_ = whole_ && available_ == entry.length;
  return Next::member;
}

bool LfdReader::copy_data(File& out) {
  in_.seek(at_);
  copy_file_data(in_, out, available_);
  const bool copied = in_.tell() == at_ + available_;
  skip_data();
  return copied;
}

void LfdReader::skip_data() {
  at_ += available_;
  available_ = 0;
}

std::string_view lfd_type_of_extension(std::string_view extension) {
  struct Row {
    std::string_view extension, type;
  };
  static constexpr Row kTable[] = {
      {".ANM", "ANIM"}, {".DLT", "DELT"}, {".FLM", "FILM"}, {".FNT", "FONT"}, {".PLT", "PLTT"}, {".GMD", "GMID"},
      {".VOC", "VOIC"}, {".MID", "GMID"}, {".DEL", "DELT"}, {".ANI", "ANIM"}, {".FON", "FONT"}, {".TXT", "TEXT"},
  };
  for (const Row& row : kTable) {
    if (row.extension == extension) return row.type;
  }
  return {};
}

std::string_view lfd_extension_of_type(const std::array<uint8_t, 4>& type) {
  struct Row {
    std::string_view type, extension;
  };
  static constexpr Row kTable[] = {
      {"ANIM", ".anm"}, {"DELT", ".dlt"}, {"FILM", ".flm"}, {"FONT", ".fon"},
      {"PLTT", ".plt"}, {"GMID", ".gmd"}, {"VOIC", ".voc"}, {"TEXT", ".txt"},
  };
  std::string_view t(reinterpret_cast<const char*>(type.data()), type.size());
  for (const Row& row : kTable) {
    if (row.type == t) return row.extension;
  }
  return {};
}

}  // namespace kit

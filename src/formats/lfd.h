// The LFD resource file: a map entry ("RMAP" "resource", its length the size
// of the index), the index of one entry per member, then the members in the
// same order, each its own entry followed by its data. Every entry is 16
// bytes: a 4-character type, an 8-byte name padded with zero bytes and the
// little-endian 32-bit length of the data that belongs to it. A member's
// position is stored nowhere: it follows from the lengths before it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/file.h"

namespace kit {

inline constexpr size_t kLfdEntrySize = 16;
// The map's 32-bit length is 16 bytes per member.
inline constexpr uint32_t kMaxLfdMembers = UINT32_MAX / kLfdEntrySize;
// A member's data has a 32-bit length.
inline constexpr uint64_t kMaxLfdMemberLength = UINT32_MAX;

struct LfdEntry {
  std::array<uint8_t, 4> type{};
  std::array<uint8_t, 8> name{};
  uint32_t length = 0;

  // Type and name from text: cut to the field, padded with zero bytes.
  static LfdEntry make(std::string_view type, std::string_view name, uint32_t length);
};

std::array<uint8_t, kLfdEntrySize> encode_lfd_entry(const LfdEntry& entry);
LfdEntry decode_lfd_entry(const std::array<uint8_t, kLfdEntrySize>& bytes);

// The map entry of a file with `members` members.
LfdEntry lfd_map_entry(uint32_t members);

// Writes an LFD file front to back into a newly created file: the map, whose
// length the number of members fixes, then each member, its entry followed by
// its data. The entry goes into the member's index slot as well, so the index
// is complete exactly when the last member is. Transfer faults are left in
// the file's own fault.
class LfdWriter {
 public:
  // Writes the map of a file of `members` members (at most kMaxLfdMembers)
  // and leaves the room of the index behind it.
  LfdWriter(File& out, uint32_t members);

  // Appends the next member: the entry of this type and name (each cut to
  // its field) and `length` (at most kMaxLfdMemberLength), then `length`
  // bytes copied from the source's position, then the entry in its index
  // slot. False, and no index slot written, when the source gave fewer
  // bytes: its own fault says why.
  [[nodiscard]] bool add(std::string_view type, std::string_view name, File& source, uint64_t length);

 private:
  File& out_;
  uint32_t added_ = 0;
};

// Walks an LFD file opened for reading: the map, then member after member by
// their lengths. No length is trusted: a member whose data runs past the end
// of the file is cut there, and an entry the file cannot hold whole ends the
// walk.
class LfdReader {
 public:
  explicit LfdReader(File& in) : in_(in) {}

  // Reads the map at the start of the file. False when the file cannot hold
  // it: the short read is left in the file's own fault.
  [[nodiscard]] bool read_map();
  const LfdEntry& map() const { return map_; }
  // The number of members the map's length counts.
  uint32_t counted_members() const { return uint32_t(map_.length / kLfdEntrySize); }

  // Goes back to the first member, behind the index.
  void rewind();
  // The bytes of the file after where the reader stands.
  uint64_t left() const { return at_ < size_ ? size_ - at_ : 0; }

  enum class Next {
    member,  // an entry was read; the file stands at its data
    end,     // the file ends here
    cut,     // the file ends inside an entry
    fault,   // a read came up short: the file's own fault says why
  };
  [[nodiscard]] Next next(LfdEntry& entry);

  // The bytes of the last member's data that the file holds: its length, or
  // fewer when the file ends first.
  uint64_t available() const { return available_; }
  // Copies those bytes to `out` and steps past them. False when the file
  // gave fewer bytes than it holds: its own fault says why.
  [[nodiscard]] bool copy_data(File& out);
  // Steps past them.
  void skip_data();

  // Whether the walk so far found the file whole: the index within the file,
  // no entry cut and every member's data all there.
  bool whole() const { return whole_; }

 private:
  File& in_;
  LfdEntry map_;
  uint64_t size_ = 0;
  uint64_t at_ = 0;  // where the next entry starts
  uint64_t available_ = 0;
  bool whole_ = true;
};

// texpack's table: the type a member file's extension stands for, compared
// exactly (makefile lines are upper case, so ".DLT" gives "DELT"); empty when
// the extension is not in the table.
std::string_view lfd_type_of_extension(std::string_view extension);

// texdump's table: the extension written for a type (".dlt" for "DELT");
// empty when the type is not in the table.
std::string_view lfd_extension_of_type(const std::array<uint8_t, 4>& type);

}  // namespace kit

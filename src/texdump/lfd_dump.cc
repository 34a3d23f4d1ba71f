// LFD resource files taken apart: every member into a file of its own in the
// output directory, and the LFD command that puts them back together.
#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/names.h"
#include "formats/lfd.h"
#include "texdump/makefile_writer.h"
#include "texdump/texdump.h"

namespace kit {

namespace {

// Member names and types are bytes from the file, and they choose the names
// of the files written. Only these characters are kept; every other byte
// (separators, ":", ".", blanks, "#", control and non-ASCII bytes) becomes
// "_", so a member file always lands inside the output directory and its
// name reads back unchanged from the generated makefile.
bool keeps(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '$' || c == '~' || c == '!';
}

std::string safe_text(std::string text) {
  for (char& c : text) {
    if (!keeps(c)) c = '_';
  }
  // A makefile token that begins with "-" is a switch.
  if (!text.empty() && text[0] == '-') text[0] = '_';
  return text;
}

// Names that DOS and Windows take for devices, whatever the extension.
bool device_name(std::string_view name) {
  const std::string n = lower_string(name);
  if (n == "con" || n == "prn" || n == "aux" || n == "nul") return true;
  return n.size() == 4 && (n.starts_with("com") || n.starts_with("lpt")) && n[3] >= '1' && n[3] <= '9';
}

// The member's file name: its name and the extension of its type, both made
// safe. An empty name becomes "_" so that the file has a name of its own.
struct MemberName {
  std::string stem;
  std::string extension;
  bool listed;  // the type is in the table and needs no tag
};

MemberName member_name(const LfdEntry& entry) {
  MemberName m;
  m.stem = safe_text(bytes_to_text(entry.name.data(), entry.name.size()));
  if (m.stem.empty()) m.stem = "_";
  if (device_name(m.stem)) m.stem += '_';
  const std::string_view listed = lfd_extension_of_type(entry.type);
  m.listed = !listed.empty();
  m.extension = m.listed ? std::string(listed) : "." + safe_text(bytes_to_text(entry.type.data(), 3));
  return m;
}

// The tag written for an unlisted type: its four bytes, each one the makefile
// line cannot carry replaced by "_" (a zero byte too), so that texpack always
// reads back a tag of four characters.
std::string member_tag(const LfdEntry& entry) {
  std::string tag(reinterpret_cast<const char*>(entry.type.data()), entry.type.size());
  return safe_text(tag);
}

// Hands out member file names so that no member overwrites another member's
// file, the input or the makefile. Names are compared as the file system does
// (case-insensitively, "/" like "\", a leading ".\" dropped). A name that is
// taken gets a number in front of its extension: the second "brief.dlt"
// becomes "brief.2.dlt", which texpack stores under the name brief again.
class MemberNames {
 public:
  void reserve(std::string_view path) { taken_.insert(key(path)); }

  std::string choose(const std::string& directory, const MemberName& m) {
    std::string name = m.stem + m.extension;
    if (taken_.insert(key(directory + name)).second) return name;
    uint64_t& next = next_[key(directory + name)];
    if (next == 0) next = 2;
    do {
      name = m.stem + "." + std::to_string(next++) + m.extension;
    } while (!taken_.insert(key(directory + name)).second);
    return name;
  }

 private:
  static std::string key(std::string_view path) {
    std::string k;
    for (char c : path) k += c == '/' ? '\\' : lower_char(c);
    while (k.size() > 2 && k[0] == '.' && k[1] == '\\') k.erase(0, 2);
    return k;
  }

  std::set<std::string> taken_;
  std::map<std::string, uint64_t> next_;  // the next number to try for a name
};

// The output directory and those of its parents that were missing, made by
// this unpack. Unless the unpack is kept, the ones it left empty go again
// when it ends, innermost first: a failed unpack leaves no empty folder
// behind. A folder that holds anything (a member written before the fault,
// a file of someone else's) stays.
class MadeDirectories {
 public:
  explicit MadeDirectories(FileSystem& fs) : fs_(fs) {}
  MadeDirectories(const MadeDirectories&) = delete;
  MadeDirectories& operator=(const MadeDirectories&) = delete;
  ~MadeDirectories() {
    if (kept_) return;
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) (void)fs_.remove_directory(*it);
  }

  void make(const std::string& directory) {
    for (size_t at = 0; at < directory.size(); ++at) {
      if (directory[at] != '\\' && directory[at] != '/') continue;
      const std::string path = directory.substr(0, at);
      if (path.empty() || path.back() == ':' || path == "." || path == "..") continue;
      if (!fs_.exists(path) && fs_.make_directory(path)) made_.push_back(path);
    }
  }
  void keep() { kept_ = true; }

 private:
  FileSystem& fs_;
  std::vector<std::string> made_;
  bool kept_ = false;
};

}  // namespace

// Member files are created under File2, the output directory (empty: the
// current directory). Missing directories are made.
bool dump_lfd(TexdumpContext& ctx) {
  RunContext& rt = ctx.rt;
  const std::string& lfd_name = ctx.record.fields[0];
  File input(rt);
  if (!open_input(rt, input, lfd_name, ".lfd")) return false;
  const std::string directory = ensure_backslash(ctx.record.fields[1]);

  auto read_fault = [&] { return report_input_fault(input, "Read fault"); };
  LfdReader lfd(input);
  if (!lfd.read_map()) return read_fault();

  // The member files' names, all settled and checked before the first file
  // is written: a member never replaces a file of the user's.
  std::vector<std::string> member_files;
  {
    MemberNames names;
    names.reserve(input.name());
    if (ctx.write_makefile) names.reserve(ctx.makefile_name);
    LfdEntry entry;
    // As many members as the map counts: bytes after them are no members.
    for (LfdReader::Next next;
         member_files.size() < lfd.counted_members() && (next = lfd.next(entry)) != LfdReader::Next::end;) {
      if (next == LfdReader::Next::fault) return read_fault();
      if (next == LfdReader::Next::cut) break;
      member_files.push_back(names.choose(directory, member_name(entry)));
      lfd.skip_data();
    }
  }
  const uint64_t beyond = member_files.size() == lfd.counted_members() ? lfd.left() : 0;
  const bool whole = lfd.whole();  // no member or header cut short
  std::vector<std::string> paths;
  for (const std::string& file : member_files) paths.push_back(directory + file);
  if (!made_up_names_are_free(ctx, paths)) return false;

  if (ctx.write_makefile) {
    // The member files are found through INDIR.
    ctx.makefile.head(directory);
    ctx.makefile.line("LFD " + file_part(lfd_name) + " " + std::to_string(lfd.counted_members()));
  }
  MadeDirectories made(rt.fs);
  if (ctx.write_outputs) made.make(directory);

  // A member cut short by the end of the file is written as far as it goes.
  lfd.rewind();
  LfdEntry entry;
  for (size_t index = 0; index < member_files.size(); ++index) {
    const LfdReader::Next next = lfd.next(entry);
    if (next == LfdReader::Next::fault) return read_fault();
    if (next != LfdReader::Next::member) break;
    const MemberName member = member_name(entry);
    const std::string& file_name = member_files[index];
    ctx.output_name = directory + file_name;

    if (ctx.write_outputs) {
      File out(rt);
      if (!create_output(rt, out, ctx.output_name, "", FileKind::game_file)) return false;
      rt.console.write("Writing " + ctx.output_name);
      const bool copied = lfd.copy_data(out);
      rt.console.line();
      if (!copied || io_failed(input) != 0) {
        // The member could not be read whole although the file holds it:
        // its file goes.
        (void)read_fault();
        delete_output(out);
        return false;
      }
      // A write the host refused is the member file's own fault.
      if (!finish_output(out)) return false;
    } else {
      rt.console.line(ctx.output_name + " " + std::to_string(entry.length) + " bytes");
      lfd.skip_data();
    }

    if (ctx.write_makefile) ctx.makefile.line(member.listed ? file_name : file_name + " " + member_tag(entry));
  }

  if (!whole || !lfd.whole()) return read_fault();
  made.keep();
  if (beyond > 0) {
    // Said once, whatever they hold: they are not made into files.
    rt.console.line("Warning: " + std::to_string(beyond) + " bytes after the " + std::to_string(lfd.counted_members()) +
                    " members the map counts were not unpacked file: " + input.name());
  }
  return true;
}

}  // namespace kit

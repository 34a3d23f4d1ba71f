// LFD resource files: the LFD command, which packs member files into one LFD.
#include <optional>

#include "common/names.h"
#include "formats/lfd.h"
#include "texpack/makefile.h"

namespace kit {

// LFD <file> <count>, then one line per member: <member file> [tag]
//
// Member data is copied through a work buffer of fixed size, so a member of
// any size takes the same memory.
bool lfd_command(MakefileRun& run) {
  RunContext& rt = run.rt();
  MakefileReader& reader = run.reader;
  const std::string count_text = run.record().fields[2];
  // Counts are whole 32-bit numbers. A negative count, or one whose index
  // would not fit the map's 32-bit length, is refused like text.
  const std::optional<int32_t> count = read_number(count_text);
  if (!count || *count < 0 || uint32_t(*count) > kMaxLfdMembers) {
    return failed_with_syntax(reader, "Invalid number: " + count_text);
  }
  const uint32_t members = uint32_t(*count);

  if (!create_output(rt, run.output, run.record().fields[1], ".lfd")) return failed_at_line(reader);
  File& out = run.output;
  rt.console.line("Writing " + out.name());
  LfdWriter lfd(out, members);

  for (uint32_t i = 0; i < members; ++i) {
    run.read_command_line();
    const CommandRecord& r = run.record();
    const std::string& member = r.fields[0];
    std::string tag = r.fields[1];
    if (tag.size() > 4) return failed_with_syntax(reader, "Invalid LFD tag:" + tag);
    if (tag.empty()) {
      const std::string extension = extension_of(member);
      tag = lfd_type_of_extension(extension);
      if (tag.empty()) {
        return failed_with_syntax(reader, "Unrecognized extension: " + extension + " you must supply a tag");
      }
    }
    if (tag.size() != 4) return failed_with_syntax(reader, "Invalid tag:" + tag);

    File& in = run.input;
    if (!open_input(rt, in, member, "")) return failed_at_line(reader);
    const uint64_t size = in.size();
    // The length field has 32 bits; a larger member cannot be stored.
    if (size > kMaxLfdMemberLength) {
      report_file_error(rt, "Member larger than 4 GB", in);
      return failed_at_line(reader);
    }
    rt.console.write("Adding " + in.name());
    const bool added = lfd.add(tag, base_name(member), in, size);
    rt.console.line();
    if (!added) {
      (void)io_failed(in);
      report_file_error(rt, "Read fault", in);
      return failed_at_line(reader);
    }
    in.close();
  }

  if (!output_written(run)) return false;
  return true;
}

}  // namespace kit

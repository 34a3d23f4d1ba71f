// The LFD resource file builder: member files of any kind, copied unchanged
// into one LFD under their base names and types. Member data is copied
// through a work buffer of fixed size, so a member of any size takes the same
// memory.
#include "texpack/lfd_builder.h"

#include "common/names.h"
#include "formats/lfd.h"

namespace kit {

bool build_lfd(TexpackContext& ctx, Feed& feed, LfdRequest request) {
  RunContext& rt = ctx.rt;
  Output out(ctx, feed, std::move(request.output), ".lfd");
  if (!out.create()) return out.fail();
  rt.console.line("Writing " + out.name());
  LfdWriter lfd(out.file(), request.members);
  for (uint32_t i = 0; i < request.members; ++i) {
    const CommandRecord& line = feed.next_line();
    const std::string member = line.fields[0];
    std::string tag = line.fields[1];
    if (tag.size() > 4) return out.fail_syntax("Invalid LFD tag:" + tag);
    if (tag.empty()) {
      const std::string extension = extension_of(member);
      tag = lfd_type_of_extension(extension);
      if (tag.empty()) return out.fail_syntax("Unrecognized extension: " + extension + " you must supply a tag");
    }
    if (tag.size() != 4) return out.fail_syntax("Invalid tag:" + tag);

    File in(rt);
    if (!open_input(rt, in, member, "")) return out.fail();
    const uint64_t size = in.size();
    if (size > kMaxLfdMemberLength) {
      report_file_error(rt, "Member larger than 4 GB", in);
      return out.fail();
    }
    rt.console.write("Adding " + in.name());
    const bool added = lfd.add(tag, base_name(member), in, size);
    rt.console.line();
    if (!added) {
      (void)io_failed(in);
      report_file_error(rt, "Read fault", in);
      return out.fail();
    }
  }
  return out.finish();
}

}  // namespace kit

// BM textures back into pictures: a single BM into one picture and the
// SIMPLE block that rebuilds it; a multiple BM (animated or switch) into one
// numbered picture per member and the ANIMATED or SWITCH block.
#include "texdump/bm_dump.h"

#include <algorithm>
#include <cstdint>

#include "common/names.h"
#include "formats/bm.h"
#include "formats/multibm.h"
#include "texdump/makefile_writer.h"
#include "texdump/texdump.h"

namespace kit {

// Pads a single digit with a leading zero, so 7 gives "07"; from three digits on only the first
// two characters are kept, so 123 gives "12".
std::string two_digits(unsigned i) {
  std::string text = std::to_string(i);
  if (text.size() < 2) text.insert(0, 2 - text.size(), '0');
  return text.substr(0, 2);
}

// Members below 100 get two digits and the rest their full number, and the base name is cut so
// that base and number together have at most 8 characters: a seven-character base keeps six for
// member 5 ("05") and five for member 123.
std::string member_picture_name(std::string_view output_name, unsigned i, std::string_view extension) {
  const std::string number = i < 100 ? two_digits(i) : std::to_string(i);
  std::string base = base_name(output_name);
  // The inner min keeps 8 minus the number's length from wrapping below zero.
  base.resize(std::min(base.size(), 8 - std::min<size_t>(number.size(), 8)));
  return directory_of(output_name) + base + number + std::string(extension);
}

namespace {

bool dump_single_bm(TexdumpContext& ctx, File& in, const BmHeader& header) {
  RunContext& rt = ctx.rt;
  if (!read_bm_picture(rt, in, header, ctx.picture, false)) return false;
  std::string name = output_picture_name(ctx);
  // Only a made-up output name is checked with made_up_names_are_free; a typed one is used as
  // given.
  if (!ctx.output_typed && !made_up_names_are_free(ctx, {name})) return false;
  if (!view_picture(ctx, in)) return false;
  if (!save_output_picture(ctx, name)) return false;
  if (ctx.write_makefile) {
    // The compression that decided the decoding: the field's low byte.
    const uint8_t compression = uint8_t(header.compression);
    std::string switches;
    if (header.transparent()) switches += " /t";
    // A compression of 0 adds no switch, so the makefile line carries /t and a number only when
    // the BM has them.
    if (compression != 0) switches += " /" + std::to_string(compression);
    ctx.makefile.head();
    ctx.makefile.line("SIMPLE " + whole_file_part(ctx.record.fields[0]));
    ctx.makefile.line(picture_line(name, switches, ctx.palette_name));
    ctx.makefile.line("");
  }
  return true;
}

bool dump_multiple_bm(TexdumpContext& ctx, File& in, const BmHeader& header) {
  RunContext& rt = ctx.rt;
  uint8_t rate = 0;
  if (!read_frame_rate(in, rate)) return false;
  // The member count comes from the header's height2 field; a count of 0 writes just the block
  // line and no pictures.
  const uint16_t members = header.height2;
  std::vector<std::string> names;
  for (uint32_t i = 0; i < members; ++i) names.push_back(member_picture_name(ctx.output_name, i, ctx.output_extension));
  if (!made_up_names_are_free(ctx, names)) return false;
  if (ctx.write_makefile) {
    // A frame rate of 0 marks a switch, which gets no rate; an animated BM gets both its member
    // count and its rate.
    std::string line = rate == 0 ? "Switch " : "Animated ";
    line += whole_file_part(ctx.record.fields[0]);
    if (rate != 0) {
      line += " " + std::to_string(members) + " " + std::to_string(rate);
    } else if (members != 2) {
      // A switch is rebuilt with two states unless told otherwise.
      line += " " + std::to_string(members);
    }
    ctx.makefile.head();
    ctx.makefile.line(line);
  }
  for (uint32_t i = 0; i < members; ++i) {
    std::string name = names[i];
    BmHeader member;
    if (!read_member(rt, in, i, ctx.picture, member)) return false;
    if (!view_picture(ctx, in, {"texture", i, members})) return false;
    if (!save_numbered_picture(ctx, name)) return false;
    if (ctx.write_makefile) ctx.makefile.line(picture_line(name, member.transparent() ? " /t " : "", ctx.palette_name));
  }
  return true;
}

}  // namespace

bool dump_bm(TexdumpContext& ctx) {
  RunContext& rt = ctx.rt;
  File in(rt);
  if (!open_input(rt, in, ctx.record.fields[0], ".bm")) return false;
  if (!ctx.set_palette(".pal")) return false;
  uint8_t head[kBmHeaderSize];
  const size_t got = read_block(in, head, kBmHeaderSize);
  // The magic is checked before the length, so a short file with a wrong start is "Not a BM file"
  // and only a short file with the right magic is a read fault.
  if (got < kBmMagic.size() || !std::equal(kBmMagic.begin(), kBmMagic.end(), head)) {
    return report_input_fault(in, "Not a BM file");
  }
  if (got < kBmHeaderSize) return report_input_fault(in, "Read fault");
  const BmHeader header = BmHeader::parse(head + kBmMagic.size());
  // is_multiple decides between the one-picture SIMPLE path and the per-member ANIMATED or SWITCH
  // path.
  return header.is_multiple() ? dump_multiple_bm(ctx, in, header) : dump_single_bm(ctx, in, header);
}

}  // namespace kit

// BM textures (single and multiple) and FME frames back into pictures, with
// the makefile blocks from which texpack rebuilds them.
#include "texdump/bm_dump.h"

#include <algorithm>
#include <cstdint>

#include "common/names.h"
#include "formats/bm.h"
#include "formats/fme.h"
#include "formats/multibm.h"
#include "texdump/texdump.h"

namespace kit {

std::string two_digits(unsigned i) {
  std::string text = std::to_string(i);
  if (text.size() < 2) text.insert(0, 2 - text.size(), '0');
  return text.substr(0, 2);
}

std::string member_picture_name(std::string_view output_name, unsigned i, std::string_view extension) {
  const std::string number = i < 100 ? two_digits(i) : std::to_string(i);
  std::string base = base_name(output_name);
  base.resize(std::min(base.size(), 8 - std::min<size_t>(number.size(), 8)));
  return directory_of(output_name) + base + number + std::string(extension);
}

namespace {

// The first n bytes were asked for and fewer came: drains the fault and
// reports it.
void report_short_read(RunContext& rt, File& f, std::string_view text) {
  (void)io_failed(rt);
  report_file_error(rt, text, f);
}

// The name the picture file has, or would have when no files are written.
std::string picture_name(const TexdumpContext& ctx, std::string_view name, std::string_view ext) {
  return prefixed_name(ctx.rt.outdir, name, ext);
}

std::string palette_part(const TexdumpContext& ctx) { return whole_file_part(ctx.palette_name); }

bool dump_single_bm(TexdumpContext& ctx, File& in, const BmHeader& header) {
  RunContext& rt = ctx.rt;
  if (!read_bm_picture(rt, in, header, ctx.picture, false)) return false;
  std::string name = picture_name(ctx, ctx.output_name, ctx.output_extension);
  if (!ctx.output_typed && !made_up_names_are_free(ctx, {name})) return false;
  if (!view_picture(ctx, in)) return false;
  File out(rt);
  if (ctx.write_outputs) {
    if (!create_output(rt, out, ctx.output_name, ctx.output_extension)) return false;
    name = out.name();
  }
  if (ctx.write_makefile) {
    // The compression that decided the decoding: the field's low byte.
    const uint8_t compression = uint8_t(header.compression);
    std::string line = whole_file_part(name);
    if (header.transparent()) line += " /t";
    if (compression != 0) line += " /" + std::to_string(compression);
    ctx.makefile_head();
    ctx.makefile_line("SIMPLE " + whole_file_part(ctx.record.fields[0]));
    ctx.makefile_line(line + " " + palette_part(ctx));
    ctx.makefile_line("");
  }
  return !ctx.write_outputs || save_picture_output(rt, out, ctx.picture, ctx.output_format, true);
}

bool dump_multiple_bm(TexdumpContext& ctx, File& in, const BmHeader& header) {
  RunContext& rt = ctx.rt;
  uint8_t rate = 0;
  if (!read_frame_rate(in, rate)) return false;
  const uint16_t members = header.height2;
  std::vector<std::string> names;
  for (uint32_t i = 0; i < members; ++i) names.push_back(member_picture_name(ctx.output_name, i, ctx.output_extension));
  if (!made_up_names_are_free(ctx, names)) return false;
  if (ctx.write_makefile) {
    std::string line = rate == 0 ? "Switch " : "Animated ";
    line += whole_file_part(ctx.record.fields[0]);
    if (rate != 0) {
      line += " " + std::to_string(members) + " " + std::to_string(rate);
    } else if (members != 2) {
      // A switch is rebuilt with two states unless told otherwise.
      line += " " + std::to_string(members);
    }
    ctx.makefile_head();
    ctx.makefile_line(line);
  }
  for (uint32_t i = 0; i < members; ++i) {
    std::string name = names[i];
    BmHeader member;
    if (!read_member(rt, in, i, ctx.picture, member)) return false;
    if (!view_picture(ctx, in, {"texture", i, members})) return false;
    if (!save_numbered_picture(ctx, name)) return false;
    if (ctx.write_makefile) {
      ctx.makefile_line(whole_file_part(name) + (member.transparent() ? " /t " : "") + " " + palette_part(ctx));
    }
  }
  return true;
}

}  // namespace

bool dump_bm(TexdumpContext& ctx) {
  RunContext& rt = ctx.rt;
  File in(rt);
  if (!open_input(rt, in, ctx.record.fields[0], ".bm")) return false;
  ctx.set_palette(".pal");
  uint8_t head[kBmHeaderSize];
  const size_t got = read_block(in, head, kBmHeaderSize);
  if (got < kBmMagic.size() || !std::equal(kBmMagic.begin(), kBmMagic.end(), head)) {
    report_short_read(rt, in, "Not a BM file");
    return false;
  }
  if (got < kBmHeaderSize) {
    report_short_read(rt, in, "Read fault");
    return false;
  }
  const BmHeader header = BmHeader::parse(head + kBmMagic.size());
  return header.is_multiple() ? dump_multiple_bm(ctx, in, header) : dump_single_bm(ctx, in, header);
}

bool dump_fme(TexdumpContext& ctx) {
  RunContext& rt = ctx.rt;
  File in(rt);
  if (!open_input(rt, in, ctx.record.fields[0], ".fme")) return false;
  FmeOptions options;
  if (!read_fme(rt, in, ctx.picture, options)) return false;
  // Shown before the picture file is created, so that Esc leaves no empty
  // file behind.
  ctx.set_palette(".pal");
  std::string name = picture_name(ctx, ctx.output_name, ctx.output_extension);
  if (!ctx.output_typed && !made_up_names_are_free(ctx, {name})) return false;
  if (!view_picture(ctx, in)) return false;
  File out(rt);
  if (ctx.write_outputs) {
    if (!create_output(rt, out, ctx.output_name, ctx.output_extension)) return false;
    name = out.name();
    if (!save_picture_output(rt, out, ctx.picture, ctx.output_format, true)) return false;
  }
  if (ctx.write_makefile) {
    // Shifts that put the cell's bottom centre on the insertion point are
    // left out. A lone number is read back as the x shift, so a y shift is
    // always written together with the x shift.
    const int64_t x = options.x_shift;
    const int64_t y = options.y_shift;
    const bool write_y = -y != ctx.picture.height;
    const bool write_x = write_y || -2 * x != ctx.picture.width;
    std::string line = "FRAME " + whole_file_part(ctx.record.fields[0]);
    if (write_x) line += " " + std::to_string(x);
    if (write_y) line += " " + std::to_string(y);
    ctx.makefile_head();
    ctx.makefile_line(line);
    ctx.makefile_line(whole_file_part(name) + (options.compressed ? "" : " /u ") + " " + palette_part(ctx));
    ctx.makefile_line("");
  }
  return true;
}

}  // namespace kit

// The WAX block of a sprite makefile: its palette statements, its WAXES, SEQS
// and FRAMES sections in any order, then CELLS, whose pictures are written as
// cells as soon as their lines are read; after the last cell the tags are
// linked into offsets and the tables written in front of the cells.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/picture_file.h"
#include "common/names.h"
#include "formats/fme.h"
#include "formats/wax.h"
#include "image/palette_convert.h"
#include "image/palette_file.h"
#include "sprpack/sprite_makefile.h"
#include "sprpack/sprpack.h"

namespace kit {

namespace {

// Tags and counts are 16-bit fields: a section holds up to 65535 entries,
// tagged 0..65534, so that every sprite sprdump can read (up to 1024
// sequences, 32768 frames and cells) is described by a makefile sprpack
// takes back. 65535 marks an empty slot or an undefined tag (Tag, kNoTag
// and kMaxTag are in sprite_makefile.h).
constexpr Tag kNoRow = 0xFFFF;  // in the tag maps: the tag is not defined
constexpr int32_t kMaxEntries = 0xFFFF;
constexpr int16_t kNotGiven = -32767;  // X or Y: take the default from the cell
constexpr int kNoConversion = -1;      // a cell without a valid PAL= field

using Tags = std::array<Tag, kSlots>;

struct WaxEntry {
  int32_t ww = 65536;
  int32_t wh = 65536;
  uint8_t fr = 8;
  Tags view_tags;  // sequence tags
  WaxEntry() { view_tags.fill(kNoTag); }
};

struct SeqEntry {
  Tags frame_tags;
  SeqEntry() { frame_tags.fill(kNoTag); }
};

struct FrameEntry {
  int16_t x = kNotGiven;
  int16_t y = kNotGiven;
  uint8_t flip = 0;
  Tag cell_tag = 0;
};

struct CellEntry {
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t compression = 1;
  uint32_t offset = 0;  // where its cell header was written
};

// For each tag, the row that defined it.
using TagMap = std::vector<Tag>;

enum Section { kWaxesSection, kSeqsSection, kFramesSection, kCellsSection };
constexpr const char* kSectionName[] = {"WAXES", "SEQS", "FRAMES", "CELLS"};

// PAL= of a CELLS entry: 0..3 choose the conversion settings.
ConversionSettings conversion_for(int mode) {
  ConversionSettings s;
  s.solid = mode % 2 == 0;
  s.light_colours = mode >= 2;
  return s;
}

class WaxBlock {
 public:
  WaxBlock(SprpackContext& ctx, MakefileReader& reader) : ctx_(ctx), rt_(ctx.rt), reader_(reader), out_(ctx.rt) {}

  bool run() {
    if (build()) return true;
    if (created_) delete_output(out_);
    return false;
  }

 private:
  bool build();
  [[nodiscard]] bool palette_statement(const std::string& name);
  bool read_section(Section section, const std::string& count_word);
  bool read_entry(Section section, size_t row);
  bool waxes_fields(WaxEntry& entry);
  bool seqs_field(SeqEntry& entry);
  bool frames_fields(FrameEntry& entry);
  bool cells_fields(CellEntry& entry);
  bool tag_list(std::string_view field, const std::string& value, std::span<Tag> tags, bool short_ok);
  bool write_cell_of(CellEntry& entry, const std::string& name, bool pcx, int mode);
  bool write_tables();

  // An error that stops the block.
  bool stop(std::string_view message) {
    reader_.report_syntax(message);
    return false;
  }
  // An error after which the block goes on; the run still fails.
  void error(std::string_view message) {
    reader_.report_syntax(message);
    ctx_.failed = true;
  }
  // The next word of the entry line.
  bool more_words() const { return pos_ < line_.size(); }
  const std::string& next_word() {
    pos_ = next_token(line_, pos_, word_);
    return word_;
  }

  SprpackContext& ctx_;
  RunContext& rt_;
  MakefileReader& reader_;
  File out_;
  bool created_ = false;

  std::string line_;  // the line being read
  size_t pos_ = 0;    // where its next word starts
  std::string word_;

  std::vector<WaxEntry> waxes_;
  std::vector<SeqEntry> seqs_;
  std::vector<FrameEntry> frames_;
  std::vector<CellEntry> cells_;
  TagMap seq_row_, frame_row_, cell_row_;
};

bool WaxBlock::build() {
  ctx_.target_palette = default_palette();
  if (!create_output(rt_, out_, ctx_.record.field(1), ".wax")) {
    // Nothing was created, so nothing is deleted.
    reader_.report_line();
    return false;
  }
  created_ = true;

  bool seen[3] = {false, false, false};
  CommandRecord record;
  for (;;) {
    // Statement lines: "-" and "/" begin switches, which are ignored.
    reader_.read_line(line_, Strip::kYes);
    split_line(line_, record, true);
    const Keyword keyword = keyword_code(record.field(0));
    Section section;
    switch (keyword) {
      case Keyword::kPal:
        if (!palette_statement(record.field(1))) return false;
        continue;
      case Keyword::kWaxes:
        section = kWaxesSection;
        break;
      case Keyword::kSeqs:
        section = kSeqsSection;
        break;
      case Keyword::kFrames:
        section = kFramesSection;
        break;
      case Keyword::kCells:
        if (!(seen[0] && seen[1] && seen[2])) return stop("Cells section must be last section in WAX");
        out_.seek(WaxLayout{uint32_t(waxes_.size()), uint32_t(seqs_.size()), uint32_t(frames_.size())}.cell_area());
        return read_section(kCellsSection, record.field(1)) && write_tables();
      default:
        // The word is named when there is one (not at the block's end).
        return stop(record.field(0).empty() ? "Unrecognized keyword" : "Unrecognized keyword " + record.field(0));
    }
    if (seen[section]) return stop(std::string("Duplicate ") + kSectionName[section] + " section");
    seen[section] = true;
    if (!read_section(section, record.field(1))) return false;
  }
}

bool WaxBlock::palette_statement(const std::string& name) {
  if (name.empty()) return true;
  if (!load_target_pal(rt_, name, ctx_.target_palette)) {
    // The loader's message gets the line number: a file that cannot be
    // opened leaves its line open for it, a read fault ends its own line.
    // A sprite in other colours than asked for would take the place of a
    // good one: the block stops.
    reader_.report_line();
    return false;
  }
  return true;
}

bool WaxBlock::read_section(Section section, const std::string& count_word) {
  const std::string name = kSectionName[section];
  std::optional<int32_t> number = read_number(count_word);
  if (!number) return stop("Wrong number of " + name + ": " + count_word);
  // The header has room for 32 WAX records; the other sections for as many
  // entries as 16-bit tags can tell apart. A count beyond is refused whole,
  // never cut to its low bits.
  const int32_t limit = section == kWaxesSection ? int32_t(kMaxWaxRecords) : kMaxEntries;
  if (*number < 0 || *number > limit) return stop("too many " + name + ". limit - " + std::to_string(limit));
  const size_t count = size_t(*number);

  switch (section) {
    case kWaxesSection:
      waxes_.assign(count, WaxEntry{});
      break;
    case kSeqsSection:
      seqs_.assign(count, SeqEntry{});
      seq_row_.assign(size_t(kNoTag) + 1, kNoRow);
      break;
    case kFramesSection:
      frames_.assign(count, FrameEntry{});
      frame_row_.assign(size_t(kNoTag) + 1, kNoRow);
      break;
    case kCellsSection:
      cells_.assign(count, CellEntry{});
      cell_row_.assign(size_t(kNoTag) + 1, kNoRow);
      break;
  }
  for (size_t row = 0; row < count; ++row) {
    if (!read_entry(section, row)) return false;
  }
  return true;
}

bool WaxBlock::read_entry(Section section, size_t row) {
  const std::string name = kSectionName[section];
  reader_.read_line(line_, Strip::kYes);
  pos_ = 0;
  const std::string first = next_word();
  if (first.empty() || first.back() != ':') return stop("The " + name + " entry must begin with #:");

  // WAX records are numbered by their order; the others by their tags.
  if (section != kWaxesSection) {
    const std::string text = first.substr(0, first.size() - 1);
    std::optional<int32_t> number = read_number(text);
    if (!number) return stop("Invalid tag: " + text);
    const uint16_t tag = uint16_t(*number);
    if (tag > kMaxTag) return stop("Tag must be in range 0.." + std::to_string(kMaxTag));
    TagMap& rows = section == kSeqsSection ? seq_row_ : section == kFramesSection ? frame_row_ : cell_row_;
    if (rows[tag] != kNoRow) return stop("Duplicate tag: " + text);
    rows[tag] = Tag(row);
  }

  switch (section) {
    case kWaxesSection:
      return waxes_fields(waxes_[row]);
    case kSeqsSection:
      return seqs_field(seqs_[row]);
    case kFramesSection:
      return frames_fields(frames_[row]);
    case kCellsSection:
      return cells_fields(cells_[row]);
  }
  return false;
}

bool WaxBlock::tag_list(std::string_view field, const std::string& value, std::span<Tag> tags, bool short_ok) {
  std::string f(field);
  switch (read_tag_list(value, tags)) {
    case TagList::kComplete:
      return true;
    case TagList::kShort:
      if (short_ok) return true;
      return stop(f + "= must have " + std::to_string(tags.size()) + " entries");
    case TagList::kBadNumber:
      return stop("Bad characters in " + f + "=");
    case TagList::kTooLarge:
      return stop("tags must be <" + std::to_string(kNoTag));
    case TagList::kExtra:
      reader_.report_warning("Extra characters in " + f + "=");
      return true;
  }
  return false;
}

bool WaxBlock::waxes_fields(WaxEntry& entry) {
  std::string name, value;
  bool have_seqs = false;
  while (more_words()) {
    const std::string& word = next_word();
    if (!split_assignment(word, name, value)) return stop("Invalid statement: " + word);
    switch (keyword_code(name)) {
      case Keyword::kSeq8: {
        std::array<Tag, 8> eight;
        eight.fill(kNoTag);
        if (!tag_list("SEQ8", value, eight, false)) return false;
        entry.view_tags = spread_eight_directions(eight);
        have_seqs = true;
        break;
      }
      case Keyword::kSeq32: {
        Tags tags;
        tags.fill(kNoTag);
        if (!tag_list("SEQ32", value, tags, false)) return false;
        entry.view_tags = tags;
        have_seqs = true;
        break;
      }
      case Keyword::kFr:
        if (auto n = read_number(value)) entry.fr = uint8_t(*n);
        else error("Invalid number in fr=");
        break;
      case Keyword::kWw:
        if (auto n = read_number(value)) entry.ww = *n;
        else error("Invalid number in ww=");
        break;
      case Keyword::kWh:
        if (auto n = read_number(value)) entry.wh = *n;
        else error("Invalid number in wh=");
        break;
      default:
        return stop("Invalid field: " + name);
    }
  }
  if (!have_seqs) return stop("No SEQ#= encountered");
  return true;
}

bool WaxBlock::seqs_field(SeqEntry& entry) {
  // Exactly one field; the rest of the line is not read.
  std::string name, value;
  const std::string& word = next_word();
  if (!split_assignment(word, name, value) || keyword_code(name) != Keyword::kFrames) {
    return stop("Invalid statement: " + word);
  }
  Tags tags;
  tags.fill(kNoTag);
  if (!tag_list("FRAMES", value, tags, true)) return false;
  entry.frame_tags = tags;
  return true;
}

bool WaxBlock::frames_fields(FrameEntry& entry) {
  std::string name, value;
  bool have_cell = false;
  while (more_words()) {
    const std::string& word = next_word();
    if (!split_assignment(word, name, value)) return stop("Invalid statement: " + word);
    switch (keyword_code(name)) {
      case Keyword::kCell: {
        std::optional<int32_t> n = read_number(value);
        if (!n) return stop("Invalid number in CELL=");
        entry.cell_tag = Tag(*n);
        have_cell = true;
        break;
      }
      case Keyword::kX:
        if (auto n = read_number(value)) entry.x = int16_t(*n);
        else error("Invalid number in XSHIFT=");
        break;
      case Keyword::kY:
        if (auto n = read_number(value)) entry.y = int16_t(*n);
        else error("Invalid number in YSHIFT=");
        break;
      case Keyword::kFlip:
        if (auto n = read_number(value)) entry.flip = uint8_t(*n);
        else error("Invalid number in FLIP=");
        break;
      default:
        return stop("Invalid field: " + name);
    }
  }
  if (!have_cell) return stop("No CELL= encountered");
  return true;
}

bool WaxBlock::cells_fields(CellEntry& entry) {
  std::string name, value, picture_name;
  bool have_picture = false;
  bool pcx = false;
  int mode = kNoConversion;  // PAL=: the conversion asked for
  while (more_words()) {
    const std::string& word = next_word();
    if (!split_assignment(word, name, value)) return stop("Invalid statement: " + word);
    switch (keyword_code(name)) {
      case Keyword::kBmp:
      case Keyword::kPcx:
        pcx = keyword_code(name) == Keyword::kPcx;
        picture_name = value;  // kept whole, however long
        have_picture = true;
        break;
      case Keyword::kC:
        if (auto n = read_number(value)) entry.compression = uint8_t(*n);
        else error("Invalid number in C=");
        break;
      case Keyword::kPal:
        mode = kNoConversion;
        if (auto n = read_number(value)) {
          if (uint16_t(*n) <= 3) mode = uint16_t(*n);
          else reader_.report_warning("Invalid value in PAL=");
        } else {
          error("Invalid number in PAL=");
        }
        break;
      default:
        return stop("Invalid field: " + name);
    }
  }
  if (!have_picture) return stop("No BMP=  or PCX= encountered");
  return write_cell_of(entry, picture_name, pcx, mode);
}

bool WaxBlock::write_cell_of(CellEntry& entry, const std::string& name, bool pcx, int mode) {
  Picture& picture = ctx_.picture;
  {
    File in(rt_);
    if (!open_input(rt_, in, name, pcx ? ".pcx" : ".bmp")) {
      reader_.report_line();
      return false;
    }
    // A true-colour picture needs the conversion PAL= asks for.
    const TrueColour true_colour = mode != kNoConversion ? TrueColour::keep : TrueColour::refuse;
    if (!read_picture(rt_, in, picture, pcx, true_colour)) {
      reader_.report_line();
      return false;
    }
  }
  entry.width = picture.width;
  entry.height = picture.height;
  const uint64_t position = out_.tell();
  if (position > std::numeric_limits<uint32_t>::max()) {
    // Offsets in a WAX file are 32-bit.
    report_file_error(rt_, "WAX file too large", out_);
    reader_.report_line();
    return false;
  }
  entry.offset = uint32_t(position);
  if (mode != kNoConversion) {
    const ConversionSettings settings = conversion_for(mode);
    const SeeThrough see_through = convert_to_palette(rt_.console, picture, ctx_.target_palette, settings);
    // A cell's colour 0 is see-through unless PAL= asks for a solid one.
    const std::string warning = see_through_warning(see_through, "the cell of " + name);
    if (!settings.solid && !warning.empty()) reader_.report_warning(warning);
  }
  // The line names what is written, the sprite, and the picture its cell
  // comes from; the next line overwrites it.
  rt_.console.write("Writing " + out_.name() + ": cell of " + name + "       \r");
  if (!write_cell(rt_, out_, picture, entry.compression)) {
    reader_.report_line();
    return false;
  }
  if (io_failed(out_) != 0) {
    report_file_error(rt_, "Write fault", out_);
    reader_.report_line();
    return false;
  }
  return true;
}

bool WaxBlock::write_tables() {
  rt_.console.line("Creating references...");
  const WaxLayout layout{uint32_t(waxes_.size()), uint32_t(seqs_.size()), uint32_t(frames_.size())};

  WaxHeader header;
  header.seq_count = int32_t(seqs_.size());
  header.frame_count = int32_t(frames_.size());
  header.cell_count = int32_t(cells_.size());
  for (uint32_t i = 0; i < layout.waxes; ++i) header.wax_offsets[i] = layout.wax_offset(i);
  out_.seek(0);
  const auto head = header.bytes();
  write_block(out_, head.data(), head.size());

  for (const WaxEntry& entry : waxes_) {
    WaxRecord record;
    record.ww = entry.ww;
    record.wh = entry.wh;
    record.fr = entry.fr;
    for (size_t j = 0; j < kSlots; ++j) {
      const Tag tag = entry.view_tags[j];
      const Tag row = seq_row_[tag];
      if (row == kNoRow) {
        rt_.console.line("No SEQ with tag " + std::to_string(tag));
        return false;
      }
      record.seq_offsets[j] = layout.seq_offset(row);
    }
    const auto b = record.bytes();
    write_block(out_, b.data(), b.size());
  }

  for (const SeqEntry& entry : seqs_) {
    SeqRecord record;
    for (size_t j = 0; j < kSlots; ++j) {
      const Tag tag = entry.frame_tags[j];
      if (tag == kNoTag) continue;
      const Tag row = frame_row_[tag];
      if (row == kNoRow) {
        rt_.console.line("No FRAME with tag " + std::to_string(tag));
        return false;
      }
      record.frame_offsets[j] = layout.frame_offset(row);
    }
    const auto b = record.bytes();
    write_block(out_, b.data(), b.size());
  }

  for (const FrameEntry& entry : frames_) {
    const Tag row = cell_row_[entry.cell_tag];
    if (row == kNoRow) {
      rt_.console.line("No Cell with tag " + std::to_string(entry.cell_tag));
      return false;
    }
    const CellEntry& cell = cells_[row];
    FrameRecord record;
    record.x_shift = entry.x == kNotGiven ? default_x_shift(cell.width) : entry.x;
    record.y_shift = entry.y == kNotGiven ? default_y_shift(cell.height) : entry.y;
    record.flip = entry.flip;
    record.cell_offset = cell.offset;
    const auto b = record.bytes();
    write_block(out_, b.data(), b.size());
  }

  // A line of the block too long to read: what was built is not all that
  // was written, so nothing is put in place.
  if (reader_.block_refused()) {
    delete_output(out_);
    return false;
  }
  // What is buffered is written out first; a fault anywhere fails the block.
  out_.flush();
  if (io_failed(out_) != 0 || !out_.commit()) {
    report_file_error(rt_, "Write fault", out_);
    reader_.report_line();
    return false;
  }
  rt_.console.line("Done.");
  return true;
}

}  // namespace

bool build_wax(SprpackContext& ctx, MakefileReader& reader) {
  ctx.rt.roles.next_command();
  WaxBlock block(ctx, reader);
  return block.run();
}

}  // namespace kit

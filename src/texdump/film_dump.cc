// FILM to text: writes a FILM file as the makefile block that texpack's FILM
// command compiles back.
#include <array>
#include <string>

#include "common/bytes.h"
#include "common/names.h"
#include "formats/film.h"
#include "texdump/makefile_writer.h"
#include "texdump/texdump.h"

namespace kit {

namespace {

std::string block_line(const FilmBlockHeader& h) {
  return ">" + bytes_to_text(h.type.data(), h.type.size()) + " " + bytes_to_text(h.name.data(), h.name.size());
}

enum class Outcome { done, ended_early, bad_record };

// Reads the film after its header, writing a line of text for every block and
// record. It relies on the counts and each record's length only; it stops at
// the end of the file or at a record that no FILM file holds, so a damaged
// file is never read past what it holds.
class FilmReader {
 public:
  FilmReader(TexdumpContext& ctx, File& in) : ctx_(ctx), in_(in) {}

  void text(std::string_view line) {
    if (ctx_.write_makefile) ctx_.makefile.line(line);
  }

  bool take(void* buffer, size_t n) { return read_block(in_, buffer, n) == n; }

  Outcome run() {
    std::array<uint8_t, kFilmHeaderSize> head;
    if (!take(head.data(), head.size())) return Outcome::ended_early;
    FilmHeader header = decode_film_header(head);
    if (header.format_word != kFilmFormatWord) ctx_.rt.console.line("Warning: Possibly corrupted FILM " + in_.name());
    text(film_length_text(header.film_length) + " Seconds");
    for (int b = 0; b < header.block_count; ++b) {
      std::array<uint8_t, kFilmBlockHeaderSize> bytes;
      if (!take(bytes.data(), bytes.size())) return Outcome::ended_early;
      FilmBlockHeader block = decode_block_header(bytes.data(), bytes.size());
      text(block_line(block));
      for (int r = 0; r < block.record_count; ++r) {
        Outcome o = record();
        if (o != Outcome::done) return o;
      }
    }
    std::array<uint8_t, kFilmEndBlockSize> end;
    if (!take(end.data(), end.size())) return Outcome::ended_early;
    text(block_line(decode_block_header(end.data(), end.size())));
    text("");
    return Outcome::done;
  }

 private:
  Outcome record() {
    uint8_t head[kFilmRecordHeaderSize];
    if (!take(head, sizeof head)) return Outcome::ended_early;
    const FilmRecordHeader header = decode_record_header(head);
    if (!film_record_length_fits(header.length)) {
      report_file_error(ctx_.rt, "Invalid command record length " + std::to_string(header.length), in_);
      return Outcome::bad_record;
    }
    uint8_t params[2 * kFilmMaxParameters];
    if (!take(params, header.length - kFilmRecordHeaderSize)) return Outcome::ended_early;
    const FilmRecord rec = decode_record(header, params);
    std::string line = film_word(rec.opcode) + film_parameter_text(rec);
    if (rec.opcode == kFilmEndOpcode) line += " #######END OF BLOCK######";
    text(line);
    return Outcome::done;
  }

  TexdumpContext& ctx_;
  File& in_;
};

}  // namespace

bool dump_film(TexdumpContext& ctx) {
  RunContext& rt = ctx.rt;
  File in(rt);
  if (!open_input(rt, in, ctx.record.fields[0], ".flm")) return false;
  rt.console.line("Processing " + in.name());
  FilmReader reader(ctx, in);
  reader.text(kGeneratedBy);
  reader.text("");
  reader.text("FILM " + file_part(in.name()));
  const Outcome outcome = reader.run();
  if (outcome == Outcome::ended_early) return report_input_fault(in, "Unexpected EOF");
  // Without the makefile the text had nowhere to go.
  return outcome == Outcome::done && ctx.write_makefile;
}

}  // namespace kit

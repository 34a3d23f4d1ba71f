// FILM to text: writes a FILM file as the makefile block that texpack's FILM
// command compiles back.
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

// Writes a line of text for every block and record of the film.
class FilmText : public FilmVisitor {
 public:
  FilmText(TexdumpContext& ctx, const File& in) : ctx_(ctx), in_(in) {}

  void text(std::string_view line) {
    if (ctx_.write_makefile) ctx_.makefile.line(line);
  }

  void header(const FilmHeader& header) override {
    if (header.format_word != kFilmFormatWord) ctx_.rt.console.line("Warning: Possibly corrupted FILM " + in_.name());
    text(film_length_text(header.film_length) + " Seconds");
  }
  void block(const FilmBlockHeader& block) override { text(block_line(block)); }
  void record(const FilmRecord& rec) override {
    std::string line = film_word(rec.opcode) + film_parameter_text(rec);
    if (rec.opcode == kFilmEndOpcode) line += " #######END OF BLOCK######";
    text(line);
  }
  void end(const FilmBlockHeader& end_block) override {
    text(block_line(end_block));
    text("");
  }

 private:
  TexdumpContext& ctx_;
  const File& in_;
};

}  // namespace

bool dump_film(TexdumpContext& ctx) {
  RunContext& rt = ctx.rt;
  File in(rt);
  if (!open_input(rt, in, ctx.record.fields[0], ".flm")) return false;
  rt.console.line("Processing " + in.name());
  FilmText film(ctx, in);
  film.text(kGeneratedBy);
  film.text("");
  film.text("FILM " + file_part(in.name()));
  const FilmRead outcome = read_film(in, film);
  if (outcome == FilmRead::ended_early) return report_input_fault(in, "Unexpected EOF");
  // Without the makefile the text had nowhere to go.
  return outcome == FilmRead::whole && ctx.write_makefile;
}

}  // namespace kit

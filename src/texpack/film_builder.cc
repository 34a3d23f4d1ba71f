// FILM: compiles the text form of a film script into a FILM file.
#include "formats/film.h"
#include "texpack/makefile.h"

namespace kit {

namespace {

// The script is the block's lines; what is wrong with one is said with its
// line number.
class BlockScript : public FilmScript {
 public:
  explicit BlockScript(MakefileReader& reader) : reader_(reader) {}
  std::string next_line() override {
    std::string line;
    reader_.read_line(line, Strip::kYes);
    return line;
  }
  void syntax_error(std::string_view message) override { reader_.report_syntax(message); }

 private:
  MakefileReader& reader_;
};

}  // namespace

// FILM <output>, then the length line, then blocks: a block line (>VIEW name,
// ...), its command lines and END; the film ends with a >END line or with a
// line without tokens.
bool film_command(MakefileRun& run) {
  RunContext& rt = run.rt();
  if (!create_output(rt, run.output, run.record().fields[1], ".flm")) return failed_at_line(run.reader);
  rt.console.line("Writing " + run.output.name());
  BlockScript script(run.reader);
  if (!compile_film(script, run.output, run.ctx.film_random)) return false;
  // A failed write is reported like every other; the wrapper deletes the file.
  if (!output_written(run)) return false;
  return true;
}

}  // namespace kit

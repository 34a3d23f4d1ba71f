// The FILM script builder: a film script's text form, as the lines of a
// makefile block, compiled into a FILM file.
#include "texpack/film_builder.h"

#include "common/cmdline.h"
#include "formats/film.h"

namespace kit {

namespace {

// The script is the feed's lines; what is wrong with one is said with the
// line's number.
class FeedScript : public FilmScript {
 public:
  explicit FeedScript(Feed& feed) : feed_(feed) {}
  std::string next_line() override {
    std::string line = feed_.next_text();
    // FRAME, SWITCH and the film's other words begin the script's own lines.
    std::string word;
    next_token(line, 0, word);
    if (film_keyword(word) != nullptr) feed_.own_line();
    return line;
  }
  void syntax_error(std::string_view message) override { feed_.report_syntax(message); }

 private:
  Feed& feed_;
};

}  // namespace

bool build_film(TexpackContext& ctx, Feed& feed, std::string output) {
  Output out(ctx, feed, std::move(output), ".flm");
  if (!out.create()) return out.fail();
  ctx.rt.console.line("Writing " + out.name());
  FeedScript script(feed);
  if (!compile_film(script, out.file(), ctx.film_random)) return out.fail_reported();
  return out.finish();
}

}  // namespace kit

// texpack's makefile interpreter: reads a makefile block by block, turns each
// block's first line into the request of a builder (or runs SET, MESSAGE and
// WAX itself), and reads a block on to its end whatever its builder did.
#include "texpack/makefile.h"

#include <optional>
#include <string_view>

#include "common/mkreader.h"
#include "formats/lfd.h"
#include "texpack/anim_builder.h"
#include "texpack/bm_builder.h"
#include "texpack/delt_builder.h"
#include "texpack/film_builder.h"
#include "texpack/fme_builder.h"
#include "texpack/lfd_builder.h"
#include "texpack/multibm_builder.h"

namespace kit {

namespace {

// A block of the makefile as a builder's feed: the block's lines, and
// reports completed by the number of the last line read.
class BlockFeed : public Feed {
 public:
  BlockFeed(TexpackContext& ctx, MakefileReader& reader) : ctx_(ctx), reader_(reader) {}

  bool output_first() const override { return true; }
  const CommandRecord& next_line() override {
    reader_.read_line(line_, Strip::kYes);
    split_line(line_, ctx_.record, true);
    return ctx_.record;
  }
  std::string next_text() override {
    std::string line;
    reader_.read_line(line, Strip::kYes);
    return line;
  }
  void own_line() override { reader_.own_last_line(); }
  void report_line() override { reader_.report_line(); }
  void report_syntax(std::string_view message) override { reader_.report_syntax(message); }
  void report_warning(std::string_view message) override { reader_.report_warning(message); }
  bool refused() const override { return reader_.block_refused(); }

 private:
  TexpackContext& ctx_;
  MakefileReader& reader_;
  std::string line_;
};

// A file-producing command: its block's first line is in the context's
// record; it hands its request to a builder. False when it failed.
using Command = bool (*)(TexpackContext& ctx, Feed& feed);

// SIMPLE <texture>, then the picture line: <picture> [palette] [/1 /2 /T /L /S]
bool simple_command(TexpackContext& ctx, Feed& feed) { return build_bm(ctx, feed, ctx.record.fields[1]); }

// FRAME <frame> [xshift [yshift]], then the picture line:
// <picture> [palette] [/U /L /S]
bool frame_command(TexpackContext& ctx, Feed& feed) {
  FmeRequest request{ctx.record.fields[1], std::nullopt, std::nullopt};
  std::optional<int32_t>* const shift[2] = {&request.x_shift, &request.y_shift};
  const char* const bad[2] = {"Bad xshift value: ", "Bad yshift value: "};
  for (int i = 0; i < 2; ++i) {
    const std::string& text = ctx.record.fields[2 + i];
    if (text.empty()) continue;
    *shift[i] = read_number(text);
    if (!*shift[i]) {
      // The frame is still written, with the default shift, but not as asked.
      feed.report_syntax(bad[i] + text);
      ctx.failed = true;
    }
  }
  return build_fme(ctx, feed, std::move(request));
}

// ANIMATED <texture> <frames> [rate], then one picture line per frame:
// <picture> [palette] [/T /L /S]
bool animated_command(TexpackContext& ctx, Feed& feed) {
  const std::string count_text = ctx.record.fields[2];
  const std::string rate_text = ctx.record.fields[3];
  if (count_text.empty()) feed.report_syntax("Empty number of frames ");
  const std::optional<int32_t> count_value = read_number(count_text);
  const uint16_t count = count_value ? uint16_t(*count_value) : 0;
  // A multiple BM without members is no texture the game can use.
  if (!count_value || count > 255 || count == 0) {
    feed.report_syntax("Bad number of frames: " + count_text);
    return false;
  }
  uint16_t rate = 5;
  if (!rate_text.empty()) {
    const std::optional<int32_t> r = read_number(rate_text);
    rate = r ? uint16_t(*r) : 0;
  }
  return build_multiple_bm(ctx, feed, {ctx.record.fields[1], count, rate});
}

// SWITCH <texture> [states]: ANIMATED with 2 states by default and rate 0.
bool switch_command(TexpackContext& ctx, Feed& feed) {
  std::string* field = ctx.record.fields;
  if (field[2].empty()) field[2] = "2";
  field[3] = "0";
  return animated_command(ctx, feed);
}

// DELT <picture file>, then the picture line: <picture> [palette] [/S]
bool delt_command(TexpackContext& ctx, Feed& feed) { return build_delt(ctx, feed, ctx.record.fields[1]); }

// ANIM <animation> <frames>, then one picture line per frame, as DELT's.
bool anim_command(TexpackContext& ctx, Feed& feed) {
  const std::string count_text = ctx.record.fields[2];
  const std::optional<int32_t> count = read_number(count_text);
  if (!count) {
    feed.report_syntax("Invalid number: " + count_text);
    return false;
  }
  // The count field holds 16 bits, and an animation without frames is none:
  // other counts are refused whole, not cut to their low bits.
  if (*count < 1 || *count > 65535) {
    feed.report_syntax("Bad number of frames: " + count_text);
    return false;
  }
  return build_anim(ctx, feed, {ctx.record.fields[1], uint16_t(*count)});
}

// FILM <output>, then the length line, then blocks: a block line (>VIEW name,
// ...), its command lines and END; the film ends with a >END line or with a
// line without tokens.
bool film_command(TexpackContext& ctx, Feed& feed) { return build_film(ctx, feed, ctx.record.fields[1]); }

// LFD <file> <count>, then one line per member: <member file> [tag]
bool lfd_command(TexpackContext& ctx, Feed& feed) {
  const std::string count_text = ctx.record.fields[2];
  // Counts are whole 32-bit numbers. A negative count, or one whose index
  // would not fit the map's 32-bit length, is refused like text.
  const std::optional<int32_t> count = read_number(count_text);
  if (!count || *count < 0 || uint32_t(*count) > kMaxLfdMembers) {
    feed.report_syntax("Invalid number: " + count_text);
    return false;
  }
  return build_lfd(ctx, feed, {ctx.record.fields[1], uint32_t(*count)});
}

// Runs a file-producing command and reads on to the end of its block. A
// failed command's block is read on with a word for each line that looked
// like a command of its own.
bool run_block_command(TexpackContext& ctx, MakefileReader& reader, Command command) {
  ctx.rt.roles.next_command();
  BlockFeed feed(ctx, reader);
  const bool ok = command(ctx, feed);
  if (!ok) reader.report_taken_commands();
  reader.skip_block(!ok);
  return ok;
}

enum class Kind { wrapped, plain };

struct Keyword {
  std::string_view word;
  Kind kind;
  Command command;
};

// Keywords in the order they are matched.
constexpr Keyword kKeywords[] = {
    {"SIMPLE", Kind::wrapped, simple_command},
    {"FRAME", Kind::wrapped, frame_command},
    {"ANIMATED", Kind::wrapped, animated_command},
    {"SWITCH", Kind::wrapped, switch_command},
    {"MESSAGE", Kind::plain, nullptr},
    {"SET", Kind::plain, nullptr},
    {"DELT", Kind::wrapped, delt_command},
    {"ANIM", Kind::wrapped, anim_command},
    {"FILM", Kind::wrapped, film_command},
    {"WAX", Kind::plain, nullptr},
    {"LFD", Kind::wrapped, lfd_command},
};

}  // namespace

bool run_makefile(TexpackContext& ctx, const std::string& name) {
  // The makefile's name is used as given: SET has not run yet.
  File makefile(ctx.rt);
  if (!makefile.open_read(name)) {
    ctx.rt.console.line("Can't open makefile " + name + ctx.rt.refusal);
    return false;
  }
  // No command may write over the makefile.
  ctx.rt.roles.keep_for_run();
  MakefileReader reader(makefile);
  std::vector<std::string> words;
  for (const Keyword& k : kKeywords) words.emplace_back(k.word);
  reader.set_command_words(std::move(words));
  bool ok = true;
  std::string line;
  while (!reader.at_end()) {
    // On a block's first line "-" begins a field (negative numbers).
    reader.read_line(line, Strip::kYes);
    split_line(line, ctx.record, false);
    const std::string keyword = ctx.record.fields[0];
    if (keyword.empty()) continue;
    reader.begin_block();
    // A terminal shows where a long makefile is at.
    ctx.rt.console.progress(name + " line " + std::to_string(reader.line_number()));
    const Keyword* found = nullptr;
    for (const Keyword& k : kKeywords) {
      if (k.word == keyword) {
        found = &k;
        break;
      }
    }
    if (!found) {
      ctx.rt.console.write("Unrecongnized keyword: " + keyword);
      reader.report_line();
      ok = false;
    } else if (found->kind == Kind::wrapped) {
      ok &= run_block_command(ctx, reader, found->command);
    } else if (keyword == "MESSAGE") {
      reader.run_message();
    } else if (keyword == "SET") {
      ok &= reader.run_set(ctx.record);
    } else {  // WAX
      reader.report_syntax("For making WAX files, use SPRPACK");
      reader.skip_block(true);
      ok = false;
    }
  }
  ctx.rt.console.progress("");
  return ok && !reader.lines_not_run();
}

}  // namespace kit

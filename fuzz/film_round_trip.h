// Shared by the FILM fuzz targets: texdump's FILM reader and texpack's FILM
// command, run in-process on file systems in memory, and the check that a
// compiled film survives being turned to text and compiled again.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/filesys.h"
#include "fuzz_run.h"
#include "support/memory_file_system.h"
#include "texdump/texdump.h"
#include "texpack/texpack.h"

namespace film_fuzz {

using Bytes = std::vector<uint8_t>;

inline void check(bool ok) {
  if (!ok) std::abort();
}

// The text of X.FLM as texdump writes it, when it could be read whole.
inline std::optional<std::string> dump(const Bytes& film) {
  kit::FuzzRun run;
  auto& [console, fs, rt] = run;
  fs.put("X.FLM", film);
  kit::TexdumpContext ctx(console, fs);
  ctx.rt.buffer_size = 64;
  ctx.record.fields[0] = "X.FLM";
  ctx.input_kind = kit::InputKind::film;
  ctx.output_name = "x";
  ctx.makefile_name = "x.txt";
  ctx.write_makefile = ctx.makefile.create(ctx.makefile_name);
  check(ctx.write_makefile);
  const bool ok = kit::dump_film(ctx);
  if (!ctx.makefile.finish() || !ok) return std::nullopt;
  return fs.text("x.txt");
}

struct Compiled {
  int exit_code;
  std::string console;
  std::optional<Bytes> film;  // X.FLM when it was written
};

inline Compiled compile(const std::string& makefile) {
  kit::FuzzRun run;
  auto& [console, fs, rt] = run;
  fs.put("MAKE.TXT", makefile);
  int code = kit::run_texpack({"/m", "make.txt"}, console, fs, 64);
  const Bytes* film = fs.get("X.FLM");
  Compiled out{code, console.text(), std::nullopt};
  if (film) out.film = *film;
  return out;
}

// True when the film is the one output of the run: a text may go on with
// further commands of any kind after the film's block.
inline bool alone(const Compiled& c) {
  const std::string& out = c.console;
  return out.rfind("Writing ", 0) == 0 && out.find("Writing ", 1) == std::string::npos &&
         out.find("Deleting ") == std::string::npos;
}

// `film` was written by the compiler: texdump reads it whole. When its text
// compiles again, the result is a film whose own text compiles back to it
// byte for byte.
inline void settle(const Bytes& film) {
  std::optional<std::string> text = dump(film);
  check(text.has_value());
  Compiled again = compile(*text);
  if (!again.film) return;
  check(again.exit_code == 0);
  std::optional<std::string> text2 = dump(*again.film);
  check(text2.has_value());
  Compiled third = compile(*text2);
  check(third.exit_code == 0 && third.film == again.film);
}

}  // namespace film_fuzz

// Many files in one run, the way users reach for a wildcard: the batch form
// of every program ("texdump --each *.bm", "texpack --each /t *.png
// --palette game.pal --out textures"). Each input is converted as if it were
// named alone, with the names the program makes up for it; one input's
// failure is said and the others go on; a last line sums up.
//
// Long options begin with "--" and never clash with the described switches
// (one letter after "/" or "-"). They take their value as "--name=value" or
// "--name value". An unknown long option is an error.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/filesys.h"

namespace kit {

struct BatchRequest {
  std::vector<std::string> inputs;    // the names after --each, in order
  std::vector<std::string> switches;  // the program's own switches ("/t", "-m"), for every input
  std::string out;                    // --out: the folder that receives the outputs; empty: beside each input
  std::string palette;                // --palette: the palette every input is converted with
};

// How a program takes one input alone.
enum class BatchShape {
  picture_output_palette,  // texpack, texdump, sprdump: [switches] NAME [OUTPUT] [PALETTE]
  picture_output,          // palgrab: NAME [OUTPUT] [switches]
  makefile,                // sprpack: NAME
};

// A program's batch form: its name, how it takes one input, and which long
// options it takes besides --each.
struct BatchForm {
  std::string_view program;
  BatchShape shape;
  bool out;      // takes --out
  bool palette;  // takes --palette
};

// What a program's command line asks for, once its long options are read.
struct LongOptions {
  bool batch = false;  // --each was given: `request` holds the batch
  BatchRequest request;
};

// Reads the long options of `args`. When there is none, the result holds no
// batch and the program reads its command line as it always has. After an
// error (an unknown long option or one the program does not take, a missing
// value, --out or --palette without --each, --each without a name) the
// message has been written and the result is empty.
std::optional<LongOptions> read_long_options(const std::vector<std::string>& args, const BatchForm& form,
                                             Console& console);

// The command line that converts `input` alone, as the program takes it:
// the switches, the input, the folder of --out ("." when a palette must
// follow and no folder was given) and the palette.
std::vector<std::string> one_input_command(const BatchForm& form, const BatchRequest& request,
                                           const std::string& input);

// Converts one input: the program's own run on a command line of one input,
// with the console and file system to use. Returns the exit code.
using RunOne = std::function<int(const std::vector<std::string>& args, Console& console, FileSystem& fs)>;

// The batch form of a program. Empty when `args` hold no long option: the
// program then reads its command line as it always has. Otherwise the exit
// code of the whole batch: each input is converted by `run_one` as if it
// were named alone (the --out folder is made when it is missing); the
// palette of --palette is read from the disk once and handed to every
// conversion from memory.
std::optional<int> run_batch_form(const std::vector<std::string>& args, Console& console, FileSystem& fs,
                                  const BatchForm& form, const RunOne& run_one);

// True when an argument is a long option ("--each", "--out=x").
bool is_long_option(std::string_view arg);

// Runs `convert` for each input, in order. `convert` converts one input as
// the program would if it were named alone and says (on the console) what it
// did; it returns whether everything asked for it was done. Between inputs a
// terminal shows which input is at work on one line (`progress`). The last
// line sums up: "Converted N of M files" and, when any failed, ", K failed".
// The exit code: 0 when every input was converted, 1 otherwise.
int run_batch(const BatchRequest& request, Console& console, const std::function<bool(const std::string&)>& convert);

// The error for more names than a program's command line takes: "Error: TEXPACK
// takes at most 3 names (picture, output, palette); for many files use
// texpack --each". Exit code 1 follows.
void report_surplus_names(Console& console, std::string_view program, size_t most, std::string_view which);

}  // namespace kit

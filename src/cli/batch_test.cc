/*
 * Tests the batch form's long-option reader and its run loop. Each read_long_options case is
 * checked either field by field in the request, or against the exact error text left on a
 * StringConsole. run_batch is driven by a lambda that records every input it gets, so the order of
 * inputs, the summary line and the exit code can all be compared.
 */
#include "cli/batch.h"

#include <gtest/gtest.h>

namespace kit {
namespace {

// Takes both --out and --palette, so every long option in the clean cases is allowed.
constexpr BatchForm kTexpack{"texpack", BatchShape::picture_output_palette, true, true};

// Long options as command lines of today's shells write them; the described
// switches stay with every input.
TEST(LongOptions, ReadAsUsual) {
  struct Case {
    std::vector<std::string> args;
    bool batch;
    // Names after --each go to inputs unless they look like switches ("/t/2", "-x"); switches keep
    // their order too.
    std::vector<std::string> inputs, switches;
    std::string out, palette;
  } cases[] = {
      {{"/t", "a.bmp"}, false, {}, {}, "", ""},
      {{"--each", "a.bm", "b.bm"}, true, {"a.bm", "b.bm"}, {}, "", ""},
      {{"--each", "/t/2", "a.png", "-x", "b.png", "--palette", "game.pal", "--out=tex"},
       true,
       {"a.png", "b.png"},
       {"/t/2", "-x"},
       "tex",
       "game.pal"},
      {{"--palette=game.pal", "--each", "a.png", "--out", "my textures"},
       true,
       {"a.png"},
       {},
       "my textures",
       "game.pal"},
  };
  for (const Case& c : cases) {
    StringConsole console;
    std::optional<LongOptions> options = read_long_options(c.args, kTexpack, console);
    // On failure the console text shows which error was written.
    ASSERT_TRUE(options) << c.args[0] << console.text();
    EXPECT_EQ(options->batch, c.batch) << c.args[0];
    // A clean read writes nothing, with or without a batch.
    EXPECT_EQ(console.text(), "");
    // Without --each the request is not compared.
    if (!c.batch) continue;
    EXPECT_EQ(options->request.inputs, c.inputs) << c.args[0];
    EXPECT_EQ(options->request.switches, c.switches) << c.args[0];
    EXPECT_EQ(options->request.out, c.out) << c.args[0];
    EXPECT_EQ(options->request.palette, c.palette) << c.args[0];
  }
}

TEST(LongOptions, MistakesAreSaid) {
  struct Case {
    std::vector<std::string> args;
    // False turns --palette into an unknown option, as in the second case.
    bool palette;  // the program takes --palette
    const char* message;
  } cases[] = {
      {{"--eahc", "a.bm"}, true, "Error: Unknown option --eahc (TEXDUMP --help lists the options)\n"},
      {{"--each", "--palette=p.pal", "a.bm"},
       false,
       "Error: Unknown option --palette=p.pal (TEXDUMP --help lists the options)\n"},
      {{"--each=1", "a.bm"}, true, "Error: --each takes no value: --each=1\n"},
      {{"--each", "a.bm", "--out"}, true, "Error: --out needs a value: --out=NAME\n"},
      {{"--each", "a.bm", "--out="}, true, "Error: --out needs a value: --out=NAME\n"},
      {{"--out", "x", "a.bm"}, true, "Error: --out goes with --each: texdump --each [switches] NAME...\n"},
      {{"--each", "/m"}, true, "Error: --each needs the names of the files to convert\n"},
  };
  for (const Case& c : cases) {
    StringConsole console;
    EXPECT_FALSE(
        read_long_options(c.args, BatchForm{"texdump", BatchShape::picture_output_palette, true, c.palette}, console))
        << c.args[0];
    EXPECT_EQ(console.text(), c.message) << c.args[0];
  }
}

// One input's failure is said by the program and the others go on; the last
// line sums up, and the exit code says whether all were converted.
TEST(Batch, EveryInputIsTriedAndTheRunSumsUp) {
  BatchRequest request;
  request.inputs = {"a.bm", "bad.bm", "c.bm"};
  StringConsole console;
  std::vector<std::string> tried;
  // Only "bad.bm" fails, so 2 of 3 succeed and the exit code is 1.
  const int code = run_batch(request, console, [&](const std::string& input) {
    tried.push_back(input);
    return input != "bad.bm";
  });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(tried, request.inputs);
  EXPECT_EQ(console.text(), "Converted 2 of 3 files, 1 failed\n");
  // Cleared so the all-success summary is compared alone.
  console.clear();
  EXPECT_EQ(run_batch(request, console, [](const std::string&) { return true; }), 0);
  EXPECT_EQ(console.text(), "Converted 3 of 3 files\n");
}

}  // namespace
}  // namespace kit

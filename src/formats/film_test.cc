/*
 * Tests of the FILM module: value tokens, the shared generator, parameter lines, the keyword
 * table, the text the extractor writes, the byte layout, compiling and reading. Script feeds
 * compile_film lines from memory and keeps each syntax_error with the number of the line given
 * last. compile runs the compiler into an in-memory file system and returns the bytes and reports.
 * Text is a FilmVisitor that turns what read_film finds back into upper-cased script lines, so a
 * film can go compile, read, compile and be compared byte for byte.
 */
#include "formats/film.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "support/memory_file_system.h"

namespace kit {
namespace {

// Each case is a token, the length line's value (nullopt while the length line itself is
// evaluated) and the expected value. Traced numbers: "40000" keeps its low 16 bits, 40000 - 65536
// = -25536; "-1.5" is -10 + 5 = -5; "1.25" keeps one decimal, giving 12; "$A.5" is 10 x 10 + 5 =
// 105; FINAL with length 125 is 124.
TEST(FilmValue, Tokens) {
  constexpr std::optional<int16_t> none;
  struct Case {
    const char* token;
    std::optional<int16_t> film_length;
    std::optional<int16_t> value;
  } cases[] = {
      {"50", 0, 50},
      {"50%", 0, 50},
      {"-7", 0, -7},
      {"$10", 0, 16},
      {"-$10", 0, -16},
      {"40000", 0, -25536},
      {"65536", 0, 0},
      {"CENTER", 0, 127},
      {"ABOVE", 0, -200},
      {"ON%", 0, 1},
      {"END", 0, 3},
      {"SIZE", 0, 11},
      {"FADETOBLACK", 0, 2333},
      {"[TWENTYSEVEN]", 0, 27},
      {"center", 0, none},  // lines arrive upper-cased
      {"2.5", 0, 25},
      {"1.25", 0, 12},
      {"3.0", 0, 30},
      {"-1.5", 0, -5},
      {"$A.5", 0, 105},
      {"3.", 0, none},
      {".5", 0, none},
      {"1.X", 0, none},
      {"X", 0, none},
      {"", 0, none},
      {"%", 0, none},
      {"-32000", 0, none},  // the invalid mark
      {"$8300", 0, none},
      {"-3200.0", 0, none},
      {"-31999", 0, -31999},
      {"FINAL", 125, 124},
      {"FILMLENGTH", 125, 125},
      {"FINAL", -32768, 32767},
      {"FINAL", -31999, none},
      {"FINAL", none, none},  // the length line has no length to refer to
      {"FILMLENGTH", none, none},
      // Only the first 20 characters count.
      {"00000000000000000012", 0, 12},
      {"000000000000000000123", 0, 12},
      {"0000000000000000001%%", 0, 1},
  };
  for (const Case& c : cases) {
    // A fresh generator per case; its state staying 0 shows that none of these tokens draws a
    // number.
    FilmRandom random;
    EXPECT_EQ(film_value(c.token, c.film_length, random), c.value) << c.token;
    EXPECT_EQ(random.state, 0u) << c.token;
  }
}

// Each case starts a fresh generator, and the random words of one case draw from it in turn, so a
// value depends on every draw before it, not only on its own word.
TEST(FilmValue, RandomWordsFollowOneGenerator) {
  // The generator starts at 0 in every program run: the first draw is 0.
  struct Case {
    std::vector<const char*> tokens;
    std::vector<int16_t> values;
  } cases[] = {
      {{"RANDOMSPEED"}, {-3}},
      {{"RANDOMX", "RANDOMY"}, {0, 6}},
      {{"RANDOM", "RANDOM", "RANDOMX", "RANDOMY", "RANDOMSPEED", "RANDOM%"}, {0, 8, 275, 40, -2, 171}},
  };
  for (const Case& c : cases) {
    FilmRandom random;
    for (size_t i = 0; i < c.tokens.size(); ++i) {
      EXPECT_EQ(film_value(c.tokens[i], 0, random), c.values[i]) << c.tokens[i] << " #" << i;
    }
  }
}

// The first token is skipped whatever it is ("X" works as well as a command word); blanks and tabs
// both separate tokens. With film length 100, FINAL gives 99.
TEST(FilmParameters, EveryTokenAfterTheFirst) {
  struct Case {
    const char* line;
    std::optional<std::vector<int16_t>> values;
  } cases[] = {
      {"MOVE 1 2 -3 $4", std::vector<int16_t>{1, 2, -3, 4}},
      {"   END   ", std::vector<int16_t>{}},
      {"", std::vector<int16_t>{}},
      {"X 1\t2", std::vector<int16_t>{1, 2}},
      {"MOVE 1 /2", std::nullopt},  // a switch token is a parameter too
      {"MOVE/1", std::nullopt},
      {"CUT FADELEFT END", std::vector<int16_t>{13, 3}},
      {"*TIME* FINAL", std::vector<int16_t>{99}},
  };
  for (const Case& c : cases) {
    FilmRandom random;
    EXPECT_EQ(film_parameters(c.line, 100, random), c.values) << c.line;
  }
}

// Several words share one entry's code: TIME and *TIME* are 3, MOVE and MOVETO are 4, STEREO and
// !SOUND are 28. Block words have negated kinds. SIZE is a value word (11) but no keyword, and
// lower case is never found.
TEST(FilmKeyword, Table) {
  struct Case {
    const char* token;
    int code;  // 0: no word
    int min, max;
  } cases[] = {
      {"END", 2, 0, 0},     {"*TIME*", 3, 1, 1},  {"TIME", 3, 1, 1},   {"MOVE", 4, 4, 7},   {"MOVETO", 4, 4, 7},
      {"SPEED", 5, 4, 7},   {"WINDOW", 11, 4, 4}, {"????", 14, 2, 2},  {"SOUND", 25, 4, 4}, {"STEREO", 28, 7, 7},
      {"!SOUND", 28, 7, 7}, {">END", -1, 0, 0},   {">VIEW", -2, 0, 0}, {">CUST", -3, 0, 0}, {">PLTT", -4, 0, 0},
      {">VOIC", -5, 0, 0},  {"SIZE", 0, 0, 0},    {"move", 0, 0, 0},   {"MOVES", 0, 0, 0},  {"", 0, 0, 0},
      {">", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const FilmKeyword* k = film_keyword(c.token);
    if (c.code == 0) {
      EXPECT_EQ(k, nullptr) << c.token;
      continue;
    }
    ASSERT_NE(k, nullptr) << c.token;
    EXPECT_EQ(k->code, c.code) << c.token;
    EXPECT_EQ(k->min, c.min) << c.token;
    EXPECT_EQ(k->max, c.max) << c.token;
  }
}

// Some commands name their first values: TIME shows 0 as Start and tenths as seconds; SOUND adds
// "%" to its second value only when the first is On, and names 128 and 255 in fifth place; values
// without a name, and opcodes without a word, stay decimal, the latter quoted.
TEST(FilmText, CommandLines) {
  struct Case {
    int16_t opcode;
    std::vector<int16_t> parameters;
    const char* text;
  } cases[] = {
      {2, {}, "END"},
      {3, {0}, "*TIME* Start"},
      {3, {25}, "*TIME* 2.5"},
      {3, {30, 7}, "*TIME* 3.0 7"},
      {3, {-25}, "*TIME* -2.-5"},
      {3, {}, "*TIME*"},
      {4, {1, -2, 3, 4}, "MOVE 1 -2 3 4"},
      {8, {-1, 4}, "ANIMATE Backwards 4"},
      {8, {1, 0}, "ANIMATE Forwards 0"},
      {8, {0, 0}, "ANIMATE Off 0"},
      {8, {2, 0}, "ANIMATE 2 0"},
      {13, {0}, "SWITCH Off"},
      {13, {1}, "SWITCH On"},
      {13, {5}, "SWITCH 5"},
      {18, {13, 3}, "CUT FadeLeft End"},
      {18, {2, 1}, "CUT Clear 1"},
      {18, {2333, 4}, "CUT FadeToBlack New"},
      {18, {23, 2}, "CUT Stop Old"},
      {18, {99, -1}, "CUT 99 -1"},
      {18, {21}, "CUT FadeUpDown"},
      {25, {1, 80, 2, 3}, "SOUND On 80% 2 3"},
      {25, {1, 80, 2, 3, 128, 9}, "SOUND On 80% 2 3 Center 9"},
      {25, {1, 80, 2, 3, 255}, "SOUND On 80% 2 3 Right"},
      {25, {1, 80, 2, 3, 7}, "SOUND On 80% 2 3 7"},
      {25, {1, 80}, "SOUND On 80%"},
      {25, {0, 80, 2, 3}, "SOUND Off 80 2 3"},
      {25, {2, 80, 2, 3}, "SOUND 2 80 2 3"},
      {14, {1, 2}, "???? 1 2"},
      {21, {5, 6}, "\"21\" 5 6"},
      {-1, {}, "\"-1\""},
      {12, {-32768, 32767}, "\"12\" -32768 32767"},
  };
  for (const Case& c : cases) {
    FilmRecord r{c.opcode, c.parameters};
    EXPECT_EQ(film_word(r.opcode) + film_parameter_text(r), c.text);
  }
}

// The sign goes in front of the whole text, so -5 gives "-0.5"; the two int16 extremes show the
// widest texts.
TEST(FilmText, LengthInSeconds) {
  struct Case {
    int16_t tenths;
    const char* text;
  } cases[] = {{25, "2.5"},   {30, "3.0"},       {0, "0.0"},         {-5, "-0.5"},
               {-25, "-2.5"}, {32767, "3276.7"}, {-32768, "-3276.8"}};
  for (const Case& c : cases) EXPECT_EQ(film_length_text(c.tenths), c.text);
}

// Every field is little-endian: the length 0x12345678 is written 78 56 34 12 and record_count -2
// is FE FF.
TEST(FilmLayout, HeadersAndRecords) {
  FilmBlockHeader h;
  h.type = {'V', 'I', 'E', 'W'};
  h.name = {'s', 'c', 'e', 'n', 'e', 0, 0, 0};
  h.length = 0x12345678;
  h.block_kind = 2;
  h.record_count = -2;
  h.records_size = 0xABCD;
  auto bytes = encode_block_header(h);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()),
            (std::vector<uint8_t>{'V', 'I',  'E',  'W',  's',  'c', 'e', 'n',  'e',  0,    0,
                                  0,   0x78, 0x56, 0x34, 0x12, 2,   0,   0xFE, 0xFF, 0xCD, 0xAB}));
  FilmBlockHeader back = decode_block_header(bytes.data(), bytes.size());
  EXPECT_EQ(encode_block_header(back), bytes);
  // Decoding only the 18 bytes of an END block leaves both counts at zero.
  FilmBlockHeader end = decode_block_header(bytes.data(), kFilmEndBlockSize);
  EXPECT_EQ(end.record_count, 0);
  EXPECT_EQ(end.records_size, 0);

  // The record length 8 is 4 + 2 x 2 parameters; -1 is FF FF.
  EXPECT_EQ(encode_record({21, {5, -1}}), (std::vector<uint8_t>{8, 0, 21, 0, 5, 0, 0xFF, 0xFF}));
  auto head = encode_film_header({4, -5, 2});
  EXPECT_EQ(std::vector<uint8_t>(head.begin(), head.end()), (std::vector<uint8_t>{4, 0, 0xFB, 0xFF, 2, 0}));
  EXPECT_EQ(decode_film_header(head).film_length, -5);
}

// A script of lines in memory; each report keeps the number of the line
// given last, as a makefile's would.
struct Script : FilmScript {
  std::vector<std::string> lines;
  size_t given = 0;
  std::vector<std::string> reports;

  explicit Script(std::vector<std::string> l) : lines(std::move(l)) {}
  // given is counted up even after the text has ended, so a report about the empty line past the
  // end names the line after the last one.
  std::string next_line() override { return given < lines.size() ? lines[given++] : (++given, std::string()); }
  void syntax_error(std::string_view message) override {
    reports.push_back(std::string(message) + " line: " + std::to_string(given));
  }
};

struct Compiled {
  bool ok = false;
  std::vector<uint8_t> film;
  std::vector<std::string> reports;
};

Compiled compile(std::vector<std::string> lines) {
  StringConsole console;
  MemoryFileSystem fs;
  RunContext rt(console, fs);
  Script script(std::move(lines));
  FilmRandom random;
  Compiled c;
  {
    File out(rt);
    // The file is committed whether or not compilation succeeded, so a failed compile still leaves
    // its partial bytes to inspect.
    EXPECT_TRUE(out.create("X.FLM"));
    c.ok = compile_film(script, out, random);
    EXPECT_EQ(io_failed(out), 0);
    EXPECT_TRUE(out.commit());
  }
  c.film = *fs.get("X.FLM");
  c.reports = script.reports;
  // All faults reach the caller through syntax_error, never through the console.
  EXPECT_EQ(console.text(), "") << "the compiler says nothing itself";
  return c;
}

// The text form of a film, as the extractor writes it (upper-cased, as the
// compiler reads it), and how the reading ended.
struct Text : FilmVisitor {
  std::vector<std::string> lines;
  static std::string block_line(const FilmBlockHeader& b) {
    return ">" + bytes_to_text(b.type.data(), 4) + " " + bytes_to_text(b.name.data(), 8);
  }
  // The length line is written with a trailing word; the round-trip test shows the compiler still
  // takes it back.
  void header(const FilmHeader& h) override { lines.push_back(film_length_text(h.film_length) + " SECONDS"); }
  void block(const FilmBlockHeader& b) override { lines.push_back(block_line(b)); }
  void record(const FilmRecord& r) override {
    std::string line = film_word(r.opcode) + film_parameter_text(r);
    // The extractor writes mixed case ("FadeLeft"), but the compiler expects upper-cased lines, as
    // a makefile's are.
    for (char& ch : line) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    lines.push_back(line);
  }
  void end(const FilmBlockHeader& b) override { lines.push_back(block_line(b)); }
};

struct Read {
  FilmRead outcome;
  std::vector<std::string> lines;
  std::string console;
  bool fault_left;  // the file's own fault after the read
};

Read read(const std::vector<uint8_t>& film) {
  StringConsole console;
  MemoryFileSystem fs;
  RunContext rt(console, fs);
  fs.put("X.FLM", film);
  File in(rt);
  EXPECT_TRUE(in.open_read("X.FLM"));
  Text text;
  const FilmRead outcome = read_film(in, text);
  // Whether a fault is left on the file after reading, so a short read can be told apart from a
  // clean stop.
  const bool fault_left = io_failed(in) != 0;
  return {outcome, text.lines, console.text(), fault_left};
}

// Each value becomes two little-endian bytes; the unsigned cast lets -1 become FF FF.
std::vector<uint8_t> words(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(unsigned(v) >> 8));
  }
  return out;
}

// Zero-filled to a fixed size, as the type and name fields are.
std::vector<uint8_t> padded(std::string_view s, size_t size) {
  std::vector<uint8_t> out(s.begin(), s.end());
  out.resize(size, 0);
  return out;
}

TEST(FilmCompile, LayoutAndTextComeBack) {
  const Compiled c = compile({"3.0", ">VIEW SCENE", "*TIME* 0", "END", ">END"});
  ASSERT_TRUE(c.ok);
  std::vector<uint8_t> want;
  // The header is format 4, 30 tenths for "3.0" and one block. The VIEW block's 32 bytes are its
  // 22-byte header and 10 bytes of records: TIME (length 6, opcode 3, parameter 0) and END (length
  // 4, opcode 2). Its kind is 2, with 2 records and 10 record bytes. The END block is 18 bytes
  // long with kind 1, and its name stays zero. The name "SCENE" is stored lower case.
  for (const auto& part : {words({4, 30, 1}), padded("VIEW", 4), padded("scene", 8), words({32, 0}), words({2, 2, 10}),
                           words({6, 3, 0}), words({4, 2}), padded("END", 4), padded("", 8), words({18, 0, 1})}) {
    want.insert(want.end(), part.begin(), part.end());
  }
  EXPECT_EQ(c.film, want);

  // A film of every kind of line, through its text and back, is the same.
  const Compiled full = compile({"12.5", ">VIEW SCENE", "*TIME* 1.5", "MOVE -1 2 3 4 5 6 7", "SOUND ON 80% 2 3", "END",
                                 ">DELT D", "CUT FADELEFT END", "\"21\" 1 2 3 4 5 6 7 8 9 10", "END", ">END FINAL"});
  ASSERT_TRUE(full.ok) << (full.reports.empty() ? "" : full.reports.front());
  const Read text = read(full.film);
  ASSERT_EQ(text.outcome, FilmRead::whole);
  const Compiled again = compile(text.lines);
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(again.film, full.film);
}

// A damaged film is read up to where it is damaged, never past it.
TEST(FilmRead, DamagedFiles) {
  // Read whole, this film gives seven lines: the length, two block lines, CUE, two ENDs and the
  // closing block.
  const std::vector<uint8_t> film = compile({"1", ">VIEW A", "CUE 1", "END", ">DELT B", "END", ">END"}).film;
  const size_t lines = read(film).lines.size();
  ASSERT_EQ(lines, 7u);
  // Cut anywhere, it ends early, with the short read left in its fault.
  for (size_t cut = 0; cut < film.size(); ++cut) {
    // Every proper prefix, down to an empty file, must end early without printing anything.
    const Read r = read(std::vector<uint8_t>(film.begin(), film.begin() + ptrdiff_t(cut)));
    EXPECT_EQ(r.outcome, FilmRead::ended_early) << cut;
    EXPECT_TRUE(r.fault_left) << cut;
    EXPECT_LT(r.lines.size(), lines) << cut;
    EXPECT_EQ(r.console, "") << cut;
  }
  // A record whose length no record has: odd, shorter than its header, or
  // longer than ten parameters.
  for (int length : {5, 2, 26}) {
    std::vector<uint8_t> bad = film;
    // Offset 6 + 22 is past the film header and the first block header: the low byte of the first
    // record's length.
    bad[6 + 22] = uint8_t(length);  // the first record's length
    const Read r = read(bad);
    EXPECT_EQ(r.outcome, FilmRead::bad_record) << length;
    EXPECT_EQ(r.console, "Error: Invalid command record length " + std::to_string(length) + " file: X.FLM\n");
    // Only the length line and the first block line are handed over before the bad record stops
    // the read.
    EXPECT_EQ(r.lines.size(), 2u) << length;
  }
}

// Every fault is said through the script, against the line given last.
TEST(FilmCompile, FaultsAreSaidAgainstTheirLine) {
  struct Case {
    std::vector<std::string> lines;
    const char* report;
  } cases[] = {
      {{"X"}, "Bad value: X line: 1"},
      {{"1", "END"}, "Block identifier expected line: 2"},
      {{"1", ">VIEW A", "MOVE 1 2 3 4 5"}, "Wrong number of parameters line: 3"},
      {{"1", ">VIEW A", "-MOVE 1 2 3 4"}, "Unknown keyword -MOVE line: 3"},
      {{"1", ">VIEW A", "END", ">VIEW B", "LAYER 1"}, "Unknown keyword  line: 6"},
  };
  for (const Case& c : cases) {
    const Compiled compiled = compile(c.lines);
    EXPECT_FALSE(compiled.ok) << c.report;
    EXPECT_EQ(compiled.reports, std::vector<std::string>{c.report});
  }
}

}  // namespace
}  // namespace kit

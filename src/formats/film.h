// FILM scripts: the game's timed scripts of blocks (a view, a delta picture,
// an animation, a palette, a sound ...) each holding numbered commands with
// signed 16-bit parameters. Both directions live here: the file layout, the
// command and value words of the text form, the compiler of the text form,
// and the words and parameter text that the extractor writes back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/cmdline.h"
#include "common/file.h"

namespace kit {

// ---------------------------------------------------------------- layout

inline constexpr uint16_t kFilmFormatWord = 4;
inline constexpr size_t kFilmHeaderSize = 6;  // format word, length, block count
inline constexpr size_t kFilmBlockHeaderSize = 22;
inline constexpr size_t kFilmEndBlockSize = 18;     // a block header without its counts
inline constexpr size_t kFilmRecordHeaderSize = 4;  // record length, opcode
inline constexpr size_t kFilmMaxParameters = 10;    // what one record may hold
inline constexpr int16_t kFilmEndOpcode = 2;        // closes a block
inline constexpr int16_t kFilmEndBlockKind = 1;
// The value that stands for "not a value" when a token is evaluated; a token
// that comes out as this value is refused too.
inline constexpr int16_t kFilmInvalid = -32000;

struct FilmHeader {
  uint16_t format_word = kFilmFormatWord;
  int16_t film_length = 0;  // tenths of a second
  int16_t block_count = 0;  // blocks before the closing END block
};

// A block header. The closing END block is the first 18 bytes of one, with
// `block_kind` 1 and `length` 18.
struct FilmBlockHeader {
  std::array<uint8_t, 4> type{};           // "VIEW", ... or "END" and a zero byte
  std::array<uint8_t, 8> name{};           // lower case, zero bytes after it
  uint32_t length = kFilmBlockHeaderSize;  // the header and all its records
  int16_t block_kind = 0;
  int16_t record_count = 0;
  uint16_t records_size = 0;  // bytes of all records of the block
};

// One command: its opcode and its parameters (at most kFilmMaxParameters in
// a file).
struct FilmRecord {
  int16_t opcode = 0;
  std::vector<int16_t> parameters;

  // 4 + 2 x the number of parameters.
  size_t size() const { return kFilmRecordHeaderSize + 2 * parameters.size(); }
};

std::array<uint8_t, kFilmHeaderSize> encode_film_header(const FilmHeader& header);
FilmHeader decode_film_header(const std::array<uint8_t, kFilmHeaderSize>& bytes);
std::array<uint8_t, kFilmBlockHeaderSize> encode_block_header(const FilmBlockHeader& header);
// Reads the first 18 bytes (an END block) or all 22.
FilmBlockHeader decode_block_header(const uint8_t* bytes, size_t size);
std::vector<uint8_t> encode_record(const FilmRecord& record);

// A record's first four bytes: its length in bytes (header and parameters)
// and its opcode.
struct FilmRecordHeader {
  uint16_t length = 0;
  int16_t opcode = 0;
};
FilmRecordHeader decode_record_header(const uint8_t* bytes);  // kFilmRecordHeaderSize bytes
// Whether a record of this length can be in a FILM file: the header and
// whole parameters, at most kFilmMaxParameters of them.
bool film_record_length_fits(uint16_t length);
// The record of a header whose length fits and the parameter bytes after it.
FilmRecord decode_record(const FilmRecordHeader& header, const uint8_t* parameters);

// ---------------------------------------------------------------- reading

// What read_film finds, in the order of the file.
class FilmVisitor {
 public:
  virtual ~FilmVisitor() = default;
  virtual void header(const FilmHeader& header) = 0;
  // A block's header; its records follow.
  virtual void block(const FilmBlockHeader& block) = 0;
  virtual void record(const FilmRecord& record) = 0;
  // The closing END block (its first 18 bytes).
  virtual void end(const FilmBlockHeader& end_block) = 0;
};

enum class FilmRead {
  whole,
  ended_early,  // the file ended first: the short read is left in its own fault
  bad_record,   // a record's length that no FILM record has, reported
};

// Reads a FILM file from its position, handing what it finds to `visitor`.
// It goes by the counts and by each record's length only, and stops at the
// end of the file or at a record whose length is not a record's (after
// "Error: Invalid command record length <n> file: <name>"), so a damaged
// file is never read past what it holds.
[[nodiscard]] FilmRead read_film(File& in, FilmVisitor& visitor);

// ---------------------------------------------------------------- words

// A command word (code above 0) or a block word (the block kind negated).
// A command takes either `min` or `max` parameters, nothing in between.
struct FilmKeyword {
  std::string_view word;
  int16_t code;
  uint8_t min, max;
};

// The entry of the upper-case token, or null when it is no word.
const FilmKeyword* film_keyword(std::string_view token);

// The script's pseudo-random generator: state 0 at program start, never
// seeded from the clock, so a makefile always compiles to the same file.
struct FilmRandom {
  uint32_t state = 0;
  // One of n values, 0 .. n-1.
  uint32_t draw(uint32_t n);
};

// The value of one parameter token (upper case): a number (low 16 bits), a
// value word, or seconds and tenths ("2.5" is 25); a final "%" is dropped.
// `film_length` is the value of the script's length line, or nullopt while
// that line itself is evaluated (FINAL and FILMLENGTH have no value there).
// nullopt for a token that is no value, and for one whose value is the
// invalid mark.
std::optional<int16_t> film_value(std::string_view token, std::optional<int16_t> film_length, FilmRandom& random);

// The values of every token of `line` after the first, switch tokens
// included; nullopt when any of them is no value.
std::optional<std::vector<int16_t>> film_parameters(std::string_view line, int16_t film_length, FilmRandom& random);

// ---------------------------------------------------------------- compiling

// The text form of a script as the compiler takes it from its caller: one
// line at a time, already cut at its first "#" and upper-cased (a makefile
// block's lines, for texpack), and a way back to the caller for saying what
// is wrong with the line given last (texpack adds the makefile's line
// number).
class FilmScript {
 public:
  virtual ~FilmScript() = default;
  // The next line of the script; an empty line once the text has ended.
  virtual std::string next_line() = 0;
  // The line given last cannot be compiled: "Unknown keyword X", "Wrong
  // number of parameters", ...
  virtual void syntax_error(std::string_view message) = 0;
};

// Compiles a script into a FILM file, written front to back into a newly
// created file. The script is the length line, then blocks: a block line
// (a block word and a name), command lines up to an END command; it ends with
// a ">END" line, or with a line without tokens where a block line is expected
// (the END block is then named UNTITLED). Each block's header and the file's
// block count are written in place once known. False after a syntax_error;
// the file is then incomplete. Transfer faults are left in the file's own
// fault.
[[nodiscard]] bool compile_film(FilmScript& script, File& out, FilmRandom& random);

// ---------------------------------------------------------------- text

// The command word of the opcode, or the opcode in decimal between double
// quotes, which the compiler reads back as a numbered command.
std::string film_word(int16_t opcode);

// The record's parameters as text, each piece beginning with a blank; some
// commands show their first parameters as words. Only the parameters the
// record holds are written.
std::string film_parameter_text(const FilmRecord& record);

// A film length in seconds with one decimal: 25 gives "2.5", -5 gives "-0.5".
std::string film_length_text(int16_t tenths);

}  // namespace kit

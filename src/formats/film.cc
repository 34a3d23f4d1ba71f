/*
 * Converts films between three forms: the binary file, made of a header, blocks of 16-bit records
 * and a closing END block; a script of text lines; and text that shows records again. read_film
 * walks the file in order and hands each header, block and record to a FilmVisitor. compile_film
 * goes the other way: it turns script lines into values through film_value and the keyword tables,
 * writes placeholder headers, and patches their counts and lengths once each block and the whole
 * film are done. film_word and film_parameter_text turn opcodes and parameters back into script
 * words.
 */
#include "formats/film.h"

#include "common/bytes.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <limits>

#include "common/names.h"

namespace kit {

// ---------------------------------------------------------------- layout

std::array<uint8_t, kFilmHeaderSize> encode_film_header(const FilmHeader& header) {
  std::array<uint8_t, kFilmHeaderSize> out{};
  put16(&out[0], header.format_word);
  // The signed length and count are stored as their 16-bit bit patterns; decode_film_header casts
  // them back to signed.
  put16(&out[2], uint16_t(header.film_length));
  put16(&out[4], uint16_t(header.block_count));
  return out;
}

FilmHeader decode_film_header(const std::array<uint8_t, kFilmHeaderSize>& bytes) {
  return {get16(&bytes[0]), int16_t(get16(&bytes[2])), int16_t(get16(&bytes[4]))};
}

std::array<uint8_t, kFilmBlockHeaderSize> encode_block_header(const FilmBlockHeader& header) {
  std::array<uint8_t, kFilmBlockHeaderSize> out{};
  // Layout: 4 type bytes at offset 0, 8 name bytes at 4, the 32-bit length at 12, then kind,
  // record count and records size as 16-bit words at 16, 18 and 20.
  std::copy(header.type.begin(), header.type.end(), out.begin());
  std::copy(header.name.begin(), header.name.end(), out.begin() + 4);
  put32(&out[12], header.length);
  put16(&out[16], uint16_t(header.block_kind));
  put16(&out[18], uint16_t(header.record_count));
  put16(&out[20], header.records_size);
  return out;
}

FilmBlockHeader decode_block_header(const uint8_t* bytes, size_t size) {
  FilmBlockHeader h;
  std::copy(bytes, bytes + 4, h.type.begin());
  std::copy(bytes + 4, bytes + 12, h.name.begin());
  h.length = get32(bytes + 12);
  h.block_kind = int16_t(get16(bytes + 16));
  // The closing END block is decoded from kFilmEndBlockSize bytes. When that is shorter than a
  // full block header, the record count and records size are not read and keep FilmBlockHeader's
  // defaults.
  if (size >= kFilmBlockHeaderSize) {
    h.record_count = int16_t(get16(bytes + 18));
    h.records_size = get16(bytes + 20);
  }
  return h;
}

std::vector<uint8_t> encode_record(const FilmRecord& record) {
  std::vector<uint8_t> out(record.size());
  put16(&out[0], uint16_t(record.size()));
  put16(&out[2], uint16_t(record.opcode));
  for (size_t i = 0; i < record.parameters.size(); ++i) put16(&out[4 + 2 * i], uint16_t(record.parameters[i]));
  return out;
}

FilmRecordHeader decode_record_header(const uint8_t* bytes) { return {get16(bytes), int16_t(get16(bytes + 2))}; }

bool film_record_length_fits(uint16_t length) {
  // A valid length covers the record header, is even so the parameters are whole 16-bit words, and
  // leaves room for at most kFilmMaxParameters of them. read_film checks this before reading
  // parameters into its fixed buffer.
  return length >= kFilmRecordHeaderSize && length % 2 == 0 && length <= kFilmRecordHeaderSize + 2 * kFilmMaxParameters;
}

FilmRecord decode_record(const FilmRecordHeader& header, const uint8_t* parameters) {
  FilmRecord record;
  record.opcode = header.opcode;
  // header.length must already have passed film_record_length_fits, so the subtraction cannot go
  // below zero and count is at most kFilmMaxParameters.
  const size_t count = (header.length - kFilmRecordHeaderSize) / 2;
  for (size_t i = 0; i < count; ++i) record.parameters.push_back(int16_t(get16(parameters + 2 * i)));
  return record;
}

// ---------------------------------------------------------------- reading

FilmRead read_film(File& in, FilmVisitor& visitor) {
  // take succeeds only when all n bytes arrive. A short read at any point returns ended_early, and
  // the visitor keeps only what it was given so far.
  auto take = [&](void* buffer, size_t n) { return read_block(in, buffer, n) == n; };
  std::array<uint8_t, kFilmHeaderSize> head;
  if (!take(head.data(), head.size())) return FilmRead::ended_early;
  const FilmHeader header = decode_film_header(head);
  visitor.header(header);
  // block_count is signed, so a count of 0 or less reads no blocks and goes straight to the END
  // block. record_count below works the same way.
  for (int b = 0; b < header.block_count; ++b) {
    std::array<uint8_t, kFilmBlockHeaderSize> bytes;
    if (!take(bytes.data(), bytes.size())) return FilmRead::ended_early;
    const FilmBlockHeader block = decode_block_header(bytes.data(), bytes.size());
    visitor.block(block);
    for (int r = 0; r < block.record_count; ++r) {
      uint8_t record_head[kFilmRecordHeaderSize];
      if (!take(record_head, sizeof record_head)) return FilmRead::ended_early;
      const FilmRecordHeader record = decode_record_header(record_head);
      // The length is checked before the parameters are read, since the parameters buffer holds
      // only 2 * kFilmMaxParameters bytes.
      if (!film_record_length_fits(record.length)) {
        report_file_error(in.context(), "Invalid command record length " + std::to_string(record.length), in);
        return FilmRead::bad_record;
      }
      uint8_t parameters[2 * kFilmMaxParameters];
      if (!take(parameters, record.length - kFilmRecordHeaderSize)) return FilmRead::ended_early;
      visitor.record(decode_record(record, parameters));
    }
  }
  std::array<uint8_t, kFilmEndBlockSize> end;
  if (!take(end.data(), end.size())) return FilmRead::ended_early;
  visitor.end(decode_block_header(end.data(), end.size()));
  return FilmRead::whole;
}

// ---------------------------------------------------------------- words

namespace {

// Each entry is a word, its code, and the smallest and largest parameter counts it accepts.
// Positive codes are command opcodes. Negative codes mark block words, whose negation becomes the
// block kind, so >DELT, >ANIM and >CUST give the same kind. TIME and *TIME* share an opcode, as do
// STEREO and !SOUND.
constexpr FilmKeyword kKeywords[] = {
    {"END", 2, 0, 0},      {"*TIME*", 3, 1, 1},  {"MOVE", 4, 4, 7},     {"SPEED", 5, 4, 7},  {"LAYER", 6, 1, 1},
    {"FRAME", 7, 2, 2},    {"ANIMATE", 8, 2, 2}, {"CUE", 9, 1, 1},      {"VAR", 10, 2, 2},   {"WINDOW", 11, 4, 4},
    {"SWITCH", 13, 1, 1},  {"????", 14, 2, 2},   {"PALETTE", 15, 1, 1}, {"CUT", 18, 2, 2},   {"LOOP", 20, 1, 1},
    {"PRELOAD", 24, 1, 1}, {"SOUND", 25, 4, 4},  {"STEREO", 28, 7, 7},  {"TIME", 3, 1, 1},   {"!SOUND", 28, 7, 7},
    {"MOVETO", 4, 4, 7},   {">END", -1, 0, 0},   {">VIEW", -2, 0, 0},   {">DELT", -3, 0, 0}, {">ANIM", -3, 0, 0},
    {">CUST", -3, 0, 0},   {">PLTT", -4, 0, 0},  {">VOIC", -5, 0, 0},
};

enum class Special : uint8_t { none, random_x, random_y, random, random_speed, final, film_length };

struct ValueWord {
  std::string_view word;
  int16_t value;
  Special special = Special::none;
};

// Words usable as parameter values. The first entry with the token's exact spelling wins. Entries
// with a Special value are computed in word_value instead of taken from value.
constexpr ValueWord kValueWords[] = {
    {"NORMAL", 0},
    {"SPECIAL", 128},
    {"RANDOMX", 0, Special::random_x},
    {"RANDOMY", 0, Special::random_y},
    {"RANDOM", 0, Special::random},
    {"RANDOMSPEED", 0, Special::random_speed},
    {"STRANGE", 64},
    {"START", 0},
    {"FINAL", 0, Special::final},
    {"OFF", 0},
    {"ON", 1},
    {"FORWARDS", 1},
    {"BACKWARDS", -1},
    {"SET", 0},
    {"END", 3},
    {"*TIME*", 3},
    {"TIME", 3},
    {"MOVE", 4},
    {"MOVETO", 4},
    {"SPEED", 5},
    {"LAYER", 6},
    {"FRAME", 7},
    {"ANIMATE", 8},
    {"CUE", 9},
    {"VAR", 10},
    {"SIZE", 11},
    {"[TWELVE]", 12},
    {"SWITCH", 13},
    {"????", 14},
    {"PALETTE", 15},
    {"[SIXTEEN]", 16},
    {"[SEVENTEEN]", 17},
    {"CUT", 18},
    {"[NINETEEN]", 19},
    {"LOOP", 20},
    {"[TWENTYONE]", 21},
    {"[TWENTYTWO]", 22},
    {"[TWENTYTHREE]", 23},
    {"PRELOAD", 24},
    {"SOUND", 25},
    {"[TWENTYSIX]", 26},
    {"[TWENTYSEVEN]", 27},
    {"!SOUND", 28},
    {"STEREO", 28},
    {"CENTER", 127},
    {"MIDDLE", 128},
    {"LEFT", 0},
    {"RIGHT", 255},
    {"ABOVE", -200},
    {"BELOW", 200},
    {"DOUBLEABOVE", -400},
    {"DOUBLEBELOW", 400},
    {"STAGELEFT", -320},
    {"STAGERIGHT", 320},
    {"DOUBLELEFT", -640},
    {"DOUBLERIGHT", 640},
    {"CENTERLEFT", 63},
    {"MIDDLELEFT", 64},
    {"CENTERRIGHT", 191},
    {"MIDDLERIGHT", 192},
    {"SWAP", 1},
    {"CLEAR", 2},
    {"DIRTY", 3},
    {"FADERIGHT", 12},
    {"FADELEFT", 13},
    {"FADEUP", 14},
    {"FADEDOWN", 15},
    {"FADEUPDOWN", 21},
    {"STOP", 23},
    {"FADETOBLACK", 2333},
    {"LOAD", 1},
    {"OLD", 2},
    {"FINISH", 3},
    {"NEW", 4},
    {"FILMLENGTH", 0, Special::film_length},
};

std::optional<int16_t> number16(std::string_view text) {
  std::optional<int32_t> n = read_number(text);
  if (!n) return std::nullopt;
  // Wraps to 16 bits: 65535 gives -1, and 70000 gives 70000 - 65536 = 4464.
  return int16_t(uint16_t(uint32_t(*n)));
}

// The value of a word, before the invalid mark is tested.
std::optional<int16_t> word_value(std::string_view token, std::optional<int16_t> film_length, FilmRandom& random) {
  for (const ValueWord& w : kValueWords) {
    if (w.word != token) continue;
    switch (w.special) {
      case Special::none:
        return w.value;
      // Each random word takes one draw, so the values depend on the order of such words in the
      // script. RANDOMSPEED shifts draw(7) down by 3 so that it centres on 0.
      case Special::random_x:
        return int16_t(random.draw(320));
      case Special::random_y:
        return int16_t(random.draw(200));
      case Special::random:
        return int16_t(random.draw(256));
      case Special::random_speed:
        return int16_t(int32_t(random.draw(7)) - 3);
      // The length line itself has no length yet to refer to.
      case Special::final:
        if (!film_length) return std::nullopt;
        // One less than the film length, wrapping in 16 bits, so a length of 0 gives -1.
        return int16_t(uint16_t(*film_length) - 1u);
      case Special::film_length:
        return film_length;
    }
  }
  return std::nullopt;
}

}  // namespace

const FilmKeyword* film_keyword(std::string_view token) {
  // An exact, case-sensitive match. The result is null for any word not in kKeywords.
  for (const FilmKeyword& k : kKeywords) {
    if (k.word == token) return &k;
  }
  return nullptr;
}

uint32_t FilmRandom::draw(uint32_t n) {
  // A linear congruential step, then the top 32 bits of state * n, which lies in 0..n-1 while
  // state stays below 2^32. The same starting state replays the same draws.
  state = state * 134775813u + 1u;
  return uint32_t((uint64_t(state) * n) >> 32);
}

std::optional<int16_t> film_value(std::string_view token, std::optional<int16_t> film_length, FilmRandom& random) {
  // Only the first 20 characters count, and one trailing % is dropped, so 50% reads as 50.
  token = token.substr(0, 20);
  if (!token.empty() && token.back() == '%') token.remove_suffix(1);
  std::optional<int16_t> value = number16(token);
  // A number is tried first, then a word, then seconds and tenths. For example, 12.3 gives 10 * 12
  // + 3 = 123, and 12.34 also gives 123.
  if (!value) value = word_value(token, film_length, random);
  if (!value) {
    // Seconds and tenths: only the one character after the first "." counts.
    size_t dot = token.find('.');
    if (dot != std::string_view::npos) {
      std::optional<int16_t> seconds = number16(token.substr(0, dot));
      std::optional<int16_t> tenths = number16(token.substr(dot + 1, 1));
      if (seconds && tenths) value = int16_t(uint16_t(10u * uint16_t(*seconds) + uint16_t(*tenths)));
    }
  }
  // A value equal to kFilmInvalid is refused whichever way it was reached, a wrapped number
  // included.
  if (value == kFilmInvalid) return std::nullopt;
  return value;
}

std::optional<std::vector<int16_t>> film_parameters(std::string_view line, int16_t film_length, FilmRandom& random) {
  std::vector<int16_t> values;
  std::string token;
  // The first token is the command word and is skipped. An empty line gives no parameters, and one
  // bad token refuses the whole line.
  size_t pos = next_token(line, 0, token);
  if (token.empty()) return values;
  for (;;) {
    pos = next_token(line, pos, token);
    if (token.empty()) break;
    std::optional<int16_t> v = film_value(token, film_length, random);
    if (!v) return std::nullopt;
    values.push_back(*v);
  }
  return values;
}

// ---------------------------------------------------------------- compiling

namespace {

// A line where a block is expected, already split into `record`: a block word
// and an optional name fill `header`. A line without tokens ends the film:
// `header` is then the END block named UNTITLED, as is a ">END" line with its
// own name. False after a syntax report.
bool compile_block_line(FilmScript& script, const CommandRecord& record, FilmBlockHeader& header) {
  // Starts from a default header so that no field of an earlier block carries over.
  header = FilmBlockHeader{};
  const std::string& word = record.fields[0];
  if (word.empty()) {
    // The film ends on a line without tokens.
    header.type = {'E', 'N', 'D', 0};
    const std::string_view untitled = "UNTITLED";
    std::copy(untitled.begin(), untitled.end(), header.name.begin());
    header.length = kFilmEndBlockSize;
    header.block_kind = kFilmEndBlockKind;
    return true;
  }
  const FilmKeyword* keyword = film_keyword(word);
  if (!keyword) {
    script.syntax_error("Unknown keyword " + word);
    return false;
  }
  if (keyword->code > 0) {
    script.syntax_error("Block identifier expected");
    return false;
  }
  const std::string& name = record.fields[1];
  // Longer names are refused here instead of being cut short by the copy below.
  if (name.size() > header.name.size()) {
    script.syntax_error("Filename must be <=8 characters");
    return false;
  }
  // The type is the keyword without its leading >, up to 4 characters: >DELT gives DELT, and >END
  // gives END with its fourth byte left 0.
  std::string_view type = std::string_view(keyword->word).substr(1, header.type.size());
  std::copy_n(type.begin(), std::min(type.size(), header.type.size()), header.type.begin());
  // Names are stored in lower case, up to the 8 bytes of the field.
  const std::string lower = lower_string(name);
  std::copy_n(lower.begin(), std::min(lower.size(), header.name.size()), header.name.begin());
  // The kind is the negated keyword code, so >PLTT gives 4. The length starts at the header size
  // and grows in compile_film by each record.
  header.block_kind = int16_t(-keyword->code);
  header.length = header.block_kind == kFilmEndBlockKind ? kFilmEndBlockSize : kFilmBlockHeaderSize;
  return true;
}

// A command line inside a block, split with "-" as a field: a command word, or
// an opcode between double quotes, and its parameters. False after a syntax
// report.
bool compile_command_line(FilmScript& script, const CommandRecord& record, int16_t film_length, FilmRandom& random,
                          FilmRecord& out) {
  const std::string& first = record.fields[0];
  const FilmKeyword* keyword = nullptr;
  if (!first.empty() && first[0] == '"') {
    // "21" is opcode 21: the first and the last character are dropped.
    std::string inner = first.size() >= 2 ? first.substr(1, first.size() - 2) : std::string();
    std::optional<int16_t> opcode = number16(inner);
    if (!opcode) {
      script.syntax_error("Invalid number: " + inner);
      return false;
    }
    out.opcode = *opcode;
  } else {
    keyword = film_keyword(first);
    if (!keyword) {
      script.syntax_error("Unknown keyword " + first);
      return false;
    }
    // A block word here means the block being compiled was not closed by an END command.
    if (keyword->code < 0) {
      script.syntax_error("Every block must end with END command");
      return false;
    }
    out.opcode = keyword->code;
  }
  // The whole line is tokenised again; film_parameters skips its first token, the command word or
  // quoted opcode.
  std::optional<std::vector<int16_t>> values = film_parameters(record.line, film_length, random);
  if (!values) {
    script.syntax_error("Unrecognized parameters");
    return false;
  }
  size_t count = values->size();
  // A record holds at most 10 parameters; only a numbered command can ask for
  // more, and it is refused like a command word with a wrong count.
  bool wrong = count > kFilmMaxParameters || (keyword && count != keyword->min && count != keyword->max);
  // A keyword must get exactly its min or its max count: MOVE takes 4 or 7 parameters, and 5 is
  // refused.
  if (wrong) {
    script.syntax_error("Wrong number of parameters");
    return false;
  }
  out.parameters = std::move(*values);
  return true;
}

// Writes the first n bytes of a byte container. compile_film uses this to write only the leading
// kFilmEndBlockSize bytes of an encoded block header.
void write_bytes(File& out, const auto& bytes, size_t n) { write_block(out, bytes.data(), n); }

// Writes `bytes` at `position` and comes back to where the file stood.
void patch(File& out, uint64_t position, const auto& bytes) {
  // The end position is saved first because the patched bytes lie before it; writing resumes there
  // afterwards.
  const uint64_t end = out.tell();
  out.seek(position);
  write_bytes(out, bytes, bytes.size());
  out.seek(end);
}

}  // namespace

// Lines must come in this order: the film length; then, for each block, a block line and command
// lines up to an END command; and last, a line without tokens or a >END block line. Any syntax
// report returns false at once, without patching the headers written so far.
bool compile_film(FilmScript& script, File& out, FilmRandom& random) {
  CommandRecord record;
  // The length line and block lines take "-" as a switch; command lines keep
  // a leading "-" as a field, and a double quote as a character of their own
  // (numbered commands are written between quotes).
  auto next = [&](bool minus_switches) {
    std::string line = script.next_line();
    split_line(line, record, minus_switches, minus_switches ? Quoting::names : Quoting::none);
  };

  next(true);
  const std::string length_text = record.fields[0];
  // The length line is read without a film length, so FILMLENGTH and FINAL give no value there and
  // end in "Bad value".
  std::optional<int16_t> length = film_value(length_text, std::nullopt, random);
  if (!length) {
    script.syntax_error("Bad value: " + length_text);
    return false;
  }
  FilmHeader header;
  header.film_length = *length;
  // The header is written before its block count is known and is patched at header_at at the end.
  const uint64_t header_at = out.tell();
  write_bytes(out, encode_film_header(header), kFilmHeaderSize);

  FilmBlockHeader block;
  for (;;) {
    next(true);
    if (!compile_block_line(script, record, block)) return false;
    if (block.block_kind == kFilmEndBlockKind) break;
    // The counts are signed 16-bit fields; a reader would take a wrapped
    // count for none at all.
    if (header.block_count == std::numeric_limits<int16_t>::max()) {
      script.syntax_error("Too many blocks");
      return false;
    }
    // The block header is written now as a placeholder and patched at block_at after its END
    // command, once its counts and length are known.
    const uint64_t block_at = out.tell();
    write_bytes(out, encode_block_header(block), kFilmBlockHeaderSize);
    FilmRecord command;
    do {
      next(false);
      // command is reused: compile_command_line sets its opcode and parameters anew on each pass.
      // The loop ends on the END opcode, which is itself written and counted.
      if (!compile_command_line(script, record, header.film_length, random, command)) return false;
      // The block's record bytes are counted in a 16-bit field.
      if (block.records_size + command.size() > std::numeric_limits<uint16_t>::max()) {
        script.syntax_error("Too many commands in block");
        return false;
      }
      const std::vector<uint8_t> bytes = encode_record(command);
      write_bytes(out, bytes, bytes.size());
      block.records_size = uint16_t(block.records_size + command.size());
      // length began at the block header size, so after the loop it is the header plus all record
      // bytes.
      block.length += uint32_t(command.size());
      ++block.record_count;
    } while (command.opcode != kFilmEndOpcode);
    patch(out, block_at, encode_block_header(block));
    ++header.block_count;
  }

  // block now holds the END header built by compile_block_line, and only its leading
  // kFilmEndBlockSize bytes are written.
  write_bytes(out, encode_block_header(block), kFilmEndBlockSize);
  // Patching last fills in the block count while leaving the file position after the END block.
  patch(out, header_at, encode_film_header(header));
  return true;
}

// ---------------------------------------------------------------- text

std::string film_word(int16_t opcode) {
  // Only one word per opcode is given back: *TIME* for 3 and STEREO for 28. Any other opcode is
  // written as a quoted number, the form compile_command_line reads as a numbered command.
  switch (opcode) {
    case 2:
      return "END";
    case 3:
      return "*TIME*";
    case 4:
      return "MOVE";
    case 5:
      return "SPEED";
    case 6:
      return "LAYER";
    case 7:
      return "FRAME";
    case 8:
      return "ANIMATE";
    case 9:
      return "CUE";
    case 10:
      return "VAR";
    case 11:
      return "WINDOW";
    case 13:
      return "SWITCH";
    case 14:
      return "????";
    case 15:
      return "PALETTE";
    case 18:
      return "CUT";
    case 20:
      return "LOOP";
    case 24:
      return "PRELOAD";
    case 25:
      return "SOUND";
    case 28:
      return "STEREO";
    default:
      return "\"" + std::to_string(opcode) + "\"";
  }
}

namespace {

// " " and the word for the value when it has one, else " " and the number.
struct Named {
  int16_t value;
  std::string_view word;
};

// The first name whose value matches wins; a value without a name is written as its number.
std::string piece(int16_t value, std::initializer_list<Named> names) {
  for (const Named& n : names) {
    if (n.value == value) return " " + std::string(n.word);
  }
  return " " + std::to_string(value);
}

}  // namespace

std::string film_parameter_text(const FilmRecord& record) {
  const std::vector<int16_t>& p = record.parameters;
  const size_t n = p.size();
  std::string text;
  // Parameters before k get opcode-specific words; each parameter from k on is added as a plain
  // number.
  size_t k = 0;  // index of the first parameter written plainly
  switch (record.opcode) {
    case 3:
      if (n >= 1) {
        // Time is counted in tenths: 0 is Start, and 25 gives 2.5.
        if (p[0] == 0) {
          text += " Start";
        } else {
          text += " " + std::to_string(p[0] / 10) + "." + std::to_string(p[0] % 10);
        }
      }
      k = 1;
      break;
    case 8:
      if (n >= 1) text += piece(p[0], {{0, "Off"}, {1, "Forwards"}, {-1, "Backwards"}});
      k = 1;
      break;
    case 13:
      if (n >= 1) text += piece(p[0], {{0, "Off"}, {1, "On"}});
      k = 1;
      break;
    case 18:
      if (n >= 1) {
        // Both parameters get names where they match: {12, 4} gives " FadeRight New".
        text += piece(p[0], {{1, "Swap"},
                             {2, "Clear"},
                             {3, "Dirty"},
                             {12, "FadeRight"},
                             {13, "FadeLeft"},
                             {14, "FadeUp"},
                             {15, "FadeDown"},
                             {21, "FadeUpDown"},
                             {2333, "FadeToBlack"},
                             {23, "Stop"}});
      }
      if (n >= 2) text += piece(p[1], {{2, "Old"}, {3, "End"}, {4, "New"}});
      k = 2;
      break;
    case 25:
      k = 1;
      // Sound: 0 is Off. 1 is On, followed by up to four more parameters: the first with %, the
      // last named where it matches, with both 127 and 128 giving Center. So {1, 80, 5, 6, 255}
      // gives " On 80% 5 6 Right". Any other first value stays a number, and the rest follow
      // plainly.
      if (n >= 1 && p[0] == 0) {
        text += " Off";
      } else if (n >= 1 && p[0] == 1) {
        text += " On";
        if (n >= 2) text += " " + std::to_string(p[1]) + "%";
        if (n >= 3) text += " " + std::to_string(p[2]);
        if (n >= 4) text += " " + std::to_string(p[3]);
        if (n >= 5) text += piece(p[4], {{0, "Left"}, {127, "Center"}, {128, "Center"}, {255, "Right"}});
        k = 5;
      } else if (n >= 1) {
        text += " " + std::to_string(p[0]);
      }
      break;
    default:
      break;
  }
  for (size_t i = k; i < n; ++i) text += " " + std::to_string(p[i]);
  return text;
}

std::string film_length_text(int16_t tenths) {
  // The value is widened and split into sign and magnitude, so -5 gives -0.5, -32768 gives -3276.8
  // and 123 gives 12.3.
  int32_t v = tenths;
  int32_t a = std::abs(v);
  return (v < 0 ? "-" : "") + std::to_string(a / 10) + "." + std::to_string(a % 10);
}

}  // namespace kit

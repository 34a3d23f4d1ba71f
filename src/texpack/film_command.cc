// FILM: compiles the text form of a film script into a FILM file.
#include <cstdint>
#include <limits>

#include "formats/film.h"
#include "texpack/makefile.h"

namespace kit {

namespace {

void write_bytes(File& out, const auto& bytes, size_t n) { write_block(out, bytes.data(), n); }

// Writes `bytes` at `position` and comes back to where the file stood.
void patch(File& out, uint64_t position, const auto& bytes) {
  uint64_t end = out.tell();
  out.seek(position);
  write_bytes(out, bytes, bytes.size());
  out.seek(end);
}

}  // namespace

// FILM <output>, then the length line, then blocks: a block line (>VIEW name,
// ...), its command lines and END; the film ends with a >END line or with a
// line without tokens.
bool film_command(MakefileRun& run) {
  RunContext& rt = run.rt();
  MakefileReader& reader = run.reader;
  FilmRandom& random = run.ctx.film_random;
  if (!create_output(rt, run.output, run.record().fields[1], ".flm")) return failed_at_line(reader);
  File& out = run.output;
  rt.console.line("Writing " + out.name());

  run.read_command_line();
  const std::string length_text = run.record().fields[0];
  std::optional<int16_t> length = film_value(length_text, std::nullopt, random);
  if (!length) return failed_with_syntax(reader, "Bad value: " + length_text);
  FilmHeader header;
  header.film_length = *length;
  const uint64_t header_at = out.tell();
  write_bytes(out, encode_film_header(header), kFilmHeaderSize);

  FilmBlockHeader block;
  for (;;) {
    run.read_command_line();
    if (!compile_block_line(reader, run.record(), block)) return false;
    if (block.block_kind == kFilmEndBlockKind) break;
    // The counts are signed 16-bit fields; a reader would take a wrapped
    // count for none at all.
    if (header.block_count == std::numeric_limits<int16_t>::max()) return failed_with_syntax(reader, "Too many blocks");
    const uint64_t block_at = out.tell();
    write_bytes(out, encode_block_header(block), kFilmBlockHeaderSize);
    FilmRecord record;
    do {
      // A command line keeps a leading "-" as a field.
      reader.read_line(run.line, Strip::kYes);
      split_line(run.line, run.record(), false, Quoting::none);
      if (!compile_command_line(reader, run.record(), header.film_length, random, record)) return false;
      // The block's record bytes are counted in a 16-bit field.
      if (block.records_size + record.size() > std::numeric_limits<uint16_t>::max()) {
        return failed_with_syntax(reader, "Too many commands in block");
      }
      std::vector<uint8_t> bytes = encode_record(record);
      write_bytes(out, bytes, bytes.size());
      block.records_size = uint16_t(block.records_size + record.size());
      block.length += uint32_t(record.size());
      ++block.record_count;
    } while (record.opcode != kFilmEndOpcode);
    patch(out, block_at, encode_block_header(block));
    ++header.block_count;
  }

  write_bytes(out, encode_block_header(block), kFilmEndBlockSize);
  patch(out, header_at, encode_film_header(header));
  // A failed write is reported like every other; the wrapper deletes the file.
  if (!output_written(run)) return false;
  return true;
}

}  // namespace kit

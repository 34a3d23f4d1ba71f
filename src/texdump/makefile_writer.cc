/*
 * MakefileWriter holds one makefile from start to end: open creates it only where no file of that
 * name exists, head and line append CRLF-ended text while noting whether anything was written and
 * whether a write failed, and finish then keeps, discards or deletes it. The free functions format
 * file names and switches for the picture lines.
 */
#include "texdump/makefile_writer.h"

#include "common/names.h"

namespace kit {

MakefileWriter::Opened MakefileWriter::open(const std::string& name) {
  RunContext& rt = file_.context();
  {
    File existing(rt);
    // An existing makefile is never replaced.
    if (existing.open_read(name)) {
      rt.console.line("Error: File " + name + " exists!");
      return Opened::exists;
    }
  }
  if (!file_.create(name)) {
    rt.console.line("Can't create makefile" + name + rt.refusal);
    return Opened::refused;
  }
  return Opened::yes;
}

void MakefileWriter::head(std::string_view indir) {
  line(kGeneratedBy);
  line("");
  line("SET INDIR " + std::string(indir));
  line("SET OUTDIR ");
  line("SET PALDIR ");
  line("");
}

void MakefileWriter::line(std::string_view text) {
  // After the first failed write, every later line is dropped.
  if (!file_.is_open() || failed_) return;
  write_block(file_, text.data(), text.size());
  write_block(file_, "\r\n", 2);
  written_ = true;
  // Each line reaches the host at once, and the makefile is asked for its
  // own fault.
  failed_ = io_failed(file_) != 0;
}

bool MakefileWriter::finish(bool complete) {
  if (!file_.is_open()) return true;
  // With nothing written, the empty file is dropped and counts as success.
  if (!written_) {
    file_.discard();
    return true;
  }
  if (!complete) {
    delete_output(file_);
    return false;
  }
  // A makefile whose line failed keeps its fault: it is dropped and reported.
  return finish_output(file_);
}

std::string whole_file_part(std::string_view name) {
  const std::string_view last = name.substr(directory_of(name).size());
  const std::string extension = extension_of(last);
  std::string part = lower_string(last.substr(0, last.size() - extension.size())) + extension;
  // Only the name is lowered, so Wall.BMP gives wall.BMP; names with blanks, tabs or # are quoted.
  if (part.find_first_of(" \t#") != std::string::npos) part = '"' + part + '"';
  return part;
}

std::string picture_line(std::string_view picture, std::string_view switches, std::string_view palette) {
  return whole_file_part(picture) + std::string(switches) + " " + whole_file_part(palette);
}

std::string background_switch(uint8_t colour) { return colour == 0 ? "" : " /0=" + std::to_string(colour); }

}  // namespace kit

// What every builder of texpack shares, whether the command line or a block
// of a makefile asks for its output: the feed that gives it its lines and
// completes its reports, the output it writes and the one way it ends, and
// the pictures it reads.
#pragma once

#include <string>
#include <string_view>

#include "common/cmdline.h"
#include "common/file.h"
#include "image/palette_convert.h"
#include "texpack/texpack.h"

namespace kit {

// Where a builder's request comes from: the command line, or a block of a
// makefile. A block gives the command's further lines one after another and
// completes every report with the number of the last line read; the command
// line stands for one picture line of its own and completes nothing.
class Feed {
 public:
  virtual ~Feed() = default;

  // A makefile block creates its output before it reads its further lines;
  // the command line creates it once the picture is in hand.
  virtual bool output_first() const = 0;

  // The command's next line, stripped and split into the context's record
  // ("-" begins a switch): a picture line (picture, palette, switches) or a
  // member line. The command line gives its picture, its palette and its
  // switches.
  virtual const CommandRecord& next_line() = 0;
  // The command's next line, stripped (cut at "#", upper-cased), not split;
  // empty past the end of the makefile.
  virtual std::string next_text() = 0;
  // The line just given is in the command's own language (a film's FRAME or
  // SWITCH line), not a makefile command the block took by mistake.
  virtual void own_line() = 0;

  // Completes a report that a step has made: " line: N".
  virtual void report_line() = 0;
  // "Syntax: <message> line: N".
  virtual void report_syntax(std::string_view message) = 0;
  // "Warning: <message>", and " line: N" in a makefile.
  virtual void report_warning(std::string_view message) = 0;

  // Whether a line of the request was refused (too long): its output is not
  // put in place.
  virtual bool refused() const = 0;
};

// The file a builder writes, and the one way every builder ends: a complete
// output takes the place of its target; a failed one is deleted once its
// failure is reported, and the target stays as it was.
class Output {
 public:
  // `name` as the request gives it; `extension` is added to a name without one.
  Output(TexpackContext& ctx, Feed& feed, std::string name, std::string_view extension);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Creates the output under OUTDIR, unless it is created already. False
  // after the create message, which fail() completes.
  [[nodiscard]] bool create();
  File& file() { return file_; }
  // The output's name, also before it is created.
  std::string name() const;

  // Ends a build whose step has failed and said so: the report is completed
  // with the makefile line, and the output, when created, deleted ("Deleting
  // <name>"). False.
  [[nodiscard]] bool fail();
  // "Syntax: <message> line: N", then as fail().
  [[nodiscard]] bool fail_syntax(std::string_view message);
  // As fail(), for a report that is complete already.
  [[nodiscard]] bool fail_reported();
  // Ends a build whose steps all went through: puts the output in place.
  // When that cannot be (a write was refused): "Error: Write fault file:
  // <name>", the makefile line, "Deleting <name>", and false. When a line of
  // the request was refused, its report stands: "Deleting <name>", and false.
  [[nodiscard]] bool finish();

 private:
  TexpackContext& ctx_;
  Feed& feed_;
  std::string name_;
  std::string extension_;
  File file_;
  bool created_ = false;
};

// A picture file a builder reads: opened under INDIR (".bmp" added to a name
// without an extension), read into the context's picture, and closed.
class PictureFile {
 public:
  explicit PictureFile(TexpackContext& ctx) : ctx_(ctx), file_(ctx.rt) {}
  // False after "Error opening file ..." (left open for the line number).
  [[nodiscard]] bool open(std::string_view name);
  const std::string& name() const { return file_.name(); }
  // Reads the picture; a true-colour picture is kept only when `palette`
  // names a palette to convert it to. The file is closed. False after the
  // reader's report.
  [[nodiscard]] bool load(std::string_view palette);

 private:
  TexpackContext& ctx_;
  File file_;
};

// Opens and loads the picture in one step.
[[nodiscard]] bool load_picture_file(TexpackContext& ctx, std::string_view name, std::string_view palette);

// After a palette conversion of a picture for a transparent output (a /T
// texture, a frame): one warning when the output has no see-through pixel
// left although the picture had pixels of colour 0. Nothing with /S.
void warn_see_through(TexpackContext& ctx, Feed& feed, const SeeThrough& see_through, std::string_view output);

}  // namespace kit

// The parts every builder shares: the one way a build ends (its output put in
// place, or deleted after the failure is said), and the picture files the
// builders read.
#include "texpack/builder.h"

#include "codecs/picture_file.h"

namespace kit {

Output::Output(TexpackContext& ctx, Feed& feed, std::string name, std::string_view extension)
    : ctx_(ctx), feed_(feed), name_(std::move(name)), extension_(extension), file_(ctx.rt) {}

bool Output::create() {
  if (created_) return true;
  created_ = create_output(ctx_.rt, file_, name_, extension_);
  return created_;
}

std::string Output::name() const { return created_ ? file_.name() : prefixed_name(ctx_.rt.outdir, name_, extension_); }

bool Output::fail() {
  feed_.report_line();
  return fail_reported();
}

bool Output::fail_syntax(std::string_view message) {
  feed_.report_syntax(message);
  return fail_reported();
}

bool Output::fail_reported() {
  // Only this build's own output is deleted: one that failed to be created
  // is nobody's.
  if (created_) delete_output(file_);
  created_ = false;
  return false;
}

bool Output::finish() {
  if (feed_.refused()) return fail_reported();
  if (file_.commit()) return true;
  report_file_error(ctx_.rt, "Write fault", file_);
  return fail();
}

bool PictureFile::open(std::string_view name) { return open_input(ctx_.rt, file_, name, ".bmp"); }

bool PictureFile::load(std::string_view palette) {
  const bool loaded = load_picture(ctx_.rt, file_, ctx_.picture, ctx_.force_pcx, true_colour_for(palette));
  // The reader has said what went wrong with its file; nothing of it is
  // left to come back as the fault of another.
  (void)io_failed(file_);
  file_.close();
  return loaded;
}

bool load_picture_file(TexpackContext& ctx, std::string_view name, std::string_view palette) {
  PictureFile picture(ctx);
  return picture.open(name) && picture.load(palette);
}

void warn_see_through(TexpackContext& ctx, Feed& feed, const SeeThrough& see_through, std::string_view output) {
  if (ctx.conversion.solid) return;  // nothing is to be see-through
  const std::string warning = see_through_warning(see_through, output);
  if (!warning.empty()) feed.report_warning(warning);
}

}  // namespace kit

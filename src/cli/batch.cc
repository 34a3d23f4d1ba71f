#include "cli/batch.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "common/names.h"

namespace kit {

namespace {

// A folder's name as an output of the programs takes it: with its separator.
std::string ensure_folder(const std::string& name) {
  const char last = name.back();
  if (last == '/' || last == '\\' || last == ':') return name;
  return name + (name.find('\\') != std::string::npos ? '\\' : '/');
}

struct LongOption {
  std::string_view name;
  bool takes_value;
};

constexpr LongOption kOptions[] = {{"each", false}, {"out", true}, {"palette", true}};

// A file read once and then handed out from memory, under the identity of
// the file it was read from.
class MemoryInput : public FileHandle {
 public:
  MemoryInput(std::shared_ptr<const std::vector<uint8_t>> bytes, std::optional<FileId> id)
      : bytes_(std::move(bytes)), id_(id) {}
  size_t read(void* buffer, size_t n) override {
    const size_t left = pos_ < bytes_->size() ? bytes_->size() - pos_ : 0;
    n = std::min(n, left);
    if (n > 0) std::memcpy(buffer, bytes_->data() + pos_, n);
    pos_ += n;
    return n;
  }
  size_t write(const void*, size_t) override { return 0; }
  bool seek(uint64_t position) override {
    pos_ = position;
    return true;
  }
  uint64_t size() override { return bytes_->size(); }
  bool close() override { return true; }
  std::optional<FileId> id() override { return id_; }

 private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  std::optional<FileId> id_;
  uint64_t pos_ = 0;
};

// The file system of a batch: the host's (every service passed on), except that the palette every
// input is converted with is read from the disk once. A conversion asks for
// it under the name it forms (the extension it adds, upper case, "\"), so
// every spelling that can name the palette is recognised.
class PaletteReadOnce : public FileSystem {
 public:
  PaletteReadOnce(FileSystem& host, std::vector<std::string> names) : host_(host), names_(std::move(names)) {}

  std::unique_ptr<FileHandle> open_read(std::string_view name) override {
    const std::string key = comparable(name);
    if (std::find(names_.begin(), names_.end(), key) == names_.end()) return host_.open_read(name);
    auto found = read_.find(key);
    if (found == read_.end()) {
      auto handle = host_.open_read(name);
      if (!handle) return nullptr;
      // Palettes are small; anything larger is read as usual, each time.
      constexpr uint64_t kMost = 1 << 20;
      const uint64_t size = handle->size();
      if (size > kMost) return handle;
      auto bytes = std::make_shared<std::vector<uint8_t>>(size);
      const size_t got = size == 0 ? 0 : handle->read(bytes->data(), bytes->size());
      const std::optional<FileId> id = handle->id();
      if (!handle->close() || got != size) return host_.open_read(name);  // the conversion meets the fault itself
      found = read_.emplace(key, Read{std::move(bytes), id}).first;
    }
    return std::make_unique<MemoryInput>(found->second.bytes, found->second.id);
  }
  std::unique_ptr<FileHandle> create(std::string_view name) override { return host_.create(name); }
  bool remove(std::string_view name) override { return host_.remove(name); }
  bool exists(std::string_view name) override { return host_.exists(name); }
  bool is_directory(std::string_view name) override { return host_.is_directory(name); }
  bool is_device(std::string_view name) override { return host_.is_device(name); }
  bool make_directory(std::string_view name) override { return host_.make_directory(name); }
  bool remove_directory(std::string_view name) override { return host_.remove_directory(name); }
  OutputPlace output_place(std::string_view name) override { return host_.output_place(name); }
  void note_spellings(std::string_view text) override { host_.note_spellings(text); }
  std::string failure() override { return host_.failure(); }
  std::vector<LostOutput> settle() override { return host_.settle(); }

  static std::string comparable(std::string_view name) {
    std::string out = upper_string(name);
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
  }

 private:
  struct Read {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    std::optional<FileId> id;
  };
  FileSystem& host_;
  std::vector<std::string> names_;
  std::map<std::string, Read> read_;
};

}  // namespace

bool is_long_option(std::string_view arg) { return arg.size() > 2 && arg[0] == '-' && arg[1] == '-'; }

std::optional<LongOptions> read_long_options(const std::vector<std::string>& args, const BatchForm& form,
                                             Console& console) {
  const std::string_view program = form.program;
  LongOptions result;
  bool any = false;
  bool out_given = false;
  bool palette_given = false;
  std::vector<std::string> names;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!is_long_option(arg)) {
      // The described switches: "/t", "/t/2", "-m", "/0=12".
      const bool is_switch = arg.size() >= 2 && (arg[0] == '/' || arg[0] == '-') && arg[1] != '-';
      (is_switch ? result.request.switches : names).push_back(arg);
      continue;
    }
    any = true;
    const size_t equals = arg.find('=');
    const std::string_view name =
        std::string_view(arg).substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const LongOption* option = nullptr;
    for (const LongOption& o : kOptions) {
      if (o.name == name && (o.name != "palette" || form.palette) && (o.name != "out" || form.out)) option = &o;
    }
    if (option == nullptr) {
      console.line("Error: Unknown option " + arg + " (" + upper_string(program) + " --help lists the options)");
      return std::nullopt;
    }
    if (!option->takes_value) {
      if (equals != std::string::npos) {
        console.line("Error: --" + std::string(name) + " takes no value: " + arg);
        return std::nullopt;
      }
      result.batch = true;
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size() && !is_long_option(args[i + 1])) {
      value = args[++i];
    }
    if (value.empty()) {
      console.line("Error: --" + std::string(name) + " needs a value: --" + std::string(name) + "=NAME");
      return std::nullopt;
    }
    (name == "out" ? result.request.out : result.request.palette) = value;
    (name == "out" ? out_given : palette_given) = true;
  }
  if (!any) return result;
  if (!result.batch) {
    console.line("Error: --" + std::string(out_given ? "out" : "palette") +
                 " goes with --each: " + std::string(program) + " --each [switches] NAME...");
    return std::nullopt;
  }
  if (names.empty()) {
    console.line("Error: --each needs the names of the files to convert");
    return std::nullopt;
  }
  result.request.inputs = std::move(names);
  return result;
}

int run_batch(const BatchRequest& request, Console& console, const std::function<bool(const std::string&)>& convert) {
  const size_t total = request.inputs.size();
  size_t failed = 0;
  for (size_t i = 0; i < total; ++i) {
    const std::string& input = request.inputs[i];
    console.progress("[" + std::to_string(i + 1) + "/" + std::to_string(total) + "] " + input);
    if (!convert(input)) ++failed;
  }
  console.progress("");
  std::string summary = "Converted " + std::to_string(total - failed) + " of " + std::to_string(total) + " files";
  if (failed > 0) summary += ", " + std::to_string(failed) + " failed";
  console.line(summary);
  return failed == 0 ? 0 : 1;
}

std::vector<std::string> one_input_command(const BatchForm& form, const BatchRequest& request,
                                           const std::string& input) {
  std::vector<std::string> args;
  const std::string folder = request.out.empty() ? std::string() : ensure_folder(request.out);
  switch (form.shape) {
    case BatchShape::picture_output_palette:
      args = request.switches;
      args.push_back(input);
      if (!folder.empty() || !request.palette.empty()) args.push_back(folder.empty() ? "." : folder);
      if (!request.palette.empty()) args.push_back(request.palette);
      break;
    case BatchShape::picture_output:
      args.push_back(input);
      if (!folder.empty()) args.push_back(folder);
      args.insert(args.end(), request.switches.begin(), request.switches.end());
      break;
    case BatchShape::makefile:
      args = request.switches;
      args.push_back(input);
      break;
  }
  return args;
}

std::optional<int> run_batch_form(const std::vector<std::string>& args, Console& console, FileSystem& fs,
                                  const BatchForm& form, const RunOne& run_one) {
  if (std::none_of(args.begin(), args.end(), [](const std::string& a) { return is_long_option(a); })) {
    return std::nullopt;
  }
  std::optional<LongOptions> options = read_long_options(args, form, console);
  if (!options) return 1;
  const BatchRequest& request = options->request;
  if (!request.out.empty() && !fs.is_directory(request.out) && !fs.make_directory(request.out)) {
    console.line("Error creating folder " + request.out);
    return 1;
  }
  std::vector<std::string> palette_names;
  if (!request.palette.empty()) {
    // The names a conversion may form for it: as given, or with the
    // extension it adds to a name without one.
    const std::string& p = request.palette;
    palette_names.push_back(PaletteReadOnce::comparable(p));
    const size_t last = p.find_last_of("\\/:");
    if (p.find('.', last == std::string::npos ? 0 : last + 1) == std::string::npos) {
      for (const char* ext : {".pal", ".plt", ".bmp", ".pcx", ".png"}) {
        palette_names.push_back(PaletteReadOnce::comparable(p + ext));
      }
    }
  }
  PaletteReadOnce batch_fs(fs, std::move(palette_names));
  LineTrackingConsole tracked(console);
  return run_batch(request, tracked, [&](const std::string& input) {
    const int code = run_one(one_input_command(form, request, input), tracked, batch_fs);
    // A run alone ends its last line when the program ends; here the next
    // input's messages follow.
    tracked.end_open_line();
    return code == 0;
  });
}

void report_surplus_names(Console& console, std::string_view program, size_t most, std::string_view which) {
  console.line("Error: " + upper_string(program) + " takes at most " + std::to_string(most) +
               (most == 1 ? " name (" : " names (") + std::string(which) + "); for many files use " +
               std::string(program) + " --each NAME...");
}

}  // namespace kit

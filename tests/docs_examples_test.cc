// Every example in the documentation is run, so that none can go stale.
//
// The documents mark what is to be run:
//   - a line "  $ command" (README.md, the artist's guide, the man pages, the
//     manuals) is a shell command line, run by /bin/sh with the kit's
//     programs first on PATH (on Windows, which has no such shell, the few
//     shell commands used are done by the test itself); lines of other
//     programs' commands carry no "$" and are not run;
//   - a line "  C:\> COMMAND ARGS" (the manuals; "C:\try>" and other
//     folders in the Windows README.txt) is a DOS command line: the program
//     is named in any case and its arguments are handed over as typed,
//     backslashes included, split at blanks; of cmd's own commands "mkdir"
//     and "echo" (which knows %ERRORLEVEL%, the previous command's exit
//     code) are done by the test;
//   - a command may end in "# exit code N", the exit code it documents
//     (0 otherwise), or a DOS command be followed by "echo %ERRORLEVEL%",
//     whose output then shows it;
//   - the lines right after a command, indented as it is, are what it
//     prints: each must appear in its output;
//   - the lines between "--8<-- NAME" and "--8<--" are a file the reader is
//     asked to type in; it is written into the directory, with the
//     document's own line ends.
// The examples of one document run one after the other in one scratch
// directory that starts with the sample pictures, as a reader following the
// document would run them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

struct Example {
  size_t line = 0;  // 1-based, in the document
  bool dos = false;
  std::string command;
  int exit_code = 0;
  std::vector<std::string> output;
};

struct TypedFile {
  size_t line = 0;
  std::string name;
  std::string text;
};

struct Step {
  std::optional<Example> example;
  std::optional<TypedFile> file;
};

struct Document {
  std::vector<Step> steps;
  bool crlf = false;
};

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t indentation(const std::string& line) {
  size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

std::string trim_right(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

// The roff escapes the man pages use in their examples.
std::string unescape_roff(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '-' || line[i + 1] == 'e')) {
      out += line[i + 1] == '-' ? '-' : '\\';
      ++i;
    } else {
      out += line[i];
    }
  }
  return out;
}

const std::regex kPrompt(R"(^( +)(\$|C:\\[^> ]*>) (.*)$)");
const std::regex kFileStart(R"(^( *)--8<-- (\S+)\s*$)");
const std::regex kExitCode(R"(\s#\s*exit code (\d+)\s*$)");

bool is_marker(const std::string& line) {
  std::smatch m;
  return std::regex_match(line, m, kPrompt) || std::regex_match(line, m, kFileStart) ||
         line.find("--8<--") != std::string::npos;
}

Document parse(const fs::path& path) {
  Document doc;
  const std::string text = read_text(path);
  doc.crlf = text.find("\r\n") != std::string::npos;
  const bool roff = path.extension() == ".1";
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(roff ? unescape_roff(line) : line);
  }

  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    if (std::regex_match(lines[i], m, kFileStart)) {
      TypedFile file{i + 1, m[2].str(), {}};
      const size_t indent = m[1].length();
      const std::string end = std::string(indent, ' ') + "--8<--";
      size_t j = i + 1;
      for (; j < lines.size() && trim_right(lines[j]) != end; ++j) {
        const std::string& l = lines[j];
        file.text += l.substr(std::min(indent, indentation(l)));
        file.text += doc.crlf ? "\r\n" : "\n";
      }
      EXPECT_LT(j, lines.size()) << path << ":" << i + 1 << ": the file " << file.name << " has no end mark";
      doc.steps.push_back(Step{std::nullopt, file});
      i = j;
      continue;
    }
    if (!std::regex_match(lines[i], m, kPrompt)) continue;
    Example ex;
    ex.line = i + 1;
    ex.dos = m[2].str() != "$";
    ex.command = m[3].str();
    std::smatch code;
    if (std::regex_search(ex.command, code, kExitCode)) ex.exit_code = std::stoi(code[1].str());
    // The tools cut a DOS command line at "#"; the shell treats it as a comment.
    if (ex.dos && ex.command.find('#') != std::string::npos) ex.command.resize(ex.command.find('#'));
    ex.command = trim_right(ex.command);
    const size_t indent = m[1].length();
    for (size_t j = i + 1; j < lines.size(); ++j) {
      const std::string out = trim_right(lines[j]);
      if (out.empty() || indentation(out) != indent || is_marker(out)) break;
      ex.output.push_back(out.substr(indent));
    }
    doc.steps.push_back(Step{ex, std::nullopt});
  }
  return doc;
}

std::vector<std::string> dos_arguments(const std::string& command) {
  std::vector<std::string> words;
  std::istringstream in(command);
  for (std::string w; in >> w;) words.push_back(w);
  if (!words.empty()) {
    std::string program = words[0];
    for (char& c : program) c = char(std::tolower(static_cast<unsigned char>(c)));
    words[0] = (fs::path(KIT_BIN_DIR) / program).string();
  }
  return words;
}

// Runs a DOS command line: a program of the kit, or one of the two commands
// of cmd the documents use.
testing::ProcessResult run_dos(const std::string& command, const fs::path& dir, int last_exit_code) {
  std::vector<std::string> words = dos_arguments(command);
  std::string name = words.empty() ? "" : fs::path(words[0]).filename().string();
  testing::ProcessResult r;
  r.exit_code = 0;
  if (name == "mkdir" || name == "md") {
    std::error_code ec;
    for (size_t i = 1; i < words.size(); ++i) r.exit_code |= fs::create_directory(dir / words[i], ec) ? 0 : 1;
  } else if (name == "echo") {
    std::string text = command.substr(std::min(command.size(), command.find(' ') + 1));
    for (size_t at; (at = text.find("%ERRORLEVEL%")) != std::string::npos;) {
      text.replace(at, 12, std::to_string(last_exit_code));
    }
    r.output = text + "\n";
  } else {
    r = testing::run_process(words, dir, KIT_BIN_DIR);
  }
  return r;
}

// Splits a shell command line into words: blanks separate them, single or
// double quotes keep blanks, and "&&", "||", ">" are words of their own.
std::vector<std::string> shell_words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote) {
      if (c == quote) quote = 0;
      else word += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      in_word = true;
    } else if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else if (c == '#' && !in_word) {
      break;  // a comment, as "# exit code 1"
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// Runs a shell example where there is no POSIX shell (Windows): the kit's
// programs as real processes, and the few shell commands the documents use
// (cd, mkdir, cp, cmp, ls, rm, cat, echo, printf with ">") done here, in a
// chain of "&&" and "||".
testing::ProcessResult run_without_shell(const std::string& line, const fs::path& dir) {
  testing::ProcessResult r;
  r.exit_code = 0;
  fs::path here = dir;
  std::vector<std::string> words = shell_words(line);
  // Each command with the operator before it ("" for the first).
  std::vector<std::pair<std::string, std::vector<std::string>>> commands(1);
  for (const std::string& w : words) {
    if (w == "&&" || w == "||") commands.emplace_back(w, std::vector<std::string>{});
    else commands.back().second.push_back(w);
  }
  for (auto& [op, argv] : commands) {
    if (argv.empty()) continue;
    if ((op == "&&" && r.exit_code != 0) || (op == "||" && r.exit_code == 0)) continue;
    std::error_code ec;
    int code = 0;
    const std::string name = argv[0];
    if (name == "cd") {
      here = (here / argv.at(1)).lexically_normal();
    } else if (name == "mkdir") {
      for (size_t i = 1; i < argv.size(); ++i) code |= fs::create_directory(here / argv[i], ec) ? 0 : 1;
    } else if (name == "cp") {
      // cp FROM TO, or cp FROM... FOLDER/
      const fs::path target = here / argv.back();
      const bool into = argv.size() > 3 || fs::is_directory(target);
      for (size_t i = 1; i + 1 < argv.size(); ++i) {
        const fs::path to = into ? target / fs::path(argv[i]).filename() : target;
        fs::copy_file(here / argv[i], to, fs::copy_options::overwrite_existing, ec);
        code |= ec ? 1 : 0;
      }
    } else if (name == "rm") {
      for (size_t i = 1; i < argv.size(); ++i) code |= fs::remove(here / argv[i], ec) ? 0 : 1;
    } else if (name == "cmp") {
      const bool silent = argv.size() == 4 && argv[1] == "-s";
      const std::string& a = argv.at(silent ? 2 : 1);
      const std::string& b = argv.at(silent ? 3 : 2);
      code = read_text(here / a) == read_text(here / b) ? 0 : 1;
      if (code && !silent) r.output += a + " " + b + " differ\n";
    } else if (name == "cat") {
      for (size_t i = 1; i < argv.size(); ++i) {
        if (!fs::exists(here / argv[i])) code = 1;
        else r.output += read_text(here / argv[i]);
      }
    } else if (name == "echo") {
      for (size_t i = 1; i < argv.size(); ++i) r.output += (i > 1 ? " " : "") + argv[i];
      r.output += "\n";
    } else if (name == "ls") {
      for (size_t i = 1; i < argv.size(); ++i) {
        const fs::path p = here / argv[i];
        if (fs::is_directory(p)) {
          std::vector<std::string> names;
          for (const auto& e : fs::directory_iterator(p)) names.push_back(e.path().filename().string());
          std::sort(names.begin(), names.end());
          for (const std::string& n : names) r.output += n + "\n";
        } else if (fs::exists(p)) {
          r.output += argv[i] + "\n";
        } else {
          r.output += "ls: " + argv[i] + ": No such file or directory\n";
          code = 2;
        }
      }
    } else if (name == "printf" && argv.size() == 4 && argv[2] == ">") {
      std::string text;
      for (size_t i = 0; i < argv[1].size(); ++i) {
        if (argv[1][i] == '\\' && i + 1 < argv[1].size() && argv[1][i + 1] == 'n') {
          text += '\n';
          ++i;
        } else {
          text += argv[1][i];
        }
      }
      std::ofstream(here / argv[3], std::ios::binary) << text;
    } else {
      argv[0] = (fs::path(KIT_BIN_DIR) / name).string();
      const testing::ProcessResult program = testing::run_process(argv, here, KIT_BIN_DIR);
      r.output += program.output;
      code = program.exit_code;
    }
    r.exit_code = code;
  }
  return r;
}

struct Outcome {
  int run = 0;
};

Outcome run_document(const fs::path& path) {
  Outcome outcome;
  const Document doc = parse(path);
  testing::TempDir dir;
  for (const auto& sample : fs::directory_iterator(fs::path(KIT_SOURCE_DIR) / "samples")) {
    fs::copy_file(sample.path(), dir / sample.path().filename().string());
  }
  int last_exit_code = 0;
  for (size_t i = 0; i < doc.steps.size(); ++i) {
    const Step& step = doc.steps[i];
    if (step.file) {
      dir.write(step.file->name, step.file->text);
      continue;
    }
    const Example& ex = *step.example;
    const std::string where = path.filename().string() + ":" + std::to_string(ex.line) + ": " + ex.command;
    testing::ProcessResult r;
    if (ex.dos) {
      r = run_dos(ex.command, dir.path(), last_exit_code);
    } else if (testing::on_windows()) {
      r = run_without_shell(ex.command, dir.path());
    } else {
      r = testing::run_process({"/bin/sh", "-c", ex.command}, dir.path(), KIT_BIN_DIR);
    }
    ++outcome.run;
    last_exit_code = r.exit_code;
    std::string output = r.output;
    for (char& c : output) {
      if (c == '\r') c = '\n';  // progress lines end in a carriage return
    }
    // A DOS command followed by "echo %ERRORLEVEL%" shows its exit code
    // there, as cmd users see it, and is checked by that line's output.
    const bool shown_by_echo = ex.dos && i + 1 < doc.steps.size() && doc.steps[i + 1].example &&
                               doc.steps[i + 1].example->dos &&
                               doc.steps[i + 1].example->command == "echo %ERRORLEVEL%";
    if (!shown_by_echo) {
      EXPECT_EQ(r.exit_code, ex.exit_code) << where << "\n" << r.output;
    }
    for (const std::string& expected : ex.output) {
      EXPECT_NE(output.find(expected), std::string::npos)
          << where << "\nexpected to print: " << expected << "\nprinted:\n"
          << r.output;
    }
  }
  return outcome;
}

TEST(DocsExamples, EveryExampleRunsAsDocumented) {
  const fs::path source(KIT_SOURCE_DIR);
  const struct {
    const char* path;
    int least_examples;  // guards against a marker change that hides them all
  } documents[] = {
      {"README.md", 20},         {"docs/BMPORV.TXT", 15},   {"docs/MAKEFILE.TXT", 8},
      {"docs/ARTISTS.md", 12},   {"docs/man/texpack.1", 4}, {"docs/man/texdump.1", 3},
      {"docs/man/sprpack.1", 4}, {"docs/man/sprdump.1", 4}, {"docs/man/palgrab.1", 5},
  };
  for (const auto& d : documents) {
    SCOPED_TRACE(d.path);
    const Outcome outcome = run_document(source / d.path);
    EXPECT_GE(outcome.run, d.least_examples);
  }
  // The first steps of the Windows zip, made from packaging/windows/.
  const fs::path readme = fs::path(KIT_BUILD_DIR) / "README.txt";
  ASSERT_TRUE(fs::exists(readme));
  EXPECT_GE(run_document(readme).run, 7);
}

TEST(DocsExamples, ManualsAreDosTextAndTheirExamplesAreFound) {
  const fs::path source(KIT_SOURCE_DIR);
  for (const char* name : {"docs/BMPORV.TXT", "docs/MAKEFILE.TXT"}) {
    SCOPED_TRACE(name);
    const std::string text = read_text(source / name);
    ASSERT_FALSE(text.empty());
    size_t lines = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\n') continue;
      ++lines;
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "a line without CR LF after byte " << i;
    }
    EXPECT_EQ(text.back(), '\n');
    EXPECT_GT(lines, 100u);
  }
  // Each kind of mark is recognised.
  testing::TempDir dir;
  dir.write("doc.txt",
            "Intro\r\n  C:\\> TEXPACK A.BMP B.BM     # exit code 1\r\n  Error opening file A.BMP\r\n\r\n"
            "  --8<-- X.TXT\r\n  SIMPLE A\r\n\r\n   B.BMP\r\n  --8<--\r\n  $ ls\r\n");
  const Document doc = parse(dir / "doc.txt");
  ASSERT_EQ(doc.steps.size(), 3u);
  ASSERT_TRUE(doc.steps[0].example);
  EXPECT_TRUE(doc.steps[0].example->dos);
  EXPECT_EQ(doc.steps[0].example->command, "TEXPACK A.BMP B.BM");
  EXPECT_EQ(doc.steps[0].example->exit_code, 1);
  EXPECT_EQ(doc.steps[0].example->output, std::vector<std::string>{"Error opening file A.BMP"});
  ASSERT_TRUE(doc.steps[1].file);
  EXPECT_EQ(doc.steps[1].file->name, "X.TXT");
  EXPECT_EQ(doc.steps[1].file->text, "SIMPLE A\r\n\r\n B.BMP\r\n");
  ASSERT_TRUE(doc.steps[2].example);
  EXPECT_FALSE(doc.steps[2].example->dos);
  EXPECT_EQ(doc.steps[2].example->command, "ls");
}

}  // namespace
}  // namespace kit

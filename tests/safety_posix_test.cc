// What a POSIX user sets and does stays safe: a run stopped by a signal at
// any point leaves no temporary and no part of a file, a replace keeps the
// replaced file's permissions, group and owner, a write-protected file or a
// folder that may not be written is refused with its reason, a link is
// written through, and a temporary left by a killed run goes with the next
// output to its target (safety_win32_test.cc has the Windows forms).
#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "common/file.h"
#include "common/filesys.h"
#include "support/picture_files.h"
#include "support/temp_dir.h"
#include "support/wax_files.h"
#include "texpack/texpack.h"

namespace kit {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using Files = std::map<std::string, Bytes>;

bool is_temporary(const fs::path& p) {
  const std::string name = p.filename().string();
  return name.find(".texkit-") != std::string::npos && name.ends_with(".tmp");
}

std::vector<std::string> temporaries_under(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (is_temporary(e.path())) found.push_back(e.path().string());
  }
  return found;
}

// Every file under `dir` but those named in `inputs`, by its path there.
Files files_under(const fs::path& dir, const std::vector<std::string>& inputs = {}) {
  Files files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    const std::string name = fs::relative(e.path(), dir).string();
    if (std::find(inputs.begin(), inputs.end(), name) == inputs.end()) files[name] = testing::read_file(e.path());
  }
  return files;
}

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Starts a program of the kit as a process of its own in `dir`, its output
// thrown away (or sent to `output`) and no core file written.
pid_t start(const std::string& program, const std::vector<std::string>& args, const fs::path& dir,
            rlim_t file_size_limit = RLIM_INFINITY, int output = -1) {
  const std::string path = std::string(KIT_BIN_DIR) + "/" + program;
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string where = dir.string();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(where.c_str()) != 0) _exit(126);
  // As a terminal starts a program: a shell without job control starts the
  // test run itself with INT and QUIT ignored (in the background, in CI),
  // and a program rightly keeps a signal its caller ignores.
  for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) signal(s, SIG_DFL);
  const int null = open("/dev/null", O_RDWR);
  dup2(null, STDIN_FILENO);
  dup2(output >= 0 ? output : null, STDOUT_FILENO);
  dup2(output >= 0 ? output : null, STDERR_FILENO);
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  const rlimit size{file_size_limit, file_size_limit};
  setrlimit(RLIMIT_FSIZE, &size);
  execv(path.c_str(), argv.data());
  _exit(127);
}

int wait_for(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// Everything written into the pipe end `fd` until its writers close it; `fd`
// is closed after.
std::string read_to_end(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
  close(fd);
  return out;
}

// Runs `work` in a child process whose user has no right to pass over file
// permissions (nobody, when the tests run as root); what it wrote and its
// exit code, or nothing when the right could not be dropped.
std::optional<std::pair<int, std::string>> as_plain_user(const std::function<int(std::string&)>& work) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(97);
    std::string out;
    const int code = work(out);
    if (write(fds[1], out.data(), out.size()) != ssize_t(out.size())) _exit(96);
    _exit(code);
  }
  close(fds[1]);
  const std::string out = read_to_end(fds[0]);
  const int status = wait_for(pid);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 97) return std::nullopt;
  return std::make_pair(WEXITSTATUS(status), out);
}

// The temporaries of a run that is stopped by a signal go with it.
TEST(Safety, AnInterruptedRunLeavesNoTemporary) {
  testing::TempDir dir;
  dir.write("mk.txt", std::string("SIMPLE new.bm\r\npipe.bmp\r\n\r\n"));
  // The picture is a pipe nobody writes to: texpack has made its temporary
  // for new.bm and waits for the picture.
  ASSERT_EQ(mkfifo((dir / "pipe.bmp").c_str(), 0600), 0);
  const pid_t child = start("texpack", {"/m", "mk.txt"}, dir.path());
  ASSERT_GT(child, 0);
  // A loaded machine or a sanitizer build can take seconds to start the
  // program: wait up to a minute, no longer than it takes.
  for (int i = 0; i < 6000 && temporaries_under(dir.path()).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(temporaries_under(dir.path()).size(), 1u);
  kill(child, SIGINT);
  const int status = wait_for(child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  EXPECT_TRUE(temporaries_under(dir.path()).empty());
  EXPECT_FALSE(fs::exists(dir / "new.bm"));
}

// An output over an existing file makes its temporary at the first byte that
// differs from the file: stopped before, the file is as it was and nothing
// is left beside it.
TEST(Safety, AnInterruptedReplaceLeavesTheFileAsItWas) {
  testing::TempDir dir;
  dir.write("old.bm", std::string("the user's texture"));
  dir.write("mk.txt", std::string("SIMPLE old.bm\r\npipe.bmp\r\n\r\n"));
  ASSERT_EQ(mkfifo((dir / "pipe.bmp").c_str(), 0600), 0);
  const pid_t child = start("texpack", {"/m", "mk.txt"}, dir.path());
  ASSERT_GT(child, 0);
  // The pipe opens for writing once texpack has opened it to read the
  // picture: the output over old.bm has begun by then. Up to a minute.
  int writer = -1;
  for (int i = 0; i < 6000 && writer < 0; ++i) {
    writer = open((dir / "pipe.bmp").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GE(writer, 0);
  kill(child, SIGINT);
  const int status = wait_for(child);
  if (writer >= 0) close(writer);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  EXPECT_TRUE(temporaries_under(dir.path()).empty());
  EXPECT_EQ(text(dir.read("old.bm")), "the user's texture");
}

// Runs of many outputs stopped by each ending signal at many points: no
// temporary is left, and every output there is whole, the earlier file or
// the new one.
TEST(Safety, SignalsAtAnyPointOfLongRunsLeaveOnlyWholeFiles) {
  struct Job {
    const char* name;
    const char* program;
    std::vector<std::string> inputs;             // in the job's folder
    std::vector<std::vector<std::string>> runs;  // taken in turn
    bool outputs_replaced;                       // the runs replace their outputs; else they are removed before each
  };
  testing::TempDir dir;

  // sprdump of a sprite of 300 cells.
  {
    testing::WaxPlan plan;
    for (int i = 0; i < 300; ++i) {
      plan.cells.push_back({testing::sample_picture(uint16_t(8 + i % 5), 9, uint32_t(i)), uint32_t(i % 2)});
      plan.frames.push_back({i, 0, 0, 0});
    }
    std::array<int, 32> views;
    for (int s = 0; s < 32; ++s) views[size_t(s)] = s % 10;
    plan.waxes = {{views}};
    for (int s = 0; s < 10; ++s) {
      plan.seqs.emplace_back();
      for (int f = 30 * s; f < 30 * s + 30; ++f) plan.seqs.back().push_back(f);
    }
    dir.write("sprite/BIG.WAX", testing::make_wax(plan));
  }
  // A makefile of 2,000 SIMPLE blocks rebuilt over its earlier outputs from
  // one set of pictures, then the other.
  {
    std::string blocks;
    for (int i = 0; i < 2000; ++i) {
      const std::string n = "P" + std::to_string(i);
      dir.write("make/A/" + n + ".BMP", testing::make_bmp(testing::sample_picture(8, 8, uint32_t(i))));
      dir.write("make/B/" + n + ".BMP", testing::make_bmp(testing::sample_picture(8, 8, uint32_t(i + 5000))));
      blocks += "SIMPLE " + n + "\r\n" + n + "\r\n\r\n";
    }
    dir.write("make/MA.TXT", "SET INDIR A\\\r\nSET OUTDIR OUT\\\r\n\r\n" + blocks);
    dir.write("make/MB.TXT", "SET INDIR B\\\r\nSET OUTDIR OUT\\\r\n\r\n" + blocks);
    fs::create_directory(dir / "make" / "OUT");
  }
  // An LFD of 5,000 members taken apart into a folder.
  {
    std::string mk = "LFD BIG.LFD 5000\r\n";
    for (int i = 0; i < 5000; ++i) {
      const std::string n = "M" + std::to_string(i) + ".DLT";
      dir.write("lfd/" + n, testing::make_bmp(testing::sample_picture(3, 3, uint32_t(i))));
      mk += n + "\r\n";
    }
    dir.write("lfd/PACK.TXT", mk + "\r\n");
    const pid_t pack = start("texpack", {"/m", "PACK.TXT"}, dir / "lfd");
    const int status = wait_for(pack);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the LFD could not be made";
    for (int i = 0; i < 5000; ++i) fs::remove(dir / "lfd" / ("M" + std::to_string(i) + ".DLT"));
    fs::remove(dir / "lfd" / "PACK.TXT");
  }
  const Job jobs[] = {
      {"sprdump of 300 cells", "sprdump", {"BIG.WAX"}, {{"/M", "BIG.WAX"}}, false},
      {"makefile of 2000 blocks", "texpack", {}, {{"/m", "MA.TXT"}, {"/m", "MB.TXT"}}, true},
      {"LFD of 5000 members", "texdump", {"BIG.LFD"}, {{"/L", "BIG.LFD", "OUT"}}, false},
  };
  const fs::path folders[] = {dir / "sprite", dir / "make", dir / "lfd"};
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
  constexpr int kStops = 8;
  for (size_t j = 0; j < std::size(jobs); ++j) {
    const Job& job = jobs[j];
    const fs::path& folder = folders[j];
    auto outputs = [&] {
      if (job.outputs_replaced) return files_under(folder / "OUT");
      return files_under(folder, job.inputs);
    };
    auto clear_outputs = [&] {
      if (job.outputs_replaced) return;
      for (const auto& [name, data] : outputs()) fs::remove(folder / name);
      fs::remove_all(folder / "OUT");
    };
    // Each run whole, and how long it takes.
    std::vector<Files> whole;
    double seconds = 0;
    for (const auto& args : job.runs) {
      clear_outputs();
      const auto begin = std::chrono::steady_clock::now();
      const int status = wait_for(start(job.program, args, folder));
      seconds = std::max(seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << job.name;
      whole.push_back(outputs());
      ASSERT_GE(whole.back().size(), 300u) << job.name;
    }
    int stopped = 0;
    for (int k = 0; k < kStops; ++k) {
      clear_outputs();
      if (job.outputs_replaced) {
        // The other run's outputs, whole: every output this run makes
        // replaces a file that differs, so that it takes as long as the
        // whole run timed above (an output equal to its file is not written).
        for (const auto& [name, data] : whole[size_t(k + 1) % whole.size()]) {
          dir.write((fs::relative(folder, dir.path()) / "OUT" / name).string(), data);
        }
      }
      const int signal_number = signals[k % std::size(signals)];
      const pid_t pid = start(job.program, job.runs[size_t(k) % job.runs.size()], folder);
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds * (k + 0.5) / kStops));
      kill(pid, signal_number);
      const int status = wait_for(pid);
      if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), signal_number) << job.name;
        ++stopped;
      } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << job.name << " stop " << k;
      }
      EXPECT_EQ(temporaries_under(folder), std::vector<std::string>{}) << job.name << " stop " << k;
      for (const auto& [name, data] : outputs()) {
        bool is_whole = false;
        for (const Files& w : whole) is_whole = is_whole || (w.count(name) && w.at(name) == data);
        EXPECT_TRUE(is_whole) << job.name << " stop " << k << ": " << name;
      }
    }
    EXPECT_GE(stopped, kStops / 2) << job.name << ": the signals came too late to stop the runs";
  }
}

// A file-size limit (ulimit -f) is a write fault like a full disk.
TEST(Safety, AFileSizeLimitIsAWriteFault) {
  testing::TempDir dir;
  dir.write("pic.bmp", testing::make_bmp(testing::sample_picture(64, 64)));
  dir.write("old.bm", std::string("the user's texture"));
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = start("texpack", {"pic.bmp", "old.bm"}, dir.path(), 2000, fds[1]);
  close(fds[1]);
  const std::string out = read_to_end(fds[0]);
  const int status = wait_for(pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(out.find("Error: Write fault file: OLD.BM (file too large)\nDeleting OLD.BM\n"), std::string::npos) << out;
  EXPECT_EQ(text(dir.read("old.bm")), "the user's texture");
  EXPECT_TRUE(temporaries_under(dir.path()).empty());
}

// Where the host refuses, the message says why, and the files stay as they
// were. The refusals of permissions are seen by a user without the right to
// pass over them.
TEST(Safety, RefusalsSayWhy) {
  testing::TempDir dir;
  const Bytes picture = testing::make_bmp(testing::sample_picture(12, 9));
  dir.write("pic.bmp", picture);
  dir.write("ro.bm", std::string("write-protected"));
  dir.write("rod/x.bm", std::string("in a folder that may not be written"));
  dir.write("secret.bmp", picture);
  fs::permissions(dir.path(), fs::perms::all);
  fs::permissions(dir / "ro.bm", fs::perms(0444));
  fs::permissions(dir / "rod" / "x.bm", fs::perms(0666));
  fs::permissions(dir / "rod", fs::perms(0555));
  fs::permissions(dir / "secret.bmp", fs::perms::none);
  struct Case {
    std::vector<std::string> args;
    const char* message;
    const char* kept;  // a file that stays as it was
  } cases[] = {
      {{"pic.bmp", "ro.bm"}, "Error creating file RO.BM (file is write-protected)", "ro.bm"},
      {{"pic.bmp", "rod/x.bm"}, "Error creating file ROD\\X.BM (folder is not writable)", "rod/x.bm"},
      {{"pic.bmp", "nodir/x.bm"}, "Error creating file NODIR\\X.BM (no such file or directory)", nullptr},
      {{"nosuch.bmp"}, "Error opening file NOSUCH.BMP (no such file or directory)", nullptr},
      {{"secret.bmp", "s.bm"}, "Error opening file SECRET.BMP (permission denied)", nullptr},
      {{"/m", "nosuch.txt"}, "Can't open makefile NOSUCH.TXT (no such file or directory)\n", nullptr},
  };
  testing::ChangeDir cd(dir.path());
  for (const Case& c : cases) {
    const Files before = files_under(dir.path());
    const auto result = as_plain_user([&](std::string& out) {
      StringConsole console;
      const int code = run_texpack(c.args, console);
      out = console.text();
      return code;
    });
    if (!result) GTEST_SKIP() << "root's right to pass over permissions could not be dropped (setuid to nobody)";
    EXPECT_EQ(result->first, 1) << c.message;
    EXPECT_EQ(result->second, c.message);
    if (c.kept) {
      EXPECT_EQ(files_under(dir.path()).at(c.kept), before.at(c.kept)) << c.kept;
    }
    EXPECT_TRUE(temporaries_under(dir.path()).empty()) << c.message;
  }
  fs::permissions(dir / "rod", fs::perms::all);
}

// A replace keeps what the user set on the file, as sed -i does: its
// permission bits, its group and (for root) its owner.
TEST(Safety, AReplaceKeepsModeGroupAndOwner) {
  testing::TempDir dir;
  dir.write("pic.bmp", testing::make_bmp(testing::sample_picture(12, 9)));
  dir.write("old.bm", std::string("the user's texture"));
  const fs::path old = dir / "old.bm";
  ASSERT_EQ(chmod(old.c_str(), 0640), 0);
  uid_t owner = geteuid();
  gid_t group = getegid();
  if (geteuid() == 0) {
    owner = 4321;
    group = 8765;
  } else {
    // Another group of ours, where we have one.
    std::vector<gid_t> groups(size_t(std::max(getgroups(0, nullptr), 0)));
    groups.resize(size_t(std::max(getgroups(int(groups.size()), groups.data()), 0)));
    for (gid_t g : groups) group = g != getegid() ? g : group;
  }
  ASSERT_EQ(chown(old.c_str(), owner, group), 0);
  testing::ChangeDir cd(dir.path());
  StringConsole console;
  ASSERT_EQ(run_texpack({"pic.bmp", "old.bm"}, console), 0) << console.text();
  struct stat st {};
  ASSERT_EQ(stat(old.c_str(), &st), 0);
  EXPECT_NE(text(dir.read("old.bm")), "the user's texture") << "replaced";
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_gid, group);
  EXPECT_EQ(st.st_uid, owner);
}

// An output named by a link goes to the file the link names, also when that
// file is not there yet; the links stay links.
TEST(Safety, ALinkIsWrittenThrough) {
  testing::TempDir dir;
  dir.write("pic.bmp", testing::make_bmp(testing::sample_picture(12, 9)));
  fs::create_directory(dir / "real");
  fs::create_symlink("real/target.bm", dir / "link.bm");
  fs::create_symlink("link.bm", dir / "chain.bm");
  testing::ChangeDir cd(dir.path());
  StringConsole console;
  ASSERT_EQ(run_texpack({"pic.bmp", "plain.bm"}, console), 0) << console.text();
  for (int pass = 0; pass < 2; ++pass) {  // the file is new, then replaced
    ASSERT_EQ(run_texpack({"pic.bmp", "chain.bm"}, console), 0) << console.text();
    EXPECT_TRUE(fs::is_symlink(dir / "chain.bm"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.bm"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "real" / "target.bm")));
    EXPECT_EQ(dir.read("real/target.bm"), dir.read("plain.bm"));
  }
}

// A temporary that a killed run left is removed by the next output to its
// target once its process has ended; those of running processes and of
// other targets stay.
TEST(Safety, ALeftoverOfAnEndedRunGoesWithTheNextOutput) {
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  wait_for(ended);
  ASSERT_NE(kill(ended, 0), 0) << "the process has ended";
  const std::string dead = std::to_string(ended);
  const std::string alive = std::to_string(getppid());
  const std::string long_leaf = std::string(240, 'w') + ".bm";
  const std::string cut = ".texkit-" + dead + ".tmp";
  testing::TempDir dir;
  dir.write("pic.bmp", testing::make_bmp(testing::sample_picture(12, 9)));
  dir.write("old.bm", std::string("earlier"));
  dir.write(long_leaf, std::string("earlier"));
  const std::vector<std::string> removed = {"old.bm.texkit-" + dead + ".tmp", "old.bm.texkit-" + dead + "-3.tmp",
                                            long_leaf.substr(0, 255 - cut.size()) + cut};
  const std::vector<std::string> kept = {"old.bm.texkit-" + alive + ".tmp", "other.bm.texkit-" + dead + ".tmp",
                                         "old.bm.texkit-notapid.tmp"};
  for (const auto& names : {removed, kept}) {
    for (const std::string& n : names) dir.write(n, std::string("left over"));
  }
  testing::ChangeDir cd(dir.path());
  StringConsole console;
  ASSERT_EQ(run_texpack({"pic.bmp", "old.bm"}, console), 0) << console.text();
  ASSERT_EQ(run_texpack({"pic.bmp", long_leaf}, console), 0) << console.text();
  for (const std::string& n : removed) EXPECT_FALSE(dir.exists(n)) << n;
  for (const std::string& n : kept) EXPECT_TRUE(dir.exists(n)) << n;
}

// A replace the host holds back to flush with others is put in place before
// the run reads its target, and when it cannot be put in place after all,
// the run says so and the earlier file stays.
TEST(Safety, AHeldReplaceIsMadeInTimeOrReported) {
  testing::TempDir dir;
  dir.write("a.bm", std::string("earlier a"));
  dir.write("b.bm", std::string("earlier b"));
  testing::ChangeDir cd(dir.path());
  RealFileSystem host;
  host.hold_replaces();
  for (const char* name : {"A.BM", "B.BM"}) {
    auto out = host.create(name);
    ASSERT_TRUE(out);
    out->write("new", 3);
    ASSERT_TRUE(out->commit());
  }
  EXPECT_EQ(text(dir.read("a.bm")), "earlier a") << "held back";
  auto in = host.open_read("B.BM");
  ASSERT_TRUE(in);
  char back[16];
  EXPECT_EQ(std::string(back, in->read(back, sizeof back)), "new") << "read after the replace";
  auto later = host.create("A.BM");
  ASSERT_TRUE(later);
  later->write("newer", 5);
  ASSERT_TRUE(later->commit());
  fs::remove(dir / "a.bm");
  fs::create_directory(dir / "a.bm");
  StringConsole console;
  EXPECT_FALSE(settle_outputs(host, console));
  EXPECT_EQ(console.text(), "Error: Write fault file: A.BM (is a directory)\nDeleting A.BM\n");
  EXPECT_TRUE(temporaries_under(dir.path()).empty());
  EXPECT_EQ(text(dir.read("b.bm")), "new");
}

}  // namespace
}  // namespace kit

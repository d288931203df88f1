// The real program started as a user would, without a display, many times over: every start-up
// line it owes standard error arrives each time, whatever its audio thread does meanwhile (it
// opens the default sound output while start-up reads the catalog and starts the windows). And
// the one line it gives instead, having touched nothing, when the catalog's lock file is
// something it cannot lock.
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 20;
constexpr uid_t kNobody = 65534;
constexpr int kCannotDropPrivileges = 77;
constexpr int kDeadlineMs = 30000;
const std::string kNoDisplayLine =
    "fatal error: running the application failed: cannot open display: ";

// A folder of its own, removed afterwards; everyone may enter it (the program may run as nobody).
struct TempFolder {
  fs::path path;
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "corvella-start-XXXXXX").string();
    path = mkdtemp(pattern.data());
    fs::permissions(path, fs::perms::all);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::permissions(path, fs::perms::all, ec);
    fs::remove_all(path, ec);
  }
};

struct Outcome {
  std::optional<int> status; // none when it did not end within the deadline (then killed)
  std::string standard_error;
};

// The child's side: the working folder, no display, the default sound driver, a home of its
// own; as root it first becomes nobody, so that file permissions hold.
[[noreturn]] void exec_program(const fs::path& folder, const fs::path& home, int err) {
  dup2(err, STDERR_FILENO);
  if (geteuid() == 0 &&
      (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
    _exit(kCannotDropPrivileges);
  }
  if (chdir(folder.c_str()) != 0) {
    _exit(126);
  }
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("XDG_RUNTIME_DIR");
  setenv("HOME", home.c_str(), 1);
  execl(CORVELLA_PROGRAM, CORVELLA_PROGRAM, static_cast<char*>(nullptr));
  _exit(127);
}

Outcome run_program(const fs::path& folder, const fs::path& home, const fs::path& err_path) {
  const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t pid = fork();
  if (pid == 0) {
    exec_program(folder, home, err);
  }
  close(err);
  Outcome outcome;
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); // readable once it ends
  pollfd ready{pidfd, POLLIN, 0};
  if (pidfd >= 0 && poll(&ready, 1, kDeadlineMs) != 1) {
    kill(pid, SIGKILL);
  }
  int raw = 0;
  waitpid(pid, &raw, 0);
  if (pidfd >= 0) {
    close(pidfd);
  }
  if (WIFEXITED(raw)) {
    outcome.status = WEXITSTATUS(raw);
  }
  std::ifstream in(err_path);
  outcome.standard_error.assign(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
  return outcome;
}

// The lines written, without the audio thread's own report of a machine without sound output,
// which may or may not come before the program ends.
std::vector<std::string> owed_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string line = text.substr(start, nl - start);
    if (!line.starts_with("Failed to create audio player: ")) {
      lines.push_back(std::move(line));
    }
  }
  if (start < text.size()) {
    lines.push_back(text.substr(start) + " (no newline)");
  }
  return lines;
}

struct Case {
  std::string label;
  bool read_only;    // the folder cannot be written, so no catalog can be made in it
  bool text_catalog; // a "karaoke_catalog.db" that is not a database
  std::string playlist_line;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.label;
}

class ProgramStartLines : public testing::TestWithParam<Case> {};

TEST_P(ProgramStartLines, EveryLineInTwentyStarts) {
  const Case& c = GetParam();
  TempFolder work;
  TempFolder home;
  TempFolder out;
  if (c.text_catalog) {
    const fs::path db = work.path / "karaoke_catalog.db";
    std::ofstream(db) << "a text file, not a database\n";
    fs::permissions(db, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::group_write | fs::perms::others_read |
                            fs::perms::others_write);
  }
  if (c.read_only) {
    fs::permissions(work.path, fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  }
  const std::vector<std::string> expected = {c.playlist_line, kNoDisplayLine};
  int failed = 0;
  for (int run = 0; run < kRuns; ++run) {
    const Outcome got = run_program(work.path, home.path, out.path / "stderr.txt");
    if (got.status == kCannotDropPrivileges) {
      GTEST_SKIP() << "cannot become an unprivileged user here";
    }
    if (got.status != 101 || owed_lines(got.standard_error) != expected) {
      ++failed;
      ADD_FAILURE() << "run " << run + 1 << ": status "
                    << (got.status ? std::to_string(*got.status) : "none (killed)")
                    << ", standard error:\n"
                    << got.standard_error;
    }
  }
  EXPECT_EQ(failed, 0) << "of " << kRuns << " starts";
}

INSTANTIATE_TEST_SUITE_P(
    NoDisplay, ProgramStartLines,
    testing::Values(Case{"ReadOnlyFolder", true, false,
                         "Failed to load persisted break track playlist: unable to open "
                         "database file"},
                    Case{"CatalogThatIsNotADatabase", false, true,
                         "Failed to load persisted break track playlist: Database error: file "
                         "is not a database"}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.label; });

// What stands at the lock file's name in a folder everyone may write, made by the test's user
// (so, as root, another user's), and the reason the program gives for not starting on it.
struct LockCase {
  std::string label;
  std::function<void(const fs::path& lock, const fs::path& elsewhere)> make;
  std::string reason;
};

void PrintTo(const LockCase& c, std::ostream* os) {
  *os << c.label;
}

std::vector<fs::path> entries(const fs::path& folder) {
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename());
  }
  return names;
}

class ProgramLockFile : public testing::TestWithParam<LockCase> {};

TEST_P(ProgramLockFile, RefusesTheStartWithALineHavingTouchedNothing) {
  const LockCase& c = GetParam();
  TempFolder work;
  TempFolder elsewhere;
  TempFolder home;
  TempFolder out;
  c.make(work.path / "karaoke_catalog.lock", elsewhere.path);
  const Outcome got = run_program(work.path, home.path, out.path / "stderr.txt");
  if (got.status == kCannotDropPrivileges) {
    GTEST_SKIP() << "cannot become an unprivileged user here";
  }
  EXPECT_EQ(got.status, std::optional<int>(1)) << "(nullopt: it hung, and was killed)";
  EXPECT_EQ(got.standard_error, "Corvella Karaoke cannot lock the catalog in " +
                                    work.path.string() + ": " + c.reason + "\n");
  EXPECT_EQ(entries(work.path), std::vector<fs::path>{"karaoke_catalog.lock"});
  EXPECT_EQ(entries(elsewhere.path), std::vector<fs::path>{}) << "a link's target was made";
}

INSTANTIATE_TEST_SUITE_P(
    NoDisplay, ProgramLockFile,
    testing::Values(LockCase{"FifoNoneMayWrite",
                             [](const fs::path& lock, const fs::path&) {
                               ASSERT_EQ(mkfifo(lock.c_str(), 0444), 0);
                             },
                             "karaoke_catalog.lock is not a regular file"},
                    LockCase{"FileNoneMayOpen",
                             [](const fs::path& lock, const fs::path&) {
                               std::ofstream{lock};
                               fs::permissions(lock, fs::perms::none);
                             },
                             "karaoke_catalog.lock cannot be opened: Permission denied"},
                    LockCase{"LinkToNowhere",
                             [](const fs::path& lock, const fs::path& elsewhere) {
                               fs::create_symlink(elsewhere / "target", lock);
                             },
                             "karaoke_catalog.lock is a symbolic link"}),
    [](const testing::TestParamInfo<LockCase>& info) { return info.param.label; });

} // namespace

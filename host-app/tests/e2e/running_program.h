// The real program as the window tests start it: in a folder of their own, with its standard
// error in a file, and the waits they make on it. Test process only; the main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace corvella::host::testing_support {

// An empty folder of its own ("corvella-{prefix}-XXXXXX" in the temporary folder), removed with
// everything in it afterwards.
struct TempFolder {
  explicit TempFolder(std::string_view prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::filesystem::path path;
};

// How long a test waits for a state of the program it checks before it fails: generous, for the
// sanitizers on a loaded machine.
inline constexpr int kProgramPatienceMs = 60000;

// Asks `done` every 50 ms until it holds or `timeout_ms` passes; true when it held.
bool eventually(const std::function<bool()>& done, int timeout_ms = kProgramPatienceMs);

// The program (CORVELLA_PROGRAM) started in `folder` with its standard error in `stderr_path`;
// `child_setup` runs in the child before the program starts (its environment, say). Ended with
// SIGTERM when dropped, unless it has ended (and with SIGKILL when that does not end it).
class RunningProgram {
public:
  RunningProgram(const std::filesystem::path& folder, std::filesystem::path stderr_path,
                 const std::function<void()>& child_setup = {});
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // The exit status once the program has ended within `timeout_ms` (128 + the signal when a
  // signal ended it).
  std::optional<int> wait_exit(int timeout_ms);
  bool running() { return !wait_exit(0).has_value(); }

  [[nodiscard]] std::string standard_error() const;

private:
  std::filesystem::path stderr_path_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

} // namespace corvella::host::testing_support

// Windows that log every operation asked of them, in order, and fail the operations named in
// `failures` with the given text; for the lyrics commands' order of show, focus and hide.
#pragma once

#include "corvella/host/platform/window_facility.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace corvella::host {

// The facility owns every Window in windows_, and each Window keeps a reference to this facility
// so that its operations append to log and read failures.
class OperationLogWindows final : public WindowFacility {
public:
  std::map<std::string, std::string, std::less<>> failures;  // operation -> shell text
  std::vector<std::string> log;                              // "show lyrics", "focus lyrics", ...

  // Replaces any window already under the label, discarding its state; adding is not an operation
  // and is not logged.
  void add(const std::string& label, bool visible) {
    windows_[label] = std::make_unique<Window>(*this, label, visible);
  }
  void remove(const std::string& label) { windows_.erase(label); }
  // Reads the flag directly, so checking visibility in a test neither logs nor can fail; at throws
  // for a missing label.
  [[nodiscard]] bool visible(const std::string& label) const { return windows_.at(label)->shown; }

  AppWindow* find_window(std::string_view label) override {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
  }

private:
  struct Window final : AppWindow {
    Window(OperationLogWindows& owner, std::string label, bool visible)
        : owner(owner), label(std::move(label)), shown(visible) {}
    std::expected<bool, std::string> is_visible() override {
      if (auto done = act("is_visible"); !done) {
        return std::unexpected(done.error());
      }
      return shown;
    }
    // shown changes only if act succeeded, so a failed hide leaves the window visible and a failed
    // show leaves it hidden.
    std::expected<void, std::string> show() override { return set_shown(act("show"), true); }
    std::expected<void, std::string> hide() override { return set_shown(act("hide"), false); }
    std::expected<void, std::string> set_focus() override { return act("focus"); }

    // The operation is logged before the failure check, so a failing operation still appears as
    // the last log entry.
    std::expected<void, std::string> act(const std::string& op) {
      owner.log.push_back(op + " " + label);
      if (auto it = owner.failures.find(op); it != owner.failures.end()) {
        return std::unexpected(it->second);
      }
      return {};
    }
    std::expected<void, std::string> set_shown(std::expected<void, std::string> done, bool v) {
      if (done) {
        shown = v;
      }
      return done;
    }

    OperationLogWindows& owner;
    std::string label;
    bool shown;
  };

  // The transparent comparator lets find_window look labels up by string_view without building a
  // string.
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
};

} // namespace corvella::host

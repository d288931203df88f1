// Windows for tests: labelled windows with a visibility and focus flag, each operation able to be
// made to fail with a given text, and an observer told of every show and hide, as the real
// windows tell the pages. Main thread only, like the real facility.
#pragma once

#include "corvella/host/platform/window_facility.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace corvella::host::testing {

// Told the window's label and its visibility after each successful show or hide.
using VisibilityObserver = std::function<void(std::string_view label, bool visible)>;

class FakeWindow final : public AppWindow {
public:
  // Borrows `observer`, which must outlive the window.
  FakeWindow(std::string label, bool visible, const VisibilityObserver& observer)
      : label_(std::move(label)), visible_(visible), observer_(observer) {}

  std::expected<bool, std::string> is_visible() override;
  std::expected<void, std::string> show() override;
  std::expected<void, std::string> hide() override;
  std::expected<void, std::string> set_focus() override;

  [[nodiscard]] bool visible() const { return visible_; }
  [[nodiscard]] bool focused() const { return focused_; }
  // Every operation fails with `text` from now on (nothing: they succeed again).
  void fail_with(std::optional<std::string> text) { failure_ = std::move(text); }

private:
  void report() const {
    if (observer_) {
      observer_(label_, visible_);
    }
  }

  std::string label_;
  bool visible_;
  bool focused_ = false;
  std::optional<std::string> failure_;
  const VisibilityObserver& observer_;
};

class FakeWindowFacility final : public WindowFacility {
public:
  // The program's two windows: "main" shown, "lyrics" hidden.
  FakeWindowFacility();

  AppWindow* find_window(std::string_view label) override;

  // REQUIRES: the window exists.
  [[nodiscard]] FakeWindow& window(const std::string& label) { return *windows_.at(label); }
  void add_window(const std::string& label, bool visible);
  void remove_window(const std::string& label) { windows_.erase(label); }
  void set_visibility_observer(VisibilityObserver observer) { observer_ = std::move(observer); }

private:
  VisibilityObserver observer_;
  std::map<std::string, std::unique_ptr<FakeWindow>, std::less<>> windows_;
};

} // namespace corvella::host::testing

/*
 * The fake windows first return the set failure text, leaving their state alone; only show and
 * hide tell the observer. Each window borrows the facility's own observer_ member, so an observer
 * set later also reaches windows made before it.
 */
#include "fakes/fake_window_facility.h"

namespace corvella::host::testing {

std::expected<bool, std::string> FakeWindow::is_visible() {
  if (failure_) {
    return std::unexpected(*failure_);
  }
  return visible_;
}

std::expected<void, std::string> FakeWindow::show() {
  if (failure_) {
    return std::unexpected(*failure_);
  }
  visible_ = true;
  report();
  return {};
}

std::expected<void, std::string> FakeWindow::hide() {
  if (failure_) {
    return std::unexpected(*failure_);
  }
  visible_ = false;
  // Hiding also clears focus, so a window shown again stays unfocused until set_focus.
  focused_ = false;
  report();
  return {};
}

std::expected<void, std::string> FakeWindow::set_focus() {
  if (failure_) {
    return std::unexpected(*failure_);
  }
  // A focus change is not reported to the observer and does not make the window visible.
  focused_ = true;
  return {};
}

FakeWindowFacility::FakeWindowFacility() {
  add_window("main", true);
  add_window("lyrics", false);
}

AppWindow* FakeWindowFacility::find_window(std::string_view label) {
  // The std::less<> map compares a string_view to its string keys, so no string is built for the
  // lookup.
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

void FakeWindowFacility::add_window(const std::string& label, bool visible) {
  // A window already under this label is replaced and destroyed.
  windows_.insert_or_assign(label, std::make_unique<FakeWindow>(label, visible, observer_));
}

} // namespace corvella::host::testing

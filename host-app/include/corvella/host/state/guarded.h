// `Guarded<T>`: a value that is reached only through a lock on the mutex beside it.
//
// `lock()` takes the mutex and gives access for as long as the returned handle lives; nothing
// else reaches the value. The mutex is not re-entrant: a thread that holds one handle must not
// ask for another of the same object. Where two objects are held at once, the order of
// shared_state.h applies. Neither copied nor moved (shared objects stay where they were made).
#pragma once

#include <mutex>
#include <utility>

namespace corvella::host {

template <class T> class Guarded {
public:
  template <class... Args> explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Access to the value while the mutex is held; released when the handle goes.
  class Locked {
  public:
    [[nodiscard]] T& operator*() const { return *value_; }
    [[nodiscard]] T* operator->() const { return value_; }

  private:
    friend class Guarded;
    Locked(std::mutex& mutex, T& value) : lock_(mutex), value_(&value) {}
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  [[nodiscard]] Locked lock() { return Locked(mutex_, value_); }

private:
  std::mutex mutex_;
  T value_; // guarded by mutex_
};

} // namespace corvella::host

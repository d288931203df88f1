// ProcessRegistry: what the imports running in this process hold on a database file, for the
// other connections of the process to see: a counted set of keys (each key names a database
// file, and may name something of it). Any thread; the set is behind a mutex.
#pragma once

#include "corvella/catalog/connection.h"

#include <map>
#include <mutex>
#include <string>

namespace corvella::catalog::detail {

class ProcessRegistry {
public:
  void add(const std::string& key) {
    const std::lock_guard lock(mutex_);
    ++counts_[key];
  }
  // Takes back one `add` of `key`.
  void remove(const std::string& key) {
    const std::lock_guard lock(mutex_);
    if (auto found = counts_.find(key); found != counts_.end() && --found->second == 0) {
      counts_.erase(found);
    }
  }
  [[nodiscard]] bool contains(const std::string& key) const {
    const std::lock_guard lock(mutex_);
    return counts_.contains(key);
  }

private:
  mutable std::mutex mutex_;
  std::map<std::string, int> counts_; // guarded by mutex_
};

// The name of the main database file of `db`, as SQLite gives it (empty for an in-memory one).
[[nodiscard]] inline std::string database_file(Connection& db) {
  const char* file = sqlite3_db_filename(db.handle(), "main");
  return file != nullptr ? file : "";
}

} // namespace corvella::catalog::detail

// The connection settings of a bulk import (see import.h), each held by a guard for its lifetime
// and put back as it was when the guard goes: a larger page cache for the whole import, and for
// its upserts the triggers and automatic checkpoints off. Each guard borrows its connection for
// its life and is used on that connection's thread.
#pragma once

#include "corvella/catalog/connection.h"

#include <cstdint>

namespace corvella::catalog::detail {

// The connection's page cache for the length of a bulk import: kBulkImportCacheKiB, then back to
// what it was (and its pages freed down to that).
class BulkPageCache {
public:
  explicit BulkPageCache(Connection& db);
  ~BulkPageCache();
  BulkPageCache(const BulkPageCache&) = delete;
  BulkPageCache& operator=(const BulkPageCache&) = delete;

private:
  Connection& db_;
  std::int64_t was_ = -2000; // SQLite's default
};

// No automatic WAL checkpoints on the connection, which would otherwise run after nearly every
// one of a long write's many commits; then back to what they were.
class NoAutoCheckpoints {
public:
  explicit NoAutoCheckpoints(Connection& db);
  ~NoAutoCheckpoints();
  NoAutoCheckpoints(const NoAutoCheckpoints&) = delete;
  NoAutoCheckpoints& operator=(const NoAutoCheckpoints&) = delete;

private:
  Connection& db_;
  int checkpoint_pages_ = 1000; // SQLite's default
};

// The connection's settings for a bulk write: triggers off (SQLite's per-connection switch; the
// schema and other connections keep them) and no automatic WAL checkpoints. Both go back to what
// they were.
class BulkWriteSettings {
public:
  explicit BulkWriteSettings(Connection& db);
  ~BulkWriteSettings();
  BulkWriteSettings(const BulkWriteSettings&) = delete;
  BulkWriteSettings& operator=(const BulkWriteSettings&) = delete;

private:
  Connection& db_;
  int triggers_were_on_ = 1;
  NoAutoCheckpoints checkpoints_;
};

} // namespace corvella::catalog::detail

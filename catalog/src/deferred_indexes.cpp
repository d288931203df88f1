#include "deferred_indexes.h"

#include "process_registry.h"
#include "schema_sql.h"
#include "short_transactions.h"
#include "transaction.h"

#include <iterator>
#include <utility>

namespace corvella::catalog::detail {

namespace {

// The database files whose text indexes imports of this process are building.
ProcessRegistry& deferrals() {
  static ProcessRegistry registry;
  return registry;
}

// Those of them whose deferral no object holds, left by `keep` for a `resume`.
ProcessRegistry& kept() {
  static ProcessRegistry registry;
  return registry;
}

} // namespace

std::expected<DeferredIndexes, CatalogError>
DeferredIndexes::begin(Connection& db, bool defer, std::span<const sql::TextIndex> indexes) {
  if (!defer) {
    return DeferredIndexes();
  }
  DeferredIndexes deferred(db, database_file(db), indexes);
  deferrals().add(deferred.file_);
  auto dropped = in_transaction(db, "BEGIN IMMEDIATE", [&]() -> std::expected<void, CatalogError> {
    for (const sql::TextIndex& index : indexes) {
      if (auto r = db.exec(std::string("DROP INDEX IF EXISTS ") + index.name); !r) {
        return r;
      }
    }
    return {};
  });
  if (!dropped) {
    return std::unexpected(dropped.error());
  }
  return deferred;
}

DeferredIndexes::DeferredIndexes(DeferredIndexes&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), file_(std::move(other.file_)),
      indexes_(other.indexes_) {}

DeferredIndexes::~DeferredIndexes() {
  (void)build();
}

std::expected<void, CatalogError> DeferredIndexes::build() {
  if (db_ == nullptr) {
    return {};
  }
  Connection& db = *std::exchange(db_, nullptr);
  // Other connections' init_database leaves the indexes alone until all are built.
  const auto no_op = [] { return std::expected<void, CatalogError>{}; };
  auto built = in_short_transactions(
      db, indexes_.size(), no_op, [&](std::size_t i) { return db.exec(indexes_[i].create); },
      [](bool) { return std::expected<void, CatalogError>{}; }, [] {});
  deferrals().remove(file_);
  return built;
}

void DeferredIndexes::keep() {
  if (std::exchange(db_, nullptr) != nullptr) {
    kept().add(file_);
  }
}

std::expected<DeferredIndexes, CatalogError>
DeferredIndexes::resume(Connection& db, std::span<const sql::TextIndex> indexes) {
  std::string file = database_file(db);
  if (!kept().contains(file)) {
    return begin(db, true, indexes);
  }
  kept().remove(file); // its place in `deferrals` passes to the object
  return DeferredIndexes(db, std::move(file), indexes);
}

bool text_indexes_deferred(const std::string& file) {
  return !file.empty() && deferrals().contains(file);
}

} // namespace corvella::catalog::detail

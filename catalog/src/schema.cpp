#include "corvella/catalog/schema.h"

#include "schema_sql.h"

#include <string>

namespace corvella::catalog {

namespace {

std::string schema_batch() {
  std::string batch;
  for (const char* part :
       {sql::kCreateSongs, sql::kCreateSongVersions, sql::kCreateManufacturerPref,
        sql::kCreateIndexes, sql::kCreateFts, sql::kCreateTriggers, sql::kCreateBreakTracks,
        sql::kCreateRegroupsOwed}) {
    batch += part;
  }
  return batch;
}

} // namespace

std::expected<void, CatalogError> init_database(Connection& db) {
  if (auto pragmas = db.exec(sql::kPragmas); !pragmas) {
    return pragmas;
  }
  static const std::string batch = schema_batch();
  return db.exec(batch);
}

} // namespace corvella::catalog

#include "corvella/catalog/schema.h"

#include "deferred_indexes.h"
#include "process_registry.h"
#include "schema_sql.h"

#include <string>

namespace corvella::catalog {

namespace {

// The schema batch; without the text indexes while a bulk import of this process builds them.
std::string schema_batch(bool with_text_indexes) {
  std::string batch;
  for (const char* part :
       {sql::kCreateSongs, sql::kCreateSongVersions, sql::kCreateManufacturerPref}) {
    batch += part;
  }
  // The text indexes come after the three tables, since each one indexes columns of songs.
  if (with_text_indexes) {
    for (const sql::TextIndex& index : sql::kTextIndexes) {
      batch += index.create;
    }
  }
  for (const char* part : {sql::kCreateOtherIndexes, sql::kCreateFts, sql::kCreateTriggers,
                           sql::kCreateBreakTracks, sql::kCreateRegroupsOwed}) {
    batch += part;
  }
  return batch;
}

} // namespace

std::expected<void, CatalogError> init_database(Connection& db) {
  if (auto pragmas = db.exec(sql::kPragmas); !pragmas) {
    return pragmas;
  }
  // Both statics are built on the first call and reused by every later call.
  static const std::string whole = schema_batch(true);
  static const std::string without_text_indexes = schema_batch(false);
  return db.exec(detail::text_indexes_deferred(detail::database_file(db)) ? without_text_indexes
                                                                          : whole);
}

} // namespace corvella::catalog

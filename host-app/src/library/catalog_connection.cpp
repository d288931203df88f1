#include "corvella/host/library/catalog_connection.h"

namespace corvella::host {

std::expected<catalog::Connection, std::string>
open_catalog_connection(const std::filesystem::path& db_path) {
  auto conn = catalog::Connection::open(db_path.string());
  if (!conn) {
    return std::unexpected(std::move(conn.error().detail));
  }
  return std::move(*conn);
}

} // namespace corvella::host

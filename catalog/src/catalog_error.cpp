#include "corvella/catalog/catalog_error.h"

#include <fmt/format.h>

namespace corvella::catalog {

std::string CatalogError::message() const {
  switch (kind) {
  case Kind::Io:
    return fmt::format("I/O error: {}", detail);
  case Kind::Database:
    return fmt::format("Database error: {}", detail);
  case Kind::DirectoryWalk:
    return fmt::format("Directory walk error: {}", detail);
  case Kind::Zip:
    return fmt::format("ZIP error: {}", detail);
  case Kind::NotInitialized:
    return fmt::format("Not initialized: {}", detail);
  }
  return detail;
}

} // namespace corvella::catalog

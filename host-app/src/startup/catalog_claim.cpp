/*
 * Makes this process the one owner of the catalog in the working folder, in two layers: a lock
 * file, and a bus name derived from the folder. When another process holds the lock or the name,
 * this process asks it to present its window and exits with 0 if it agrees. A lock held elsewhere
 * otherwise ends with a message and its own exit status, as does a refused lock. When the lock is
 * held here or cannot be had, the bus name is taken and both are returned for the caller to keep.
 */
#include "corvella/host/startup/catalog_claim.h"

#include "corvella/host/shell/shell_config.h"
#include "corvella/host/state/db_state.h"
#include "corvella/support/utf8.h"

#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <glib.h>
#include <system_error>

namespace corvella::host {

namespace {

std::filesystem::path working_folder() {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::current_path(ec);
  // When the current directory cannot be read, "." stands in, so the bus name and messages still
  // name a folder.
  return ec ? std::filesystem::path(".") : folder;
}

std::string startup_id() {
  const char* id = g_getenv("DESKTOP_STARTUP_ID");
  // Empty when the launcher set no startup id; it is passed on so the running copy can present its
  // window for this launch.
  return id != nullptr ? id : "";
}

// _Exit runs no destructors or atexit handlers, so buffered output is flushed first or it would be
// lost.
[[noreturn]] void end(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

} // namespace

std::string already_running_text(const std::filesystem::path& folder) {
  // utf8_lossy keeps a path with non-UTF-8 bytes from breaking the message.
  return fmt::format("{} is already running with the catalog in {}", kProductName,
                     support::utf8_lossy(folder.native()));
}

std::string cannot_lock_text(const std::filesystem::path& folder, std::string_view reason) {
  return fmt::format("{} cannot lock the catalog in {}: {}", kProductName,
                     support::utf8_lossy(folder.native()), reason);
}

CatalogClaim claim_catalog_folder() {
  const std::filesystem::path folder = working_folder();
  const std::string bus_name = catalog_bus_name(folder);
  CatalogLock lock = CatalogLock::take(kCatalogLockFileName);
  // When the holder does not accept the present request, the message below is printed and the
  // process exits with kAlreadyRunningExitStatus.
  if (lock.claim() == CatalogLock::Claim::HeldElsewhere) {
    if (ask_to_present(bus_name, startup_id())) {
      end(0);
    }
    std::fputs((already_running_text(folder) + "\n").c_str(), stderr);
    end(kAlreadyRunningExitStatus);
  }
  if (lock.claim() == CatalogLock::Claim::Refused) {
    std::fputs((cannot_lock_text(folder, lock.refusal()) + "\n").c_str(), stderr);
    end(kCannotLockExitStatus);
  }
  // Held, or no lock to be had (a folder that cannot be written): the name is the claim left.
  auto [handover, owning] = CatalogHandover::own(bus_name);
  // The process exits only when the name's owner accepts the present request; otherwise start-up
  // goes on with whatever own returned.
  if (owning == CatalogHandover::Owning::TakenByAnother && ask_to_present(bus_name, startup_id())) {
    end(0);
  }
  return {std::move(lock), std::move(handover)};
}

} // namespace corvella::host

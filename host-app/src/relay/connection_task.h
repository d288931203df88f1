// The connection task of one relay client start: connects, then runs the writer and the reader
// until both end. Everything runs on the relay runtime, the socket's work on one strand.
#pragma once

#include "corvella/host/platform/app_handle.h"
#include "corvella/host/relay/host_client.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace corvella::host {

struct ConnectionTask {
  AppHandle app;
  std::string url;
  std::filesystem::path db_path;
  std::shared_ptr<std::atomic<bool>> connected;
  std::shared_ptr<std::atomic<bool>> closing; // set when the client is closed or replaced
  HostMessageReceiver queue;
  OutgoingSender replies;               // the reader's sender, for library replies
  std::shared_ptr<WriterWakeup> wakeup; // the writer's, shared with every sender of the queue
};

// Spawns the task detached; returns at once.
void spawn_connection_task(relay::Runtime& runtime, ConnectionTask task);

} // namespace corvella::host

// The real page in the real main window over a host made as the program makes it (its own
// shared state on a catalog in a temporary folder, the audio thread on SDL's dummy driver, the
// dispatcher with the host's command table): a song pack copied into the watched library folder
// leaves the window answering while the page follows every new song.
#include "corvella/host/command_table/dispatcher.h"
#include "corvella/host/gtk/gtk_app_windows.h"
#include "corvella/host/gtk/gtk_event_sink.h"
#include "corvella/host/gtk/gtk_page_bridge.h"
#include "corvella/host/platform/app_handle.h"
#include "corvella/host/shell/dispatch_handler.h"
#include "corvella/host/shell/embedded_assets.h"
#include "corvella/host/startup/startup_state.h"
#include "corvella/host/state/shared_state.h"
#include "corvella/support/testing/temp_dir.h"
#include "page_driver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

namespace corvella::host {
namespace {

namespace fs = std::filesystem;
using testing_support::run_pending;
using testing_support::run_script;
using testing_support::spin_for;
using testing_support::wait_for_page;

constexpr int kPackSize = 2000;
// A script the window runs answers within this even while the pack arrives.
constexpr auto kMaxScriptAnswer = std::chrono::milliseconds(3000);

void run_task(std::function<void()> task) {
  std::thread(std::move(task)).detach();
}

WebKitWebView* view_of(GtkWindow* window) {
  return WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window)));
}

// The host and its windows, wired as start-up wires them: the bridge passes the page's calls to
// the dispatcher made after it. The host's parts live until the process ends, as the program's
// do: its audio thread and folder watcher go on after the test and reach its events.
class LibraryBurstWindowTest : public testing::Test {
protected:
  LibraryBurstWindowTest()
      : app(gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE)),
        bridge(*new GtkPageBridge(embedded_page_assets(),
                                  [this](std::string_view name, std::string_view args,
                                         std::string_view label, CommandCompletion done) {
                                    return handler(name, args, label, std::move(done));
                                  })),
        events(*new GtkEventSink(bridge)), windows(*new GtkWindowFacility(app)) {
    auto* state = new SharedState(start_shared_state(folder.path() / "karaoke_catalog.db",
                                                     AudioThreadStart{.events = &events}));
    handler = dispatch_handler(*new Dispatcher(*state, AppHandle(events, windows), run_task));
  }

  ~LibraryBurstWindowTest() override {
    while (GList* open = gtk_application_get_windows(app)) {
      gtk_widget_destroy(GTK_WIDGET(open->data));
    }
    run_pending();
  }

  // The main window's view once its page is up over the bridge (null, the test failed, when it
  // did not come up).
  WebKitWebView* open_main_window() {
    EXPECT_TRUE(g_application_register(G_APPLICATION(app), nullptr, nullptr));
    create_app_windows(app, bridge);
    WebKitWebView* view = view_of(find_app_window(app, "main"));
    if (const auto up = wait_for_page(view, "typeof window.corvella?.invoke === 'function' && "
                                            "document.querySelector('.app-header') !== null");
        !up) {
      ADD_FAILURE() << "the main window's page: " << up.message();
      return nullptr;
    }
    return view;
  }

  support::testing::TempDir folder;
  GtkApplication* const app;
  CommandHandler handler;
  GtkPageBridge& bridge;
  GtkEventSink& events;
  GtkWindowFacility& windows;
};

// The page's call of `command` with `args` (a JSON object), as a script body.
std::string call(std::string_view command, std::string_view args = "{}") {
  return fmt::format("return await window.corvella.invoke('{}', {});", command, args);
}

// The pack's discs, made before the watcher starts: `count` small song files spread over them.
constexpr int kDiscs = 20;

fs::path disc(const fs::path& library, int i) {
  return library / "Pack" / fmt::format("Disc {}", i % kDiscs + 1);
}

void make_discs(const fs::path& library) {
  for (int i = 0; i < kDiscs; ++i) {
    fs::create_directories(disc(library, i));
  }
}

void write_pack(const fs::path& library, int count) {
  for (int i = 0; i < count; ++i) {
    std::ofstream(disc(library, i) / fmt::format("Pack Artist - Pack Song {:04}.mp3", i + 1))
        << "not sound";
  }
}

TEST_F(LibraryBurstWindowTest, ASongPackCopiedInLeavesTheWindowAnswering) {
  WebKitWebView* view = open_main_window();
  ASSERT_NE(view, nullptr);
  const fs::path library = folder.path() / "library";
  fs::create_directories(library);
  std::ofstream(library / "Ann Band - Ann Song.mp3") << "not sound";
  std::ofstream(library / "Ben Band - Ben Song.mp3") << "not sound";
  make_discs(library);
  const std::string path_arg = fmt::format(R"({{"libraryPath": "{}"}})", library.string());
  ASSERT_TRUE(run_script(view, call("scan_library_cmd", path_arg)).has_value());
  ASSERT_EQ(run_script(view, call("start_library_watcher", path_arg)), std::string("null"));
  const auto burst_start = std::chrono::steady_clock::now();
  std::atomic<bool> written = false;
  std::thread writer([&] {
    write_pack(library, kPackSize);
    written = true;
  });
  // The song count in the search's header, digits only (it is grouped in the page's locale).
  const std::string counted = fmt::format(
      "Number(document.querySelector('.search-counts span')?.textContent.replace(/\\D/g, '')) "
      "=== {}",
      kPackSize + 2);
  auto slowest = std::chrono::milliseconds(0);
  bool all_counted = false;
  const auto deadline = burst_start + std::chrono::seconds(300);
  while (!all_counted && std::chrono::steady_clock::now() < deadline) {
    const auto asked = std::chrono::steady_clock::now();
    const auto answer = run_script(view, "return " + counted + ";");
    slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - asked));
    if (!answer) {
      ADD_FAILURE() << answer.error();
      break;
    }
    all_counted = written && *answer == "true";
    // The probes' pace while the pack arrives, one every 100 ms or so: part of what is measured
    // (how long each answer takes), not a wait for the count, which the loop waits for.
    spin_for(100);
  }
  writer.join();
  // What the page last showed, and what the catalog holds, for a failure to tell.
  const auto shown = run_script(
      view, "return [document.querySelector('.search-counts span')?.textContent ?? 'no count',"
            " document.querySelector('.library-status')?.textContent ?? 'no status'].join(' | ');");
  const auto catalogued = run_script(view, call("get_song_count_cmd"));
  EXPECT_TRUE(all_counted) << "the page counted every song of the pack; it shows "
                           << shown.value_or(shown.error()) << "; the catalog holds "
                           << catalogued.value_or(catalogued.error());
  EXPECT_LT(slowest, kMaxScriptAnswer) << "the window kept answering";
}

} // namespace
} // namespace corvella::host

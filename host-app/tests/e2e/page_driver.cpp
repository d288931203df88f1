/*
 * Drives a web view from a test by pumping the thread's default GLib main context: spin_until
 * checks a predicate between single non-blocking loop iterations, and everything else here waits
 * through it. run_script posts an async JavaScript call and spins until its callback fills a heap
 * record that both sides share. wait_for_page repeats run_script with whatever time is left until
 * the condition answers true. spin_for spins for a fixed time, and run_pending only drains what is
 * already pending.
 */
#include "page_driver.h"

#include <algorithm>
#include <glib.h>
#include <optional>

namespace corvella::host::testing_support {

bool spin_until(const std::function<bool()>& done, int timeout_ms) {
  // Monotonic time is in microseconds. Widening to gint64 before multiplying by 1000 keeps large
  // timeouts from overflowing int.
  const gint64 deadline = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) {
      return false;
    }
    // FALSE makes the iteration non-blocking, so the deadline keeps being checked. The 1 ms sleep
    // keeps the loop from spinning hot when nothing is ready.
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

void spin_for(int ms) {
  const gint64 deadline = g_get_monotonic_time() + gint64{ms} * 1000;
  // The bound is a second longer than `ms`, so the predicate ends the wait, not the timeout.
  spin_until([&] { return g_get_monotonic_time() > deadline; }, ms + 1000);
}

void run_pending(int limit_ms) {
  const gint64 deadline = g_get_monotonic_time() + gint64{limit_ms} * 1000;
  // Stops as soon as nothing is ready, so sources that arrive later are not waited for. The
  // deadline caps a steady stream of ready sources.
  while (g_main_context_pending(nullptr) && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
  }
}

std::expected<std::string, std::string> run_script(WebKitWebView* view, const std::string& body,
                                                   int timeout_ms) {
  // On the heap: a script that outlives its wait frees its own record when it ends.
  struct Pending {
    std::optional<std::expected<std::string, std::string>> result;
    bool abandoned = false;
  };
  auto* pending = new Pending;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* record = static_cast<Pending*>(data);
        auto& out = record->result;
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        // A timed-out caller has already returned after setting `abandoned`. The callback then
        // owns the record and frees it together with the finish results.
        if (record->abandoned) {
          delete record;
          g_clear_error(&error);
          g_clear_object(&value);
          return;
        }
        // A null value means `error` is set, and its message becomes the unexpected result.
        if (value == nullptr) {
          out = std::unexpected(std::string(error->message));
          g_error_free(error);
          return;
        }
        // jsc_value_to_json gives null for values with no JSON form, such as undefined, which is
        // reported as the text "undefined".
        char* json = jsc_value_to_json(value, 0);
        out = std::string(json != nullptr ? json : "undefined");
        g_free(json);
        g_object_unref(value);
      },
      pending);
  // On timeout the record is not freed here, because the callback may still write to it.
  if (!spin_until([&] { return pending->result.has_value(); }, timeout_ms)) {
    pending->abandoned = true;
    return std::unexpected("script timed out after " + std::to_string(timeout_ms) + " ms");
  }
  // Reaching here means the callback has run, so the caller frees the record.
  auto result = std::move(*pending->result);
  delete pending;
  return result;
}

::testing::AssertionResult wait_for_page(WebKitWebView* view, const std::string& condition,
                                         int timeout_ms) {
  // `=== true` counts only a strict boolean true. A truthy 1 answers "false".
  const std::string body = "return (" + condition + ") === true;";
  const gint64 start = g_get_monotonic_time();
  const auto left_ms = [&] {
    return timeout_ms - static_cast<int>((g_get_monotonic_time() - start) / 1000);
  };
  std::expected<std::string, std::string> last = std::unexpected(std::string("not asked"));
  spin_until(
      [&] {
        // Each poll's script gets only the time left, and at least 1 ms. For example, with a 60000
        // ms timeout and 59990 ms used, it gets 10 ms.
        last = run_script(view, body, std::max(left_ms(), 1));
        return last == std::string("true");
      },
      timeout_ms);
  if (last == std::string("true")) {
    return ::testing::AssertionSuccess();
  }
  const char* uri = webkit_web_view_get_uri(view);
  return ::testing::AssertionFailure()
         << "after " << (g_get_monotonic_time() - start) / 1000 << " ms the page's `" << condition
         << "` answered " << (last ? *last : "error " + last.error()) << "; the view shows "
         << (uri != nullptr ? uri : "nothing")
         << (webkit_web_view_is_loading(view) ? ", still loading" : "");
}

} // namespace corvella::host::testing_support

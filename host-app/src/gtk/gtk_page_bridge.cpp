/*
 * Links WebKit web views to native code. Each view gets an injected bridge script and a
 * script-message handler whose messages invoke commands, add or drop event subscriptions, or open
 * a folder chooser, and each message is answered through a PageReply. Core holds the shared web
 * context, one record per view and the subscription counter, and is used only on the main thread.
 * Views are registered in create_view and erased when their widget is destroyed. post_event
 * reaches Core through post_to_main_loop with a weak reference, so events from any thread go only
 * to views still alive and are dropped once the bridge is gone.
 */
#include "corvella/host/gtk/gtk_page_bridge.h"

#include "corvella/host/command_table/dispatcher.h"
#include "corvella/host/gtk/asset_scheme.h"
#include "corvella/host/gtk/folder_chooser.h"
#include "corvella/host/gtk/gl_renderer.h"
#include "corvella/host/gtk/main_loop_post.h"
#include "corvella/host/shell/asset_response.h"
#include "corvella/host/shell/bridge_protocol.h"
#include "corvella/host/shell/render_policy.h"
#include "corvella/host/shell/shell_config.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvella::host {

namespace {

#ifdef NDEBUG
constexpr bool kDeveloperExtras = false;
#else
constexpr bool kDeveloperExtras = true;
#endif

// One pending answer to the page: the reply object and the script context its value is made in.
// Copies share the references; the last one releases them.
class PageReply {
public:
  // Takes its own references to the reply and the context, so the answer can be sent after the
  // signal handler returns, for example when a command completes later and its answer is posted
  // back.
  PageReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : state_(std::make_shared<State>(webkit_script_message_reply_ref(reply),
                                       JSC_CONTEXT(g_object_ref(context)))) {}

  // REQUIRES: main thread; called once.
  void send(const std::string& reply_json) const {
    JSCValue* value = jsc_value_new_string(state_->context, reply_json.c_str());
    // The value is made in the message's own script context. The reply holds what it needs, so the
    // local reference is released next.
    webkit_script_message_reply_return_value(state_->reply, value);
    g_object_unref(value);
  }

private:
  struct State {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    // Runs when the last copy of the PageReply goes, and releases both references taken in the
    // constructor.
    ~State() {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    }
  };
  std::shared_ptr<State> state_;
};

// Returns an empty string when the property is missing or is not a string, so callers cannot tell
// an absent field from an empty one.
std::string string_property(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::string text;
  if (value != nullptr && jsc_value_is_string(value)) {
    char* chars = jsc_value_to_string(value);
    text = chars;
    g_free(chars);
  }
  g_clear_object(&value);
  return text;
}

std::uint64_t id_property(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  double id = value != nullptr && jsc_value_is_number(value) ? jsc_value_to_double(value) : 0;
  g_clear_object(&value);
  // Anything below 1, including negatives, NaN and non-numbers, becomes 0, and fractions are
  // truncated, so 3.7 gives 3. Subscription ids start at 1, so 0 never names one.
  return id >= 1 ? static_cast<std::uint64_t>(id) : 0;
}

} // namespace

// The views and their subscriptions; main thread only.
struct GtkPageBridge::Core {
  // One record per web view. Its address is the user data of the view's signal handlers, so it is
  // kept behind a unique_ptr and never moves.
  struct View {
    Core* core;
    WebKitWebView* view;
    WebKitUserContentManager* content; // one reference of our own, released with the view
    std::string label;
    // Ids come from the Core-wide counter, so no two views share an id.
    std::map<std::uint64_t, std::string> subscriptions; // id -> event name
  };

  const AssetTable& assets;
  CommandHandler handler;
  FolderStart folder_start;
  WebKitWebContext* context = nullptr;
  Compositing compositing = Compositing::ShellDefault;
  std::vector<std::unique_ptr<View>> views;
  // Starts at 1, so the 0 that id_property returns for bad input matches no subscription.
  std::uint64_t next_subscription = 1;

  Core(const AssetTable& table, CommandHandler command_handler)
      : assets(table), handler(std::move(command_handler)) {}

  // Made with the first view, once GTK runs. The page is the only content and comes from
  // memory, so no web cache is kept (each CD+G frame is a new data: URL); compositing is chosen
  // once from the display's OpenGL renderer.
  WebKitWebContext* web_context() {
    if (context == nullptr) {
      context = webkit_web_context_new();
      webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
      register_asset_scheme(context, assets);
      compositing = compositing_for(probe_gl_renderer());
    }
    return context;
  }
  ~Core() {
    // Handlers whose data is a View record are disconnected first, because those records are freed
    // with Core while the widgets may live on.
    for (const auto& view : views) {
      g_signal_handlers_disconnect_by_data(view->view, view.get());
      g_signal_handlers_disconnect_by_data(view->content, view.get());
      g_object_unref(view->content);
    }
    g_clear_object(&context);
  }

  void invoke(const View& view, JSCValue* message, const PageReply& reply) {
    const std::string command = string_property(message, "command");
    const std::string args = string_property(message, "args");
    // May run on any thread. It formats the answer there and hands the send to the main loop,
    // which runs it at once when already on the main thread.
    auto done = [reply](CommandAnswer answer) {
      std::string text = answer ? bridge_reply_value(*answer) : bridge_reply_error(answer.error());
      post_to_main_loop([reply, text = std::move(text)] { reply.send(text); });
    };
    // An absent or empty args string is passed as "{}". With no handler, or when the handler
    // returns false, the page gets a not-found error at once.
    if (!handler || !handler(command, args.empty() ? "{}" : args, view.label, done)) {
      reply.send(bridge_reply_error(command_not_found(command)));
    }
  }

  void listen(View& view, JSCValue* message, const PageReply& reply) {
    const std::uint64_t id = next_subscription++;
    view.subscriptions.emplace(id, string_property(message, "event"));
    // The page receives the new id as JSON number text, for example "7".
    reply.send(bridge_reply_value(std::to_string(id)));
  }

  void unlisten(View& view, JSCValue* message, const PageReply& reply) {
    // Erasing an id this view does not hold does nothing, and the page gets null either way.
    view.subscriptions.erase(id_property(message, "id"));
    reply.send(bridge_reply_value("null"));
  }

  void pick_folder(View& view, const PageReply& reply) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view.view));
    // The chooser gets a parent only when the view already sits in a toplevel window.
    GtkWindow* parent = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
    // Uses the folder_start callback when one is set, and the home directory otherwise.
    const std::filesystem::path start = folder_start ? folder_start() : g_get_home_dir();
    // The page gets the chosen folder's path, or null when the chooser was cancelled or closed.
    open_folder_chooser(parent, start, [reply](std::optional<std::string> path) {
      reply.send(bridge_reply_value(path ? json_text(*path) : "null"));
    });
  }

  void deliver(const std::string& event, const std::string& payload_json) {
    // Each view gets at most one script carrying all of its ids for this event. Views with no
    // matching subscription are skipped, and script results are not collected.
    for (const auto& view : views) {
      std::vector<std::uint64_t> ids;
      for (const auto& [id, name] : view->subscriptions) {
        if (name == event) {
          ids.push_back(id);
        }
      }
      if (ids.empty()) {
        continue;
      }
      const std::string script = event_delivery_script(ids, event, payload_json);
      webkit_web_view_evaluate_javascript(view->view, script.c_str(),
                                          static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    }
  }
};

namespace {

using View = GtkPageBridge::Core::View;

// Always returns TRUE, because every path sends an answer through the PageReply, possibly later.
gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto& view = *static_cast<View*>(data);
  const PageReply answer(reply, jsc_value_get_context(message));
  if (!jsc_value_is_object(message)) {
    answer.send(bridge_reply_error("Malformed bridge message"));
    return TRUE;
  }
  const std::string op = string_property(message, "op");
  if (op == "invoke") {
    view.core->invoke(view, message, answer);
  } else if (op == "listen") {
    view.core->listen(view, message, answer);
  } else if (op == "unlisten") {
    view.core->unlisten(view, message, answer);
  } else if (op == "pickFolder") {
    view.core->pick_folder(view, answer);
  } else {
    answer.send(bridge_reply_error("Malformed bridge message"));
  }
  return TRUE;
}

// Only the embedded page may be shown; links, scripts and redirects elsewhere are ignored.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  // Requests for a new window are always refused.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // Decisions other than navigation, such as responses, are left to WebKit's default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Only URIs for which embedded_path_of gives a non-empty path may load.
  if (uri == nullptr || embedded_path_of(uri).empty()) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// Returning null means WebKit creates no new view.
GtkWidget* refuse_new_window(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

// Releases the content manager reference and erases the View record, which frees the object `view`
// points to; nothing may use it after the erase.
void on_view_destroyed(GtkWidget*, gpointer data) {
  auto* view = static_cast<View*>(data);
  g_signal_handlers_disconnect_by_data(view->content, view);
  g_object_unref(view->content);
  std::erase_if(view->core->views, [view](const auto& v) { return v.get() == view; });
}

WebKitSettings* page_settings(Compositing compositing) {
  WebKitSettings* settings = webkit_settings_new();
  // Off turns GPU acceleration off; any other choice keeps WebKit's default policy.
  if (compositing == Compositing::Off) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  // Developer extras are on only in builds without NDEBUG.
  webkit_settings_set_enable_developer_extras(settings, kDeveloperExtras);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  return settings;
}

} // namespace

GtkPageBridge::GtkPageBridge(const AssetTable& assets, CommandHandler handler)
    : core_(std::make_shared<Core>(assets, std::move(handler))) {}

GtkPageBridge::~GtkPageBridge() = default;

void GtkPageBridge::set_folder_start(FolderStart start) {
  core_->folder_start = std::move(start);
}

WebKitWebView* GtkPageBridge::create_view(std::string_view label) {
  // This reference is kept in the View record and released in on_view_destroyed or in Core's
  // destructor.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string script = bridge_user_script(label);
  // Injected into the top frame at document start, so the bridge exists before the page's own
  // scripts run.
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  const std::string handler_name(kBridgeHandlerName);
  // Registered with reply, so messages arrive on the detailed signal connected below, each with a
  // reply object.
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, handler_name.c_str(), nullptr);

  // Must come before page_settings, because the first call to web_context sets core_->compositing.
  WebKitWebContext* context = core_->web_context();
  WebKitSettings* settings = page_settings(core_->compositing);
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                   "user-content-manager", content, "settings", settings, nullptr));
  // The view holds its own reference to the settings.
  g_object_unref(settings);
  const GdkRGBA background{kPageBackground.red / 255.0, kPageBackground.green / 255.0,
                           kPageBackground.blue / 255.0, 1.0};
  webkit_web_view_set_background_color(view, &background);

  // The record's address is given to the handlers before the unique_ptr moves into views; the move
  // does not change that address.
  auto link =
      std::make_unique<Core::View>(Core::View{core_.get(), view, content, std::string(label), {}});
  // The detailed signal name means only messages for this handler reach on_message.
  const std::string signal = "script-message-with-reply-received::" + handler_name;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), link.get());
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(refuse_new_window), nullptr);
  g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroyed), link.get());
  core_->views.push_back(std::move(link));

  const std::string start = std::string(kAssetOrigin) + std::string(kStartPath);
  webkit_web_view_load_uri(view, start.c_str());
  return view;
}

// Can be called from any thread. The weak reference drops the delivery if the bridge was destroyed
// before the main loop ran it.
void GtkPageBridge::post_event(std::string event, std::string payload_json) {
  std::weak_ptr<Core> weak = core_;
  post_to_main_loop([weak, event = std::move(event), payload = std::move(payload_json)] {
    if (auto core = weak.lock()) {
      core->deliver(event, payload);
    }
  });
}

} // namespace corvella::host

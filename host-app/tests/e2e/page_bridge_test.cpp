// The page bridge end to end in real web views: commands, errors, events, the page's policy.
#include "../fakes/fake_window_facility.h"
#include "../fakes/recording_event_sink.h"
#include "../fixture_assets.h"
#include "corvella/host/gtk/gtk_event_sink.h"
#include "corvella/host/gtk/gtk_page_bridge.h"
#include "corvella/host/shell/bridge_protocol.h"
#include "corvella/host/shell/dispatch_handler.h"
#include "corvella/support/testing/temp_dir.h"
#include "page_driver.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string_view>
#include <thread>

namespace corvella::host {
namespace {

using testing_support::kFixturePageReady;
using testing_support::run_pending;
using testing_support::run_script;
using testing_support::spin_until;
using testing_support::wait_for_page;

// Opens the folder picker from the page; `window.picked` is "pending" until it answers, then the
// folder chosen (null when cancelled).
constexpr const char* kPickFolder = R"(
    window.picked = "pending";
    window.corvella.pickFolder().then((path) => { window.picked = path; });
    return true;)";

// A shown window holding a page view of `bridge` for `label`, once its page has loaded with the
// bridge installed (null, the test failed, when that did not come); the window is added to
// `windows`.
WebKitWebView* open_page_of(GtkPageBridge& bridge, std::vector<GtkWidget*>& windows,
                            const char* label) {
  // A plain toplevel rather than an application window, so the bridge is driven without
  // create_app_windows.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
  WebKitWebView* view = bridge.create_view(label);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  // Recorded before the wait so the fixture destroys the window even when its page never loads.
  windows.push_back(window);
  if (const auto ready = wait_for_page(view, kFixturePageReady); !ready) {
    ADD_FAILURE() << "the " << label << " page: " << ready.message();
    return nullptr;
  }
  return view;
}

// A host with a few commands: "echo" answers its arguments, "fail" its error, "later" answers
// from another thread, "events" posts two events from another thread.
class PageBridgeTest : public ::testing::Test {
protected:
  // The bridge's handler drops the window label and forwards to handle; a false return from handle
  // surfaces to the page as "Command <name> not found".
  PageBridgeTest()
      : bridge(fixture_page_assets(),
               [this](std::string_view name, std::string_view args, std::string_view,
                      CommandCompletion done) { return handle(name, args, std::move(done)); }) {}

  // Windows go first, then each "later" worker is joined, then pending main-loop work runs so
  // completions posted from those threads finish before the bridge member is destroyed.
  ~PageBridgeTest() override {
    for (GtkWidget* window : windows) {
      gtk_widget_destroy(window);
    }
    for (std::thread& t : threads) {
      t.join();
    }
    run_pending();
  }

  bool handle(std::string_view name, std::string_view args, CommandCompletion done) {
    // Every call is recorded, known or not, as the name, a space and the raw JSON argument text.
    calls.push_back(std::string(name) + " " + std::string(args));
    if (name == "echo") {
      // echo completes synchronously with the argument text unchanged.
      done(std::string(args));
    } else if (name == "fail") {
      done(std::unexpected(std::string("invalid args `index` for command `fail`: \"x\"")));
    } else if (name == "later") {
      // The completion moves into a worker that answers after 50 ms, off the main loop's thread;
      // the worker is joined in the destructor.
      threads.emplace_back([done = std::move(done)] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        done(std::string(R"({"filesFound":2})"));
      });
    } else {
      // No command by this name: the bridge turns false into the not-found rejection.
      return false;
    }
    return true;
  }

  WebKitWebView* open_page(const char* label) { return open_page_of(bridge, windows, label); }

  void post_from_other_thread(std::string event, std::string payload) {
    // The thread is joined at once, so the event is emitted off the loop's thread before this
    // returns; delivery to pages still happens later, which the tests wait for.
    std::thread([&, event, payload] { events.emit(event, payload); }).join();
  }

  GtkPageBridge bridge;
  // Declared after `bridge`, which its initializer uses, so member order keeps the bridge built
  // first.
  GtkEventSink events{bridge};
  std::vector<std::string> calls;
  std::vector<std::thread> threads;
  std::vector<GtkWidget*> windows;
};

TEST_F(PageBridgeTest, InvokeResolvesWithTheCommandsJsonAnswer) {
  WebKitWebView* view = open_page("main");
  ASSERT_NE(view, nullptr);
  // Written as text in the page: the test's own transport does not keep the members' order.
  EXPECT_EQ(run_script(view, R"(
      return JSON.stringify(await window.corvella.invoke("echo", {a: 1, b: ["x", null]}));)"),
            std::string(R"("{\"a\":1,\"b\":[\"x\",null]}")"));
  // invoke without arguments sends "{}".
  EXPECT_EQ(run_script(view, R"(return JSON.stringify(await window.corvella.invoke("echo"));)"),
            std::string(R"("{}")"));
  // Arguments reach the handler compact and in the page's member order.
  EXPECT_EQ(calls, (std::vector<std::string>{R"(echo {"a":1,"b":["x",null]})", "echo {}"}));
}

TEST_F(PageBridgeTest, AnswerFromAnotherThreadResolvesThePromise) {
  WebKitWebView* view = open_page("main");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(
      run_script(view, R"(return await window.corvella.invoke("later", {libraryPath: "/m"});)"),
      std::string(R"({"filesFound":2})"));
}

TEST_F(PageBridgeTest, ErrorsRejectWithTheTextAsAString) {
  WebKitWebView* view = open_page("main");
  ASSERT_NE(view, nullptr);
  const std::string body = R"(
    try {
      await window.corvella.invoke(command, {});
      return "resolved";
    } catch (error) {
      return [typeof error, error];
    })";
  // The not-found text inserts the name as given, so an empty name leaves two spaces; names are
  // case-sensitive, so Get_Singers is unknown.
  const std::pair<const char*, const char*> cases[] = {
      {"fail", R"(["string","invalid args `index` for command `fail`: \"x\""])"},
      {"Get_Singers", R"(["string","Command Get_Singers not found"])"},
      {"", R"(["string","Command  not found"])"},
  };
  for (const auto& [command, expected] : cases) {
    // Prepends `const command = "...";` to the body; the command names here contain no quotes.
    const std::string call = std::string("const command = ") + "\"" + command + "\";" + body;
    EXPECT_EQ(run_script(view, call), std::string(expected)) << command;
  }
}

TEST_F(PageBridgeTest, EventsReachEveryWindowsListenersUntilUnlisten) {
  WebKitWebView* main = open_page("main");
  ASSERT_NE(main, nullptr);
  WebKitWebView* lyrics = open_page("lyrics");
  ASSERT_NE(lyrics, nullptr);
  // The scan-progress subscription keeps its unlisten function in window.stop; the mark listener
  // only counts.
  const std::string subscribe = R"(
    window.got = [];
    window.marks = 0;
    window.stop = await window.corvella.listen("scan-progress", (e) => window.got.push(e));
    await window.corvella.listen("mark", () => { window.marks += 1; });
    return true;)";
  ASSERT_EQ(run_script(main, subscribe), std::string("true"));
  ASSERT_EQ(run_script(lyrics, subscribe), std::string("true"));

  post_from_other_thread("scan-progress", R"({"current":1,"total":3})");
  // An event no page listens for is dropped without disturbing the others.
  post_from_other_thread("unrelated", "null");
  post_from_other_thread("mark", "null");
  for (WebKitWebView* view : {main, lyrics}) {
    // mark is posted after scan-progress, so once marks reaches 1 the earlier event has arrived
    // too.
    ASSERT_TRUE(wait_for_page(view, "window.marks === 1"));
    EXPECT_EQ(
        run_script(view, R"(return window.got.map((e) => [e.event, JSON.stringify(e.payload)]);)"),
        std::string(R"([["scan-progress","{\"current\":1,\"total\":3}"]])"));
  }

  // Only main unlistens, so at the end main holds 1 scan-progress event and lyrics 2.
  ASSERT_EQ(run_script(main, "window.stop(); return true;"), std::string("true"));
  post_from_other_thread("scan-progress", R"({"current":2,"total":3})");
  post_from_other_thread("mark", "null");
  for (WebKitWebView* view : {main, lyrics}) {
    ASSERT_TRUE(wait_for_page(view, "window.marks === 2"));
  }
  EXPECT_EQ(run_script(main, "return window.got.length;"), std::string("1"));
  EXPECT_EQ(run_script(lyrics, "return window.got.length;"), std::string("2"));
}

TEST_F(PageBridgeTest, EachPageKnowsItsWindowLabel) {
  for (const char* label : {"main", "lyrics"}) {
    WebKitWebView* view = open_page(label);
    ASSERT_NE(view, nullptr);
    // json_text quotes the label as JSON, matching what run_script returns.
    EXPECT_EQ(run_script(view, "return window.corvellaWindowLabel;"), json_text(label));
  }
}

// The navigations `view` asks its policy about, in the order asked, and those that the bridge's
// own handler left undecided (its handler answers the ones it refuses and ends the asking).
class NavigationsAsked {
public:
  // The emission hook sees every decide-policy emission before any handler; the handler connected
  // here comes after the bridge's, so it runs only when the bridge's handler did not end the
  // emission.
  explicit NavigationsAsked(WebKitWebView* view)
      : view_(view), signal_(g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW)),
        hook_(g_signal_add_emission_hook(signal_, 0, &NavigationsAsked::heard, this, nullptr)),
        handler_(g_signal_connect(view, "decide-policy", G_CALLBACK(&NavigationsAsked::passed_on),
                                  this)) {}
  // Hook and handler both hold `this`, hence the removal here and the deleted copies.
  ~NavigationsAsked() {
    g_signal_handler_disconnect(view_, handler_);
    g_signal_remove_emission_hook(signal_, hook_);
  }
  NavigationsAsked(const NavigationsAsked&) = delete;
  NavigationsAsked& operator=(const NavigationsAsked&) = delete;

  // Waits until the navigation to `uri` has been asked about and decided.
  ::testing::AssertionResult decided(const std::string& uri) const {
    // The bridge's handler runs in the same emission that the hook records, so a recorded URI has
    // been decided too.
    if (spin_until([&] { return std::ranges::find(asked_, uri) != asked_.end(); })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the policy was never asked about " << uri
                                         << "; it was asked about " << listed(asked_);
  }

  // Whether the bridge refused `uri` itself rather than leave it to WebKit, which loads it.
  ::testing::AssertionResult refused(const std::string& uri) const {
    // Checked after decided; a URI the bridge passed on appears here.
    if (std::ranges::find(passed_on_, uri) == passed_on_.end()) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "the bridge let " << uri << " through; it let through " << listed(passed_on_);
  }

private:
  static std::string uri_of(WebKitPolicyDecision* decision) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A null URI is recorded as the empty string.
    return uri != nullptr ? uri : "";
  }

  static std::string listed(const std::vector<std::string>& uris) {
    std::string text = "[";
    for (const std::string& uri : uris) {
      // E.g. {"a", "b"} gives "[a, b]".
      text += (text.size() > 1 ? ", " : "") + uri;
    }
    return text + "]";
  }

  static gboolean heard(GSignalInvocationHint*, guint count, const GValue* params, gpointer data) {
    auto* self = static_cast<NavigationsAsked*>(data);
    // count 3 is the view plus the decision and its type; other views and other decision types are
    // ignored.
    if (count == 3 && g_value_get_object(&params[0]) == self->view_ &&
        g_value_get_enum(&params[2]) == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      self->asked_.push_back(uri_of(WEBKIT_POLICY_DECISION(g_value_get_object(&params[1]))));
    }
    // TRUE keeps the hook installed for later emissions.
    return TRUE;
  }

  static gboolean passed_on(WebKitWebView*, WebKitPolicyDecision* decision,
                            WebKitPolicyDecisionType type, gpointer data) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      static_cast<NavigationsAsked*>(data)->passed_on_.push_back(uri_of(decision));
    }
    // FALSE lets WebKit's default handling go on, which loads the URI.
    return FALSE;
  }

  WebKitWebView* view_;
  guint signal_;
  gulong hook_;
  gulong handler_;
  std::vector<std::string> asked_;
  std::vector<std::string> passed_on_;
};

TEST_F(PageBridgeTest, NavigationAwayAndNewWindowsAreRefused) {
  WebKitWebView* view = open_page("main");
  ASSERT_NE(view, nullptr);
  const NavigationsAsked navigations(view);
  // One way away from the page at a time, the next once the last has been decided, so that none
  // is dropped for the next before it is asked about. (Not port 9: WebKit itself refuses that
  // port, and never asks.)
  ASSERT_EQ(run_script(view, R"(
      window.stayed = true;
      const opened = window.open("corvella://app/index.html");
      location.href = "http://127.0.0.1:8/elsewhere";
      return opened === null;)"),
            std::string("true"));
  ASSERT_TRUE(navigations.decided("http://127.0.0.1:8/elsewhere"));
  EXPECT_TRUE(navigations.refused("http://127.0.0.1:8/elsewhere"));
  for (const char* elsewhere : {"https://example.invalid/", "file:///etc/hostname"}) {
    webkit_web_view_load_uri(view, elsewhere);
    ASSERT_TRUE(navigations.decided(elsewhere));
    EXPECT_TRUE(navigations.refused(elsewhere));
  }
  // The page never left: window.stayed survives and the URL is still the page's own.
  EXPECT_EQ(run_script(view, "return [window.stayed, location.href];"),
            std::string(R"([true,"corvella://app/index.html"])"));
  GList* toplevels = gtk_window_list_toplevels();
  // window.open returned null and made no toplevel, so only the test's own window is listed.
  EXPECT_EQ(g_list_length(toplevels), 1u); // no window was opened for the page
  g_list_free(toplevels);
}

TEST_F(PageBridgeTest, PolicyBlocksInlineScriptsAndOtherOriginsButNotDataImages) {
  WebKitWebView* view = open_page("main");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(run_script(view, "return window.inlineScriptRan === undefined;"), std::string("true"));
  // The listener is in place before the fetch so the violation is not missed; effectiveDirective
  // names the directive that blocked it.
  EXPECT_EQ(run_script(view, R"(
      const violation = new Promise((resolve) => document.addEventListener(
          "securitypolicyviolation", (e) => resolve(e.effectiveDirective), { once: true }));
      fetch("http://127.0.0.1:9/x").catch(() => {});
      return await violation;)"),
            std::string(R"("connect-src")"));
  EXPECT_EQ(run_script(view, R"(
      const image = new Image();
      image.src = "data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==";
      await image.decode();
      return image.width;)"),
            std::string("1"));
}

TEST_F(PageBridgeTest, PageFetchesItsOwnAssetsAndGets404ForOthers) {
  WebKitWebView* view = open_page("main");
  ASSERT_NE(view, nullptr);
  // The expected body is read from the fixture directory on disk, so the served copy must match it
  // byte for byte.
  std::ifstream in(std::string(CORVELLA_FIXTURE_PAGE_DIR) + "/assets/index-fixture.css");
  const std::string css{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(run_script(view, R"(
      const response = await fetch("/assets/index-fixture.css");
      return [response.status, response.headers.get("Content-Type"), await response.text()];)"),
            std::string(R"([200,"text/css",)") + json_text(css) + "]");
  EXPECT_EQ(run_script(view, R"(return (await fetch("/assets/missing.js")).status;)"),
            std::string("404"));
}

// The host's commands behind the bridge as the program wires them, plus one that answers the
// label its call arrived with.
class PageCallerTest : public ::testing::Test {
protected:
  ~PageCallerTest() override {
    for (GtkWidget* window : windows) {
      gtk_widget_destroy(window);
    }
    run_pending();
  }

  static CommandTable table_with_probe() {
    // The program's own command table plus one sync command answering the caller's window label,
    // which reaches the page as a JSON string.
    CommandTable table = host_command_table();
    table.push_back(sync_command("caller_window_label", {},
                                 [](const CallContext& c) { return c.window_label; }));
    return table;
  }

  WebKitWebView* open_page(const char* label) { return open_page_of(bridge, windows, label); }

  std::pair<AudioCmdSender, AudioCmdReceiver> queue = make_audio_queue();
  SharedState state{SharedStateInit{
      .cmd_tx = queue.first,
      .db_path = std::filesystem::temp_directory_path() / "corvella-never-opened.db",
      .library_path = std::nullopt,
      .playlist = {},
      .session = nullptr,
  }};
  testing::RecordingEventSink events;
  testing::FakeWindowFacility app_windows;
  // The task runner does nothing, so work a command hands to it never runs.
  Dispatcher dispatcher{state, AppHandle(events, app_windows), [](std::function<void()>) {},
                        table_with_probe()};
  // Declared after the dispatcher it wraps, so member order builds the dispatcher first.
  GtkPageBridge bridge{fixture_page_assets(), dispatch_handler(dispatcher)};
  std::vector<GtkWidget*> windows;
};

TEST_F(PageCallerTest, EachWindowsCallsReachTheCommandWithItsLabel) {
  WebKitWebView* lyrics = open_page("lyrics");
  ASSERT_NE(lyrics, nullptr);
  WebKitWebView* main = open_page("main");
  ASSERT_NE(main, nullptr);
  const std::string probe = R"(return await window.corvella.invoke("caller_window_label", {});)";
  EXPECT_EQ(run_script(lyrics, probe), std::string(R"("lyrics")"));
  EXPECT_EQ(run_script(main, probe), std::string(R"("main")"));

  // Only the main window's status poll takes the song's completion.
  const std::string completed = R"(
      return (await window.corvella.invoke("audio_get_info", {})).song_completed;)";
  // The completion flag is set straight in the shared state, as the audio side would set it.
  state.audio.song_completed->store(true);
  EXPECT_EQ(run_script(lyrics, completed), std::string("false"));
  EXPECT_TRUE(state.audio.song_completed->load()) << "the lyrics window left it in place";
  EXPECT_EQ(run_script(main, completed), std::string("true"));
  // The main window's first read takes the flag, so the next read answers false.
  EXPECT_EQ(run_script(main, completed), std::string("false"));
}

// The chooser dialog the shell opened for the page, once it is on screen.
GtkFileChooser* wait_for_chooser() {
  GtkFileChooser* chooser = nullptr;
  // Polls the toplevels each turn; the last visible chooser in the list wins, and the result stays
  // null when none came within the patience.
  spin_until([&] {
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
      if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) &&
          gtk_widget_get_visible(GTK_WIDGET(item->data))) {
        chooser = GTK_FILE_CHOOSER(item->data);
      }
    }
    g_list_free(toplevels);
    return chooser != nullptr;
  });
  return chooser;
}

TEST_F(PageBridgeTest, FolderPickerAnswersTheChosenFolderOrNullWhenCancelled) {
  WebKitWebView* view = open_page("main");
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(run_script(view, kPickFolder), std::string("true"));
  GtkFileChooser* chooser = wait_for_chooser();
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  EXPECT_FALSE(gtk_file_chooser_get_select_multiple(chooser));
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  EXPECT_TRUE(wait_for_page(view, "window.picked === null"));

  const std::string folder = CORVELLA_FIXTURE_PAGE_DIR "/assets";
  ASSERT_EQ(run_script(view, kPickFolder), std::string("true"));
  chooser = wait_for_chooser();
  ASSERT_NE(chooser, nullptr);
  // Setting the folder takes effect asynchronously, so its filename is polled until it matches
  // before accepting.
  gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  ASSERT_TRUE(spin_until([&] {
    char* current = gtk_file_chooser_get_filename(chooser);
    const bool ready = current != nullptr && folder == current;
    g_free(current);
    return ready;
  }));
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  EXPECT_TRUE(wait_for_page(view, "window.picked === " + json_text(folder)));
}

// The folder the chooser shows once it has loaded one (null while it shows "Recent").
std::string current_folder_of(GtkFileChooser* chooser) {
  std::string folder;
  spin_until([&] {
    char* current = gtk_file_chooser_get_current_folder(chooser);
    folder = current != nullptr ? current : "";
    g_free(current);
    // An empty answer means no folder yet, so polling goes on; the result is empty when none came.
    return !folder.empty();
  });
  return folder;
}

TEST_F(PageBridgeTest, FolderPickerOpensInTheStartFolderOrAtHome) {
  WebKitWebView* view = open_page("main");
  ASSERT_NE(view, nullptr);
  const auto picked_folder_opened_in = [&] {
    EXPECT_EQ(run_script(view, kPickFolder), std::string("true"));
    GtkFileChooser* chooser = wait_for_chooser();
    if (chooser == nullptr) {
      return std::string("no chooser");
    }
    const std::string folder = current_folder_of(chooser);
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    EXPECT_TRUE(wait_for_page(view, "window.picked === null"));
    return folder;
  };

  // With no start callback set, the chooser opens at the home folder.
  EXPECT_EQ(picked_folder_opened_in(), std::string(g_get_home_dir()));
  const std::string library = CORVELLA_FIXTURE_PAGE_DIR "/assets";
  // Takes effect from the next pick: the callback's path becomes the chooser's start folder.
  bridge.set_folder_start([&] { return std::filesystem::path(library); });
  EXPECT_EQ(picked_folder_opened_in(), library);
}

// The widget of type `type` in `widget`'s tree, or null.
GtkWidget* find_widget(GtkWidget* widget, GType type) {
  // Depth first, children in order; the first match wins and ends the search.
  if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) {
    return widget;
  }
  GtkWidget* found = nullptr;
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
      found = find_widget(GTK_WIDGET(child->data), type);
    }
    g_list_free(children);
  }
  return found;
}

// How a typed path is confirmed: Enter in the location entry, or a click on Select.
enum class Confirm { Enter, SelectButton };

// Types `path` into the chooser's location entry (what typing "/" in the chooser starts) and
// confirms it; false when the entry never showed the path (completion may add a "/").
bool type_location(GtkFileChooser* chooser, const std::string& path, Confirm confirm) {
  // The location popup is a signal of the chooser widget inside the dialog, so that widget is
  // found first.
  GtkWidget* widget = find_widget(GTK_WIDGET(chooser), GTK_TYPE_FILE_CHOOSER_WIDGET);
  GtkWidget* select = gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  if (widget == nullptr || select == nullptr) {
    return false;
  }
  g_signal_emit_by_name(widget, "location-popup", path.c_str());
  GtkWidget* entry = nullptr;
  const bool shown = spin_until([&] {
    // The popup's entry takes focus; polled until it is an entry whose text starts with the path,
    // since completion may append "/".
    entry = gtk_window_get_focus(GTK_WINDOW(chooser));
    return GTK_IS_ENTRY(entry) &&
           std::string_view(gtk_entry_get_text(GTK_ENTRY(entry))).starts_with(path);
  });
  if (!shown) {
    return false;
  }
  if (confirm == Confirm::Enter) {
    g_signal_emit_by_name(entry, "activate");
  } else {
    // Focus moves to Select first, as a real click would, so the entry's content is taken as the
    // choice.
    gtk_widget_grab_focus(select); // as the click does
    gtk_button_clicked(GTK_BUTTON(select));
  }
  return true;
}

// The message dialog on screen, once there is one; its text in `text`.
GtkMessageDialog* wait_for_message(std::string& text) {
  GtkMessageDialog* message = nullptr;
  spin_until([&] {
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
      if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
        message = GTK_MESSAGE_DIALOG(item->data);
      }
    }
    g_list_free(toplevels);
    return message != nullptr;
  });
  if (message != nullptr) {
    gchar* chars = nullptr;
    // The text property comes back as a copy, freed after it is copied into `text`.
    g_object_get(message, "text", &chars, nullptr);
    text = chars != nullptr ? chars : "";
    g_free(chars);
  }
  return message;
}

// A typed path to a folder that does not exist (here the common start of two folders' names,
// as completion leaves it) is refused and not made; a typed folder that exists is chosen.
TEST_F(PageBridgeTest, FolderPickerRefusesATypedFolderThatDoesNotExist) {
  const support::testing::TempDir library;
  // Two folders sharing the prefix "disc", so completion stops at "disc", which is no folder.
  std::filesystem::create_directory(library.path() / "disc00");
  std::filesystem::create_directory(library.path() / "disc10");
  bridge.set_folder_start([&] { return library.path(); });
  WebKitWebView* view = open_page("main");
  ASSERT_NE(view, nullptr);
  const std::string missing = library.file("disc");
  const std::string existing = library.file("disc00");
  for (const Confirm confirm : {Confirm::Enter, Confirm::SelectButton}) {
    SCOPED_TRACE(confirm == Confirm::Enter ? "Enter" : "Select");
    ASSERT_EQ(run_script(view, kPickFolder), std::string("true"));
    GtkFileChooser* chooser = wait_for_chooser();
    ASSERT_NE(chooser, nullptr);
    EXPECT_FALSE(gtk_file_chooser_get_create_folders(chooser)) << "the New Folder button is on";
    ASSERT_EQ(current_folder_of(chooser), library.path().string());

    ASSERT_TRUE(type_location(chooser, missing, confirm));
    std::string text;
    GtkMessageDialog* message = wait_for_message(text);
    ASSERT_NE(message, nullptr) << "no refusal; the page was answered "
                                << run_script(view, "return window.picked;").value_or("?");
    EXPECT_NE(text.find(missing), std::string::npos) << text;
    // Closing the refusal leaves the chooser open and the page still waiting, so the same chooser
    // then takes the existing folder.
    gtk_dialog_response(GTK_DIALOG(message), GTK_RESPONSE_CLOSE);
    EXPECT_FALSE(std::filesystem::exists(missing)) << "the chooser made the folder";
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(chooser))) << "the chooser closed";
    EXPECT_EQ(run_script(view, "return window.picked;"), std::string(R"("pending")"));

    ASSERT_TRUE(type_location(chooser, existing, confirm));
    EXPECT_TRUE(wait_for_page(view, "window.picked === " + json_text(existing)));
  }
  // Only the two folders remain, so neither way of confirming created "disc".
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(library.path()),
                          std::filesystem::directory_iterator()),
            2);
}

} // namespace
} // namespace corvella::host

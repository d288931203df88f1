// The application's real windows: the window table, the icon, closing behaviour, and the lyrics
// commands over the GTK window facility.
#include "../fixture_assets.h"
#include "corvella/host/commands/lyrics_window.h"
#include "corvella/host/gtk/gl_renderer.h"
#include "corvella/host/gtk/gtk_app_windows.h"
#include "corvella/host/shell/render_policy.h"
#include "page_driver.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <iomanip>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

namespace corvella::host {
namespace {

using commands::get_lyrics_window_visible;
using commands::set_lyrics_window_visible;
using commands::toggle_lyrics_window;
using testing_support::eventually_equal;
using testing_support::kFixturePageReady;
using testing_support::kPatienceMs;
using testing_support::run_pending;
using testing_support::run_script;
using testing_support::spin_until;
using testing_support::wait_for_page;

// Each app window holds its web view as the single child of its GtkBin, so casting that child
// gives the view; a window holding any other widget would fail the WebKit cast.
WebKitWebView* view_of(GtkWindow* window) {
  return WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window)));
}

// Fixture owning a non-unique GtkApplication and a page bridge over the fixture page's assets with
// a null command handler, so pages load but no command is wired in these tests.
class AppWindowsTest : public testing::Test {
protected:
  AppWindowsTest()
      : app(gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE)),
        bridge(fixture_page_assets(), nullptr) {}

  // Destroying a window removes it from the application's list, so the loop re-reads the list head
  // until it is empty; run_pending then lets queued destruction finish before the application is
  // released.
  ~AppWindowsTest() override {
    while (GList* windows = gtk_application_get_windows(app)) {
      gtk_widget_destroy(GTK_WIDGET(windows->data));
    }
    run_pending();
    g_object_unref(app);
  }

  // The application must be registered before windows are made for it; both windows are then found
  // by label, and a missing one stops the helper here.
  void create_windows() {
    ASSERT_TRUE(g_application_register(G_APPLICATION(app), nullptr, nullptr));
    create_app_windows(app, bridge);
    main = find_app_window(app, "main");
    lyrics = find_app_window(app, "lyrics");
    ASSERT_NE(main, nullptr);
    ASSERT_NE(lyrics, nullptr);
  }

  GtkApplication* app;
  GtkPageBridge bridge;
  // Null until create_windows fills them.
  GtkWindow* main = nullptr;
  GtkWindow* lyrics = nullptr;
};

TEST_F(AppWindowsTest, MainIsShownAndLyricsHiddenBothWithThePage) {
  create_windows();
  struct Expected {
    GtkWindow* window;
    const char* title;
    int width, height;
    bool visible;
    const char* label;
  };
  // Each row pairs a window with its title, default size, visibility right after creation and the
  // JSON-quoted label its page reports; the lyrics window is hidden yet realized, so its page
  // loads too.
  for (const Expected& e :
       {Expected{main, "Corvella Karaoke", 1200, 800, true, R"("main")"},
        Expected{lyrics, "Lyrics - Corvella Karaoke", 800, 600, false, R"("lyrics")"}}) {
    EXPECT_STREQ(gtk_window_get_title(e.window), e.title);
    int width = 0;
    int height = 0;
    gtk_window_get_default_size(e.window, &width, &height);
    EXPECT_EQ(width, e.width);
    EXPECT_EQ(height, e.height);
    // gboolean is compared against FALSE so any non-zero value counts as visible.
    EXPECT_EQ(gtk_widget_get_visible(GTK_WIDGET(e.window)) != FALSE, e.visible) << e.title;
    EXPECT_TRUE(gtk_widget_get_realized(GTK_WIDGET(e.window))) << e.title;
    ASSERT_TRUE(wait_for_page(view_of(e.window), kFixturePageReady)) << e.title;
    EXPECT_EQ(run_script(view_of(e.window), "return window.corvellaWindowLabel;"),
              std::string(e.label));
  }
  // Label lookup is exact: "Main" with a capital finds nothing.
  EXPECT_EQ(find_app_window(app, "Main"), nullptr);
}

TEST_F(AppWindowsTest, DefaultIconIsTheAccentSquare) {
  create_windows();
  GList* icons = gtk_window_get_default_icon_list();
  ASSERT_EQ(g_list_length(icons), 1u);
  auto* icon = GDK_PIXBUF(icons->data);
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 16);
  EXPECT_EQ(gdk_pixbuf_get_height(icon), 16);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));
  // With alpha on and 8 bits per channel a pixel is 4 bytes, so byte 60 of row 15 is column 15:
  // the bottom-right pixel of the 16x16 icon.
  const guint8* pixel = gdk_pixbuf_read_pixels(icon) + 15 * gdk_pixbuf_get_rowstride(icon) + 60;
  EXPECT_EQ((std::vector<int>{pixel[0], pixel[1], pixel[2], pixel[3]}),
            (std::vector<int>{0xE9, 0x45, 0x60, 0xFF}));
  // Only the list is freed here; the icons in it stay with GTK.
  g_list_free(icons);
}

TEST_F(AppWindowsTest, LyricsCommandsWorkOnTheRealWindow) {
  create_windows();
  GtkWindowFacility windows(app);
  const auto lyrics_visible = [&] { return gtk_widget_get_visible(GTK_WIDGET(lyrics)) != FALSE; };

  // toggle returns the visibility it leaves, so from hidden it answers true and then false.
  EXPECT_EQ(get_lyrics_window_visible(windows), false);
  EXPECT_EQ(toggle_lyrics_window(windows), true);
  EXPECT_TRUE(lyrics_visible());
  // The visible flag changes at once, but mapping happens later in the main loop, so the test
  // waits for it before asking again.
  EXPECT_TRUE(spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(lyrics)) != FALSE; }));
  EXPECT_EQ(get_lyrics_window_visible(windows), true);
  EXPECT_EQ(toggle_lyrics_window(windows), false);
  EXPECT_FALSE(lyrics_visible());

  ASSERT_TRUE(set_lyrics_window_visible(windows, true).has_value());
  EXPECT_TRUE(lyrics_visible());
  // Closing it from its title bar only hides it: the commands can show it again.
  gtk_window_close(lyrics);
  // The close request is handled in the main loop, so the hide is waited for; the same window
  // object stays registered under its label afterwards.
  EXPECT_TRUE(spin_until([&] { return !lyrics_visible(); }));
  EXPECT_EQ(find_app_window(app, "lyrics"), lyrics);
  EXPECT_EQ(get_lyrics_window_visible(windows), false);
  ASSERT_TRUE(set_lyrics_window_visible(windows, true).has_value());
  EXPECT_TRUE(lyrics_visible());
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(main)));

  // Once the window is gone, the label finds nothing.
  gtk_widget_destroy(GTK_WIDGET(lyrics));
  // After destruction, get answers false rather than an error, while toggle reports the not-found
  // error.
  EXPECT_EQ(get_lyrics_window_visible(windows), false);
  EXPECT_EQ(toggle_lyrics_window(windows), std::unexpected(std::string("Lyrics window not found")));
}

TEST_F(AppWindowsTest, PagesHearWhenAWindowIsShownOrHiddenAlsoFromItsTitleBar) {
  create_windows();
  GtkWindowFacility windows(app);
  ASSERT_TRUE(wait_for_page(view_of(main), kFixturePageReady));
  // The listener registration is awaited, so every change made afterwards reaches it.
  ASSERT_EQ(run_script(view_of(main), R"(
      window.seen = [];
      await window.corvella.listen("window-visibility-changed", (e) => window.seen.push(e.payload));
      return true;)"),
            std::string("true"));

  EXPECT_EQ(toggle_lyrics_window(windows), true);
  ASSERT_TRUE(wait_for_page(view_of(main), "window.seen.length === 1"));
  gtk_window_close(lyrics);
  ASSERT_TRUE(wait_for_page(view_of(main), "window.seen.length === 2"));
  // Shown and hidden again without waiting in between: each change still sends its own event,
  // bringing the count from 2 to 4.
  ASSERT_TRUE(set_lyrics_window_visible(windows, true).has_value());
  ASSERT_TRUE(set_lyrics_window_visible(windows, false).has_value());
  ASSERT_TRUE(wait_for_page(view_of(main), "window.seen.length === 4"));
  // Payloads {"label": ..., "visible": ...}, keys in that order.
  EXPECT_EQ(run_script(view_of(main), R"(
      return window.seen.map((p) => Object.keys(p).join() + "=" + Object.values(p).join());)"),
            std::string(R"(["label,visible=lyrics,true","label,visible=lyrics,false",)"
                        R"("label,visible=lyrics,true","label,visible=lyrics,false"])"));
}

// The colour the window shows on screen where its view is not, as 0xRRGGBB, read once the window
// has drawn itself with its view hidden (the page's own background is the same colour, so only a
// frame drawn without the view tells the window's colour); nothing when it never drew again.
std::optional<std::uint32_t> window_background(GtkWindow* window) {
  GtkWidget* view = gtk_bin_get_child(GTK_BIN(window));
  bool drawn = false;
  // The after-handler only flags that the window ran its draw; returning FALSE lets other draw
  // handlers run.
  const gulong on_draw =
      g_signal_connect_after(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) {
                               *static_cast<bool*>(data) = true;
                               return FALSE;
                             }),
                             &drawn);
  gtk_widget_hide(view);
  // The frame is on the display once the main loop turn that drew it has ended.
  const bool redrawn = spin_until([&] { return drawn; });
  // Disconnected before returning, since the handler writes to the local `drawn`.
  g_signal_handler_disconnect(window, on_draw);
  std::optional<std::uint32_t> pixel;
  // A 1x1 capture at (32,32); nothing is captured when no draw came within spin_until's patience.
  GdkPixbuf* shot =
      redrawn ? gdk_pixbuf_get_from_window(gtk_widget_get_window(GTK_WIDGET(window)), 32, 32, 1, 1)
              : nullptr;
  if (shot != nullptr) {
    const guint8* p = gdk_pixbuf_read_pixels(shot);
    // Packs the first three bytes as 0xRRGGBB and ignores alpha, e.g. bytes 0x0a, 0x0a, 0x0f give
    // 0x0a0a0f.
    pixel = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    g_object_unref(shot);
  }
  // The view is shown again whether or not a pixel was read.
  gtk_widget_show(view);
  return pixel;
}

TEST_F(AppWindowsTest, WindowsAndViewsDrawThePageBackgroundAndCompositeOnlyOnAGpu) {
  create_windows();
  // A virtual X display renders OpenGL in software (or offers none).
  ASSERT_EQ(compositing_for(probe_gl_renderer()), Compositing::Off);
  for (GtkWindow* window : {main, lyrics}) {
    GdkRGBA background{};
    webkit_web_view_get_background_color(view_of(window), &background);
    // Channels are doubles in 0..1; scaling by 255 and adding 0.5 before truncation rounds to the
    // nearest byte, e.g. 0x0a/255 gives 10.0, then 10.5, then 10.
    EXPECT_EQ((std::vector<int>{static_cast<int>(background.red * 255 + 0.5),
                                static_cast<int>(background.green * 255 + 0.5),
                                static_cast<int>(background.blue * 255 + 0.5),
                                static_cast<int>(background.alpha * 255 + 0.5)}),
              (std::vector<int>{0x0a, 0x0a, 0x0f, 0xff}));
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(
                  webkit_web_view_get_settings(view_of(window))),
              WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  // Before the view first draws, the window shows its own background.
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(main)) != FALSE; }));
  const std::optional<std::uint32_t> background = window_background(main);
  ASSERT_TRUE(background.has_value()) << "the window did not draw again with its view hidden";
  std::ostringstream shown;
  // Six zero-padded hex digits for the failure text, e.g. 0x0a0a0f prints "0a0a0f".
  shown << std::hex << std::setw(6) << std::setfill('0') << *background;
  EXPECT_EQ(*background, 0x0a0a0fu) << "the window shows #" << shown.str();
}

// The sizes the windows have on screen, {width, height} each, in the order given.
std::vector<std::pair<int, int>> allocated_sizes(std::initializer_list<GtkWindow*> windows) {
  std::vector<std::pair<int, int>> sizes;
  for (GtkWindow* window : windows) {
    GtkAllocation allocation{};
    // The allocation follows a resize only once the main loop has handled it, which is why the
    // test polls these sizes.
    gtk_widget_get_allocation(GTK_WIDGET(window), &allocation);
    sizes.emplace_back(allocation.width, allocation.height);
  }
  return sizes;
}

TEST_F(AppWindowsTest, WindowsDoNotShrinkBelowThePagesSmallestLayout) {
  create_windows();
  GtkWindowFacility windows(app);
  ASSERT_TRUE(set_lyrics_window_visible(windows, true).has_value());
  const auto sizes = [&] { return allocated_sizes({main, lyrics}); };
  using Sizes = std::vector<std::pair<int, int>>;
  // First both larger than the smallest layout (the lyrics window opens at it), so that each
  // has room to shrink and its smallest size is reached only by shrinking.
  for (GtkWindow* window : {main, lyrics}) {
    gtk_window_resize(window, 1000, 700);
  }
  ASSERT_EQ(eventually_equal(sizes, Sizes{{1000, 700}, {1000, 700}}),
            (Sizes{{1000, 700}, {1000, 700}}))
      << "main, lyrics";
  for (GtkWindow* window : {main, lyrics}) {
    gtk_window_resize(window, 400, 300);
  }
  // Asking for 400x300 leaves both at 800x600, the smallest size the windows allow.
  EXPECT_EQ(eventually_equal(sizes, Sizes{{800, 600}, {800, 600}}), (Sizes{{800, 600}, {800, 600}}))
      << "main, lyrics";
}

// Runs the real application loop: activate builds the windows and an idle callback closes main
// once the loop turns, while a guard timeout quits after kPatienceMs and records that it fired, so
// a loop that never ends on its own fails instead of hanging.
TEST_F(AppWindowsTest, ClosingMainEndsTheApplicationWhileLyricsIsHidden) {
  struct Run {
    GtkApplication* app;
    GtkPageBridge* bridge;
    bool timed_out = false;
  } run{app, &bridge};
  // The unary + turns the capture-less lambda into a plain function pointer for G_CALLBACK.
  g_signal_connect(app, "activate", G_CALLBACK(+[](GApplication*, gpointer data) {
                     auto* r = static_cast<Run*>(data);
                     create_app_windows(r->app, *r->bridge);
                     // Closing from an idle callback lets activate return and the loop start
                     // before main is closed.
                     g_idle_add(
                         +[](gpointer d) {
                           gtk_window_close(find_app_window(static_cast<Run*>(d)->app, "main"));
                           return G_SOURCE_REMOVE;
                         },
                         r);
                   }),
                   &run);
  const guint guard = g_timeout_add(
      kPatienceMs,
      +[](gpointer data) {
        auto* r = static_cast<Run*>(data);
        r->timed_out = true;
        g_application_quit(G_APPLICATION(r->app));
        return G_SOURCE_REMOVE;
      },
      &run);
  // Exit status 0 without the guard firing means the loop ended because main closed, with lyrics
  // still hidden.
  EXPECT_EQ(g_application_run(G_APPLICATION(app), 0, nullptr), 0);
  EXPECT_FALSE(run.timed_out);
  // A fired guard already removed itself by returning G_SOURCE_REMOVE, so it is removed here only
  // when it did not fire.
  if (!run.timed_out) {
    g_source_remove(guard);
  }
}

} // namespace
} // namespace corvella::host

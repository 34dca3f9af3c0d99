// Opens the real window under a virtual display (ctest runs this under xvfb-run): the page is
// served from its scheme, calls commands through a fake dispatcher that answers from worker
// threads, renders, is photographed, and the window closes cleanly.

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "window/desktop.hpp"
#include "window/gobject_ptr.hpp"
#include "xtest_click.hpp"

namespace zelqor::window {
namespace {

constexpr const char* kPage = R"html(<!doctype html>
<html lang="en"><head><meta charset="UTF-8"><title>zelqor</title>
<link rel="stylesheet" href="/assets/page.css"></head>
<body><div id="root"><div class="panel"></div>
<a class="link" style="top:500px" target="_blank" href="https://example.com/report?a=1&amp;b=2">report</a>
<a class="link" style="top:600px" target="_blank" href="file:///etc/hostname">file</a></div>
<script>
async function call(name, args) {
  const response = await fetch('/ipc/' + encodeURIComponent(name), {
    method: 'POST', headers: {'Content-Type': 'application/json'}, body: JSON.stringify(args)});
  return {status: response.status, type: response.headers.get('Content-Type'), envelope: await response.json()};
}
(async () => {
  const missing = await fetch('/assets/missing.js');
  const throwing = await fetch('/assets/throws.js');
  document.title = 'calling';
  const results = await Promise.all([
    call('get_run', {runId: 7}),
    call('plugin:shell|spawn', {program: 'sh'}),
    call('Get_run', {runId: 7}),
    call('list_sites', {}),
  ]);
  // The view never leaves its own page.
  location.href = 'https://example.com/elsewhere';
  const report = {secure: window.isSecureContext, missing: missing.status, throwing: throwing.status,
                  panel: getComputedStyle(document.querySelector('.panel')).backgroundColor, results};
  requestAnimationFrame(() => requestAnimationFrame(() => { document.title = 'done ' + JSON.stringify(report); }));
})();
</script></body></html>)html";

constexpr const char* kStyle =
    "html,body{margin:0;height:100%;background:#0a0a0f}"
    ".panel{position:absolute;left:100px;top:100px;width:400px;height:300px;background:#0ea5e9}"
    ".link{position:absolute;left:700px;width:200px;height:40px;display:block;color:#38bdf8}";

std::optional<Asset> test_asset(std::string_view path) {
  if (path == "/index.html") return Asset{kPage, "text/html"};
  // An exception must not unwind through WebKit's scheme handler: the request fails alone.
  if (path == "/assets/throws.js") throw std::runtime_error("asset lookup failed");
  if (path == "/assets/page.css") return Asset{kStyle, "text/css"};
  return std::nullopt;
}

// Records every call and answers it from a thread of its own, echoing the arguments; list_sites
// throws instead, before answering.
class EchoDispatcher {
 public:
  ~EchoDispatcher() {
    for (auto& worker : workers_) worker.join();
  }

  CommandDispatcher dispatcher() {
    return [this](std::string command, std::string body, ReplySink reply) {
      std::lock_guard lock(mutex_);
      calls_.emplace_back(command, body);
      if (command == "list_sites") throw std::runtime_error("dispatcher failed");
      workers_.emplace_back([body, reply = std::move(reply)] { reply(R"({"ok":true,"value":)" + body + "}"); });
    };
  }

  std::vector<std::pair<std::string, std::string>> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> calls_;
  std::vector<std::thread> workers_;
};

GtkWindow* the_window() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    if (gtk_widget_get_visible(GTK_WIDGET(item->data))) found = GTK_WINDOW(item->data);
  }
  g_list_free(toplevels);
  return found;
}

WebKitWebView* view_of(GtkWindow* window) { return WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window))); }

std::string title_of(WebKitWebView* view) {
  const char* title = webkit_web_view_get_title(view);
  return title != nullptr ? title : "";
}

// Spins the main loop until the condition holds or a minute has passed.
template <typename Condition>
bool spin_until(Condition condition) {
  const gint64 deadline = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
  while (!condition()) {
    if (g_get_monotonic_time() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

struct Screenshot {
  int width = 0;
  int height = 0;
  std::map<guint32, long> colours;  // 0xRRGGBB -> pixel count
};

Screenshot photograph(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  Screenshot shot;
  auto pixbuf = adopt_ref(gdk_pixbuf_get_from_window(surface, 0, 0, gdk_window_get_width(surface),
                                                     gdk_window_get_height(surface)));
  if (!pixbuf) return shot;
  if (const char* path = std::getenv("ZELQ_SMOKE_SCREENSHOT")) {
    gdk_pixbuf_save(pixbuf.get(), path, "png", nullptr, nullptr);
  }
  shot.width = gdk_pixbuf_get_width(pixbuf.get());
  shot.height = gdk_pixbuf_get_height(pixbuf.get());
  const int channels = gdk_pixbuf_get_n_channels(pixbuf.get());
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      ++shot.colours[(guint32{p[0]} << 16) | (guint32{p[1]} << 8) | p[2]];
    }
  }
  return shot;
}

constexpr guint32 kGround = 0x0a0a0f;
constexpr guint32 kPanel = 0x0ea5e9;
constexpr long kPanelPixels = 400 * 300;

bool shows_page_ground(const Screenshot& shot) {
  const auto ground = shot.colours.find(kGround);
  return ground != shot.colours.end() && ground->second > long{shot.width} * shot.height / 2;
}

class WindowSmokeTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A throw-away home for everything the toolkit might write.
    char pattern[] = "/tmp/zelqor-window-smoke-XXXXXX";
    workspace_ = new std::filesystem::path(g_mkdtemp(pattern));
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "HOME"}) {
      setenv(variable, workspace_->c_str(), 1);
    }
    // A stand-in for the desktop's opener, first on the search path: it notes what it was given,
    // and whether it inherited a descriptor of ours (one opened without close-on-exec).
    held_descriptor_ = open((*workspace_ / "held").c_str(), O_CREAT | O_RDWR, 0600);
    const auto opener = *workspace_ / "xdg-open";
    opened_log_ = new std::filesystem::path(*workspace_ / "opened.log");
    // The log appears whole (written aside, then moved), so its presence means the opener is done.
    const std::string log = opened_log_->string();
    std::ofstream script(opener);
    script << "#!/bin/sh\n"
           << "{ printf '%s\\n' \"$@\"; if [ -e /proc/$$/fd/" << held_descriptor_
           << " ]; then echo inherited; fi; } > '" << log << ".part'\n"
           << "mv '" << log << ".part' '" << log << "'\n";
    script.close();
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    setenv("PATH", (workspace_->string() + ":" + std::getenv("PATH")).c_str(), 1);
    display_ = open_display();
  }
  static void TearDownTestSuite() {
    close(held_descriptor_);
    std::filesystem::remove_all(*workspace_);
    delete workspace_;
    delete opened_log_;
  }
  void SetUp() override { ASSERT_TRUE(display_) << "no display: run under xvfb-run"; }

  static std::string opened() {
    std::ifstream log(*opened_log_);
    return std::string(std::istreambuf_iterator<char>(log), {});
  }

  static inline std::filesystem::path* workspace_ = nullptr;
  static inline std::filesystem::path* opened_log_ = nullptr;
  static inline int held_descriptor_ = -1;
  static inline bool display_ = false;
};

// What the window showed just before it closed.
struct LastSight {
  std::string report;  // the page's findings, from its title
  std::string address;
  std::string window_title;
  Screenshot shot;
  int shrunk_width = 0;  // the window's size after asking for 100 x 100
  int shrunk_height = 0;
};

void click_links_then_close(WebKitWebView* view, GParamSpec* /*property*/, gpointer opened_log) {
  if (!title_of(view).starts_with("done ")) return;
  GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  const auto* log = static_cast<const std::filesystem::path*>(opened_log);
  click_like_a_person(window, 800, 620);  // the file link: refused
  click_like_a_person(window, 800, 520);  // the web link: handed to the opener
  spin_until([&] { return std::filesystem::exists(*log); });
  gtk_window_close(window);
}

gboolean look_before_closing(GtkWindow* window, GdkEvent* /*event*/, gpointer data) {
  auto* sight = static_cast<LastSight*>(data);
  sight->report = title_of(view_of(window)).substr(std::string_view("done ").size());
  sight->window_title = gtk_window_get_title(window);
  sight->address = webkit_web_view_get_uri(view_of(window));
  // The page has drawn its frame; wait until the window shows it too.
  spin_until([&] {
    sight->shot = photograph(window);
    return shows_page_ground(sight->shot);
  });
  // The window keeps its minimum size however small it is asked to be.
  gtk_window_resize(window, 100, 100);
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  const gint64 settle_until = g_get_monotonic_time() + G_USEC_PER_SEC / 2;
  spin_until([&] { return gdk_window_get_width(surface) < 1280 && g_get_monotonic_time() > settle_until; });
  sight->shrunk_width = gdk_window_get_width(surface);
  sight->shrunk_height = gdk_window_get_height(surface);
  return FALSE;  // go on closing
}

gboolean give_up(gpointer window) {
  gtk_window_close(GTK_WINDOW(window));
  return G_SOURCE_REMOVE;
}

TEST_F(WindowSmokeTest, OpensRendersCallsCommandsAndQuits) {
  EchoDispatcher echo;
  LastSight sight;
  std::size_t calls_during_setup = 0;
  guint hang_guard = 0;

  const SetupHook setup = [&]() -> Result<void, std::string> {
    GtkWindow* window = the_window();
    if (window == nullptr) return std::string("the window was not created before set-up");
    WebKitWebView* view = view_of(window);
    // Let the page load and call while set-up is still running: nothing may be dispatched yet.
    if (!spin_until([&] { return title_of(view) == "calling"; })) return std::string("page never called");
    // Give the calls time to reach the scheme handler, where they must wait.
    const gint64 waited_until = g_get_monotonic_time() + G_USEC_PER_SEC / 4;
    spin_until([&] { return g_get_monotonic_time() > waited_until; });
    calls_during_setup = echo.calls().size();
    g_signal_connect(view, "notify::title", G_CALLBACK(click_links_then_close), opened_log_);
    g_signal_connect(window, "delete-event", G_CALLBACK(look_before_closing), &sight);
    // A page that never finishes closes the window instead of hanging the test.
    hang_guard = g_timeout_add_seconds(60, give_up, window);
    return {};
  };

  const auto ran = run_desktop(PageSeams{test_asset, echo.dispatcher()}, setup);
  if (hang_guard != 0) g_source_remove(hang_guard);
  ASSERT_TRUE(ran.ok()) << ran.error();
  EXPECT_EQ(calls_during_setup, 0u);

  // Only the own commands reached the dispatcher, with the body as the page sent it.
  auto calls = echo.calls();
  std::sort(calls.begin(), calls.end());
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].first, "get_run");
  EXPECT_EQ(calls[0].second, R"({"runId":7})");
  EXPECT_EQ(calls[1].first, "list_sites");

  ASSERT_FALSE(sight.report.empty());
  const auto page = nlohmann::json::parse(sight.report);
  EXPECT_EQ(page["secure"], true);
  EXPECT_EQ(page["missing"], 404);
  EXPECT_EQ(page["throwing"], 500);
  EXPECT_EQ(page["panel"], "rgb(14, 165, 233)");
  const auto& results = page["results"];
  EXPECT_EQ(results[0]["status"], 200);
  EXPECT_EQ(results[0]["type"], "application/json");
  EXPECT_EQ(results[0]["envelope"], nlohmann::json::parse(R"({"ok":true,"value":{"runId":7}})"));
  EXPECT_EQ(results[1]["envelope"],
            nlohmann::json::parse(R"({"ok":false,"error":"Command plugin:shell|spawn not allowed"})"));
  EXPECT_EQ(results[2]["envelope"], nlohmann::json::parse(R"({"ok":false,"error":"Command Get_run not found"})"));
  EXPECT_EQ(results[3]["envelope"],
            nlohmann::json::parse(R"({"ok":false,"error":"Command list_sites ended without a reply"})"));

  EXPECT_EQ(sight.window_title, "zelqor");
  EXPECT_EQ(sight.address, "zelqor://localhost/");
  // Only the web address reached the opener, once, as one argument, and none of our descriptors.
  EXPECT_EQ(opened(), "https://example.com/report?a=1&b=2\n");
  Screenshot shot = sight.shot;
  EXPECT_EQ(shot.width, 1280);
  EXPECT_EQ(shot.height, 820);
  EXPECT_EQ(sight.shrunk_width, 360);
  EXPECT_EQ(sight.shrunk_height, 640);
  // The page's dark ground fills most of the window and its panel shows: WebKit really painted.
  EXPECT_TRUE(shows_page_ground(shot));
  EXPECT_NEAR(shot.colours[kPanel], kPanelPixels, kPanelPixels / 20);
}

TEST_F(WindowSmokeTest, FailedSetUpEndsItBeforeAnyCommand) {
  EchoDispatcher echo;
  const auto ran = run_desktop(PageSeams{test_asset, echo.dispatcher()},
                               []() -> Result<void, std::string> { return std::string("disk full"); });
  ASSERT_FALSE(ran.ok());
  EXPECT_EQ(ran.error(), "disk full");
  EXPECT_TRUE(echo.calls().empty());
}

TEST_F(WindowSmokeTest, InterruptOrTerminationClosesTheWindow) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    EchoDispatcher echo;
    const auto ran = run_desktop(PageSeams{test_asset, echo.dispatcher()}, [&]() -> Result<void, std::string> {
      raise(signal_number);  // without its handler, this ends the test process
      return {};
    });
    EXPECT_TRUE(ran.ok()) << signal_number;
  }
}

}  // namespace
}  // namespace zelqor::window

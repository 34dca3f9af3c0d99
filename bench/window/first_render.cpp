// Opens the real window on the built page (frontend/dist) with a dispatcher that answers every
// command with null, and prints two figures:
//   first_render_ms  from the moment the caller started this process (its first argument, in
//                    nanoseconds of the real-time clock) to the first window frame with content:
//                    the page has mounted into #root and painted two frames, and a screenshot of
//                    the window shows more than one colour
//   mounted_ms       the same up to the page's own report of mount and paint alone
//   rss_rest_*_kib   resident memory of this process (all of it, and its anonymous part, that
//                    is without mapped library files), and of it with its WebKit helpers, after
//                    the page has rested for three seconds
// Run through first_render.sh, which starts it under Xvfb several times.

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "window/desktop.hpp"
#include "window/gobject_ptr.hpp"

namespace {

using zelqor::window::Asset;

std::optional<Asset> read_from(const std::filesystem::path& root, std::string_view path) {
  if (path.find("..") != std::string_view::npos) return std::nullopt;
  std::ifstream file(root / std::filesystem::path(path).relative_path(), std::ios::binary);
  if (!file) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(file)), {});
  const auto extension = std::filesystem::path(path).extension();
  const char* type = extension == ".html" ? "text/html"
                     : extension == ".js" ? "text/javascript"
                     : extension == ".css" ? "text/css"
                     : extension == ".png" ? "image/png"
                                           : "application/octet-stream";
  return Asset{std::move(bytes), type};
}

long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// True once the window shows more than one colour: the page has drawn something.
bool shows_content(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface == nullptr || !gdk_window_is_viewable(surface)) return false;
  auto shot = zelqor::window::adopt_ref(gdk_pixbuf_get_from_window(
      surface, 0, 0, gdk_window_get_width(surface), gdk_window_get_height(surface)));
  if (!shot) return false;
  const int channels = gdk_pixbuf_get_n_channels(shot.get());
  const int stride = gdk_pixbuf_get_rowstride(shot.get());
  const guchar* pixels = gdk_pixbuf_read_pixels(shot.get());
  const guchar* first = pixels;
  for (int y = 0; y < gdk_pixbuf_get_height(shot.get()); ++y) {
    for (int x = 0; x < gdk_pixbuf_get_width(shot.get()); ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      if (p[0] != first[0] || p[1] != first[1] || p[2] != first[2]) return true;
    }
  }
  return false;
}

// A "Name:   123 kB" line of /proc/<pid>/status, in KiB.
long status_kib(pid_t pid, std::string_view name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(name)) return std::strtol(line.c_str() + name.size(), nullptr, 10);
  }
  return 0;
}

long rss_kib(pid_t pid) { return status_kib(pid, "VmRSS:"); }

pid_t parent_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  char state = 0;
  pid_t parent = 0;
  rest >> state >> parent;
  return parent;
}

// This process and every process below it (WebKit's web and network processes).
long family_rss_kib() {
  std::set<pid_t> family{getpid()};
  bool grew = true;
  while (grew) {
    grew = false;
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
      const pid_t pid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
      if (pid > 0 && !family.contains(pid) && family.contains(parent_of(pid))) {
        family.insert(pid);
        grew = true;
      }
    }
    closedir(proc);
  }
  long total = 0;
  for (pid_t pid : family) total += rss_kib(pid);
  return total;
}

struct Probe {
  long long started_ns = 0;
  GtkWindow* window = nullptr;
  long long mounted_ns = 0;
  long long first_render_ns = 0;
  bool asking = false;
};

// Resolves true once the page has put something into #root and painted two frames since.
constexpr const char* kMountedAndPainted = R"js(
  if (!document.getElementById('root')?.firstElementChild) return false;
  await new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  return true;)js";

gboolean report_at_rest(gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  std::printf("mounted_ms %.1f\nfirst_render_ms %.1f\nrss_rest_kib %ld\nrss_rest_anon_kib %ld\n"
              "rss_rest_with_helpers_kib %ld\n",
              (probe->mounted_ns - probe->started_ns) / 1e6, (probe->first_render_ns - probe->started_ns) / 1e6,
              rss_kib(getpid()), status_kib(getpid(), "RssAnon:"), family_rss_kib());
  gtk_window_close(probe->window);
  return G_SOURCE_REMOVE;
}

constexpr long long kGiveUpNs = 60'000'000'000LL;

// A run that never sees its page says so and ends, rather than keeping the bench waiting.
gboolean still_waiting(Probe* probe) {
  if (now_ns() - probe->started_ns < kGiveUpNs) return G_SOURCE_CONTINUE;
  std::printf("no_render_within_ms %lld (page %s)\n", kGiveUpNs / 1'000'000,
              probe->mounted_ns != 0 ? "mounted, window still blank" : "never answered mounted");
  gtk_window_close(probe->window);
  return G_SOURCE_REMOVE;
}

gboolean watch_the_window(gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  if (!shows_content(probe->window)) return still_waiting(probe);
  probe->first_render_ns = now_ns();
  g_timeout_add_seconds(3, report_at_rest, probe);
  return G_SOURCE_REMOVE;
}

void on_page_answer(GObject* view, GAsyncResult* result, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  probe->asking = false;
  GError* error = nullptr;
  JSCValue* answer = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (error != nullptr) g_error_free(error);
  if (answer == nullptr) return;
  const bool ready = jsc_value_to_boolean(answer);
  g_object_unref(answer);
  if (!ready || probe->mounted_ns != 0) return;
  probe->mounted_ns = now_ns();
  // Below the redraw's priority: a screenshot takes longer than the interval, and must not keep
  // GTK from drawing the very frame we wait for.
  g_timeout_add_full(G_PRIORITY_LOW, 2, watch_the_window, probe, nullptr);
}

gboolean ask_the_page(gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  if (probe->mounted_ns != 0) return G_SOURCE_REMOVE;
  if (probe->asking) return still_waiting(probe);
  probe->asking = true;
  auto* view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(probe->window)));
  webkit_web_view_call_async_javascript_function(view, kMountedAndPainted, -1, nullptr, nullptr, nullptr, nullptr,
                                                 on_page_answer, probe);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s START_NS PAGE_DIR\n", argv[0]);
    return 2;
  }
  Probe probe;
  probe.started_ns = std::atoll(argv[1]);
  const std::filesystem::path page_dir = argv[2];
  if (!zelqor::window::open_display()) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  zelqor::window::PageSeams seams{
      [&](std::string_view path) { return read_from(page_dir, path); },
      [](std::string, std::string, zelqor::window::ReplySink reply) { reply(R"({"ok":true,"value":null})"); },
  };
  const auto ran = zelqor::window::run_desktop(std::move(seams), [&]() -> zelqor::Result<void, std::string> {
    GList* toplevels = gtk_window_list_toplevels();
    probe.window = GTK_WINDOW(toplevels->data);
    g_list_free(toplevels);
    g_timeout_add_full(G_PRIORITY_LOW, 2, ask_the_page, &probe, nullptr);
    return {};
  });
  return ran.ok() ? 0 : 1;
}

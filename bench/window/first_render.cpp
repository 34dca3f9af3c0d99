// Starts the real program (its command table, its embedded compressed page, a real workspace) on
// the X display it is given, as a user would, and prints:
//   first_render_ms            from just before the program is started to the first time its
//                              window shows the page's content (eight colours or more: text and
//                              surfaces, not a blank view)
//   rss_rest_kib               resident memory of the program after the page has rested three seconds
//   rss_rest_with_helpers_kib  the same with the processes it started (WebKit's web and network
//                              processes)
// Then it ends the program with SIGTERM. Run through first_render.sh, which gives it a display
// (Xvfb), a data directory and several starts.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kGiveUp = std::chrono::seconds(60);
constexpr std::size_t kContentColours = 8;

// A "Name:   123 kB" line of /proc/<pid>/status, in KiB.
long status_kib(pid_t pid, std::string_view name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(name)) return std::strtol(line.c_str() + name.size(), nullptr, 10);
  }
  return 0;
}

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

// `root` and every process below it.
long family_rss_kib(pid_t root) {
  std::set<pid_t> family{root};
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
  for (pid_t pid : family) total += status_kib(pid, "VmRSS:");
  return total;
}

// The top-level window titled "zelqor", searched below the root (without a window manager the
// program's window is a child of the root).
std::optional<Window> find_window(Display* display) {
  Window root = DefaultRootWindow(display);
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, root, &root, &parent, &children, &count) == 0) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      if (std::strcmp(name, "zelqor") == 0) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable) {
          found = children[i];
        }
      }
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Whether the window shows content: at least kContentColours distinct colours.
bool shows_content(Display* display, Window window) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  std::set<unsigned long> colours;
  for (int y = 0; y < image->height && colours.size() < kContentColours; y += 2) {
    for (int x = 0; x < image->width && colours.size() < kContentColours; x += 2) {
      colours.insert(XGetPixel(image, x, y));
    }
  }
  XDestroyImage(image);
  return colours.size() >= kContentColours;
}

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PROGRAM   (with DISPLAY and XDG_DATA_HOME set)\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  // The window can go away between a lookup and a grab.
  XSetErrorHandler(ignore_x_errors);

  char* program_argv[] = {argv[1], nullptr};
  const auto started = Clock::now();
  pid_t program = 0;
  if (posix_spawn(&program, argv[1], nullptr, nullptr, program_argv, environ) != 0) {
    std::perror("posix_spawn");
    return 1;
  }
  std::optional<double> first_render_ms;
  while (Clock::now() - started < kGiveUp) {
    if (waitpid(program, nullptr, WNOHANG) == program) {
      std::fprintf(stderr, "the program ended before showing its page\n");
      return 1;
    }
    if (const auto window = find_window(display); window && shows_content(display, *window)) {
      first_render_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  int result = 0;
  if (first_render_ms) {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::printf("first_render_ms %.1f\nrss_rest_kib %ld\nrss_rest_with_helpers_kib %ld\n", *first_render_ms,
                status_kib(program, "VmRSS:"), family_rss_kib(program));
  } else {
    std::printf("no_render_within_s %lld\n", static_cast<long long>(kGiveUp.count()));
    result = 1;
  }
  kill(program, SIGTERM);
  waitpid(program, nullptr, 0);
  XCloseDisplay(display);
  return result;
}

// Watches the X server for top-level windows being mapped, for bench/process_bench.py: prints
// "ready" once it listens, then "map SECONDS WINDOW" (SECONDS on the monotonic clock, the one
// Python's time.monotonic() reads) for each window mapped on the root that is not
// override-redirect (menus and tooltips are). Runs until its standard input closes.
//
// Being a client of the X server it also keeps that server from resetting between the programs
// measured (Xvfb resets when its last client leaves, and every first client then pays the
// toolkit's first-connection costs again), so that the game and the empty frame are measured
// under the same conditions.
#include <X11/Xlib.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "map_watch: cannot open the display\n");
    return 1;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  while (true) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != MapNotify || event.xmap.override_redirect) continue;
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      std::printf("map %.6f %lu\n", static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9,
                  static_cast<unsigned long>(event.xmap.window));
      std::fflush(stdout);
    }
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) {
      char byte;
      if (read(STDIN_FILENO, &byte, 1) <= 0) break;  // the bench has ended
    }
  }
  XCloseDisplay(display);
  return 0;
}

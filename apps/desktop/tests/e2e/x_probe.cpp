// What tests need of the X server beyond xdotool:
//   quorvex_x_probe shot <out.png>   writes a picture of the whole screen and prints how many
//                                    distinct colours it holds (a drawn page has many, a blank one few);
//   quorvex_x_probe close <window>   asks the window to close, as its title bar's close button does.

#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>

namespace {

int close_window(const char* id) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "quorvex_x_probe: cannot open the display\n");
    return 1;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::strtoul(id, nullptr, 0);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}

int shot(const char* path) {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "quorvex_x_probe: cannot open the display\n");
    return 1;
  }
  GdkWindow* root = gdk_get_default_root_window();
  const int width = gdk_window_get_width(root), height = gdk_window_get_height(root);
  GdkPixbuf* picture = gdk_pixbuf_get_from_window(root, 0, 0, width, height);
  if (!picture) {
    std::fprintf(stderr, "quorvex_x_probe: cannot read the screen\n");
    return 1;
  }
  GError* error = nullptr;
  if (!gdk_pixbuf_save(picture, path, "png", &error, nullptr)) {
    std::fprintf(stderr, "quorvex_x_probe: %s\n", error->message);
    return 1;
  }
  const int channels = gdk_pixbuf_get_n_channels(picture), stride = gdk_pixbuf_get_rowstride(picture);
  const guchar* pixels = gdk_pixbuf_read_pixels(picture);
  std::unordered_set<std::uint32_t> colours;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      colours.insert((std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2]);
    }
  std::printf("%dx%d colours %zu\n", width, height, colours.size());
  g_object_unref(picture);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc == 3 ? argv[1] : "";
  if (command == "shot") return shot(argv[2]);
  if (command == "close") return close_window(argv[2]);
  std::fprintf(stderr, "usage: quorvex_x_probe shot <out.png> | close <window>\n");
  return 2;
}

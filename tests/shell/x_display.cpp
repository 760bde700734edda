#include "shell/x_display.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xatom.h>
// Xlib's macro of that name would hide the project's Status type.
#undef Status

#include <cstdlib>
#include <utility>
#include <sstream>

namespace qv::testing {
namespace {

// GTK is set up once per process, without a display of its own: each view opens its own.
// The views draw nothing, so GDK is set up without OpenGL: otherwise each display it opens
// loads the GL driver to choose visuals, and the driver, unloaded at exit, leaves an
// allocation the leak checker reports. The programs the tests start do not inherit it.
void initialise_gtk_once() {
  static const bool done = [] {
    const char* outer = std::getenv("DISPLAY");
    const std::string kept = outer == nullptr ? "" : outer;
    const bool gl_named = std::getenv("GDK_GL") != nullptr;
    ::unsetenv("DISPLAY");
    if (!gl_named) ::setenv("GDK_GL", "disable", 1);
    gdk_set_allowed_backends("x11");
    (void)gtk_init_check(nullptr, nullptr);
    if (!gl_named) ::unsetenv("GDK_GL");
    if (outer != nullptr) ::setenv("DISPLAY", kept.c_str(), 1);
    return true;
  }();
  (void)done;
}

}  // namespace

Result<std::unique_ptr<XDisplayView>> XDisplayView::open(const std::string& name) {
  initialise_gtk_once();
  // GTK starts its accessibility bridge when the process's first display opens; this process
  // needs none (and the bridge keeps allocations the leak checker reports). The programs the
  // tests start later do not inherit the setting.
  const bool bridge_named = std::getenv("NO_AT_BRIDGE") != nullptr;
  if (!bridge_named) ::setenv("NO_AT_BRIDGE", "1", 1);
  GdkDisplay* display = gdk_display_open(name.c_str());
  if (!bridge_named) ::unsetenv("NO_AT_BRIDGE");
  if (display == nullptr) return fail("cannot open display " + name);
  return std::unique_ptr<XDisplayView>(new XDisplayView(display, name));
}

XDisplayView::~XDisplayView() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  gdk_display_close(display_);
}

Status XDisplayView::save_screen(const std::filesystem::path& file) {
  GdkScreen* screen = gdk_display_get_default_screen(display_);
  GdkWindow* root = gdk_screen_get_root_window(screen);
  GdkPixbuf* picture =
      gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  if (picture == nullptr) return fail("the screen could not be read");
  std::filesystem::create_directories(file.parent_path());
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save(picture, file.c_str(), "png", &error, nullptr);
  g_object_unref(picture);
  if (!saved) {
    std::string text = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return fail(text);
  }
  return {};
}

namespace {

// xwininfo's lines of the screen's top-level windows, such as
//     0x1400007 "Print": ("gtk" "...")  800x600+0+0  +0+0
std::vector<std::pair<unsigned long, std::string>> top_level_windows(const std::string& display) {
  const char* argv[] = {"xwininfo", "-root", "-children", "-display", display.c_str(), nullptr};
  char* output = nullptr;
  gint status = 0;
  std::vector<std::pair<unsigned long, std::string>> windows;
  if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                    nullptr, nullptr, &output, nullptr, &status, nullptr)) {
    return windows;
  }
  std::istringstream lines(output == nullptr ? "" : output);
  g_free(output);
  for (std::string line; std::getline(lines, line);) {
    const auto open = line.find(" \"");
    if (open == std::string::npos) continue;
    const auto close = line.find("\":", open + 2);
    if (close == std::string::npos) continue;
    windows.emplace_back(std::strtoul(line.c_str(), nullptr, 16), line.substr(open + 2, close - open - 2));
  }
  return windows;
}

}  // namespace

std::vector<std::string> XDisplayView::window_names() const {
  std::vector<std::string> names;
  for (const auto& window : top_level_windows(name_)) names.push_back(window.second);
  return names;
}

int XDisplayView::shown_popup_menus() const {
  Display* x = gdk_x11_display_get_xdisplay(display_);
  const Atom type = XInternAtom(x, "_NET_WM_WINDOW_TYPE", False);
  const Atom popup_menu = XInternAtom(x, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
  gdk_x11_display_error_trap_push(display_);  // a window may go while it is read
  int shown = 0;
  // Every child of the root, named or not (a menu has no name).
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int child_count = 0;
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &child_count) == 0) child_count = 0;
  for (unsigned int child = 0; child < child_count; ++child) {
    const Window window = children[child];
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x, window, &attributes) == 0 || attributes.map_state != IsViewable) continue;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, window, type, 0, 16, False, XA_ATOM, &actual, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
      const auto* types = reinterpret_cast<const Atom*>(data);
      for (unsigned long i = 0; i < count; ++i) shown += types[i] == popup_menu ? 1 : 0;
      XFree(data);
    }
  }
  if (children != nullptr) XFree(children);
  gdk_x11_display_error_trap_pop_ignored(display_);
  return shown;
}

GdkWindow* XDisplayView::focused_window(const std::string& window) {
  for (const auto& [id, name] : top_level_windows(name_)) {
    if (name != window) continue;
    GdkWindow* found = gdk_x11_window_foreign_new_for_display(display_, id);
    if (found == nullptr) continue;
    // Without a window manager GDK gives the keyboard focus itself (XSetInputFocus).
    gdk_window_focus(found, GDK_CURRENT_TIME);
    gdk_display_sync(display_);
    return found;
  }
  return nullptr;
}

Status XDisplayView::click(const std::string& window, int x, int y, unsigned button) {
  GdkWindow* target = focused_window(window);
  if (target == nullptr) return fail("no window " + window);
  const auto held = static_cast<GdkModifierType>(GDK_BUTTON1_MASK << (button - 1));
  const bool sent = gdk_test_simulate_button(target, x, y, button, GdkModifierType(0), GDK_BUTTON_PRESS) &&
                    gdk_test_simulate_button(target, x, y, button, held, GDK_BUTTON_RELEASE);
  gdk_display_sync(display_);
  g_object_unref(target);
  return sent ? Status() : fail("the click was not sent");
}

Status XDisplayView::key(const std::string& window, unsigned key_value) {
  GdkWindow* target = focused_window(window);
  if (target == nullptr) return fail("no window " + window);
  const bool sent = gdk_test_simulate_key(target, -1, -1, key_value, GdkModifierType(0), GDK_KEY_PRESS) &&
                    gdk_test_simulate_key(target, -1, -1, key_value, GdkModifierType(0), GDK_KEY_RELEASE);
  gdk_display_sync(display_);
  g_object_unref(target);
  return sent ? Status() : fail("the key was not sent");
}

Status XDisplayView::type(const std::string& window, const std::string& text) {
  for (const char letter : text) {
    const Status typed = key(window, gdk_unicode_to_keyval(static_cast<unsigned char>(letter)));
    if (!typed) return typed;
  }
  return {};
}

std::optional<std::vector<std::uint8_t>> XDisplayView::clipboard(const std::string& target) {
  GtkClipboard* board = gtk_clipboard_get_for_display(display_, GDK_SELECTION_CLIPBOARD);
  GtkSelectionData* data = gtk_clipboard_wait_for_contents(board, gdk_atom_intern(target.c_str(), FALSE));
  if (data == nullptr) return std::nullopt;
  gint length = 0;
  const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
  std::optional<std::vector<std::uint8_t>> contents;
  if (bytes != nullptr && length > 0) contents.emplace(bytes, bytes + length);
  gtk_selection_data_free(data);
  return contents;
}

}  // namespace qv::testing

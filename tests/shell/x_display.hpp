// What a person sees on the window's X display beyond the page: the whole screen as a
// picture (dialogs of the shell included, which the driver's screenshot of the page leaves
// out), the names of the top-level windows, and what the clipboard holds.
//
// The test process opens a connection of its own to the display through GDK and closes it
// before the display ends (GDK ends a process whose display goes away).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"

typedef struct _GdkDisplay GdkDisplay;
typedef struct _GdkWindow GdkWindow;

namespace qv::testing {

class XDisplayView {
 public:
  static Result<std::unique_ptr<XDisplayView>> open(const std::string& name);
  ~XDisplayView();
  XDisplayView(const XDisplayView&) = delete;
  XDisplayView& operator=(const XDisplayView&) = delete;

  // The whole screen as a PNG file.
  Status save_screen(const std::filesystem::path& file);
  // The names of the windows shown at the top level of the screen (xwininfo's tree).
  std::vector<std::string> window_names() const;
  // How many pop-up menus (top-level windows of the pop-up menu type) are on the screen now.
  int shown_popup_menus() const;
  // The clipboard's contents in `target` (a MIME type), or none when it offers no such form.
  std::optional<std::vector<std::uint8_t>> clipboard(const std::string& target);

  // Input for a window of another program, named as `window_names` lists it, where no driver
  // can reach (a dialog of the toolkit, a window not under automation): the window takes the
  // keyboard focus, then a click at (x, y) of the window (of the left button unless another
  // is named: 2 middle, 3 right), a text typed key by key, or
  // one key (a GDK key value, such as GDK_KEY_Return).
  Status click(const std::string& window, int x, int y, unsigned button = 1);
  Status type(const std::string& window, const std::string& text);
  Status key(const std::string& window, unsigned key_value);

 private:
  explicit XDisplayView(GdkDisplay* display, std::string name) : display_(display), name_(std::move(name)) {}
  // The window of that name, focused, or none.
  GdkWindow* focused_window(const std::string& window);
  GdkDisplay* display_;
  std::string name_;
};

}  // namespace qv::testing

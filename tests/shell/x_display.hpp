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
  // The clipboard's contents in `target` (a MIME type), or none when it offers no such form.
  std::optional<std::vector<std::uint8_t>> clipboard(const std::string& target);

 private:
  explicit XDisplayView(GdkDisplay* display, std::string name) : display_(display), name_(std::move(name)) {}
  GdkDisplay* display_;
  std::string name_;
};

}  // namespace qv::testing

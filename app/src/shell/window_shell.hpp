// The native window: GTK 3 with one WebKit view that shows the embedded page.
//
// The page is served from memory under its own origin (qv://localhost). The bridge script
// is placed in the top frame at document start; its calls arrive through a script message
// handler with reply and go to the dispatcher only when the view shows a page of the app's
// own origin. The handler copies the message text out and keeps the reply; a small message
// is parsed and routed at once on the window's thread (a sync command runs there, an async
// one is queued with the dispatcher), a large one is parsed on a thread of its own first. The
// answer's text comes back through the GTK main context, where the reply is answered, once.
// The message text is bounded at 256 MiB. A page that goes (a new page, its process ending,
// the window closing) takes its waiting calls with it: their answers are dropped.
// Navigation to any other origin (main frame or sub-frame, dropped files included) is
// refused; a new window asked for (a link with a target, a middle-click) goes to the desktop
// browser only for the links `open_external_url` allows, and is dropped otherwise.
// Nothing from outside the page reaches past the window: the engine's context menu keeps only
// its edit items (none over a picture or a link, so no menu there), every download the engine
// starts is cancelled before it names a file, the web view's requests use no proxy, and
// without --automation the inspector's environment variables are removed before the engine
// starts, so no inspector server or pipe listens.
#pragma once

#include "common/result.hpp"
#include "shell/application_context.hpp"
#include "wallet_app/dispatcher.hpp"

namespace qv {

struct ShellOptions {
  // Lets WebKitWebDriver drive the window (tests only ask for it with --automation).
  bool automation = false;
  // Prints "first-paint-ms <n>" to standard error once the start page has painted.
  bool report_first_paint = false;
  // Called once on the main thread when the start page has first finished loading (the
  // window is up), if set.
  void (*when_start_page_loaded)() = nullptr;
};

// Installs the shell's services (clipboard), shows the window and runs the event loop until
// the window closes. Fails when GTK cannot start (for instance without a display).
Status run_window_shell(const ApplicationContext& context, Dispatcher& dispatcher, ShellServices& services,
                        const ShellOptions& options);

}  // namespace qv

#include "shell/window_shell.hpp"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/secret.hpp"
#include "common/text.hpp"
#include "shell/page_files.hpp"
#include "platform/worker_pool.hpp"
#include "wallet_app/bridge_message.hpp"
#include "wallet_app/rpc_scheduler.hpp"
#include "wallet_app/sync_commands.hpp"

namespace qv {
namespace {

class PendingReplies;

struct Shell {
  const ApplicationContext* context = nullptr;
  Dispatcher* dispatcher = nullptr;
  ShellOptions options;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::shared_ptr<PendingReplies> replies;  // main thread only
  bool first_paint_reported = false;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// True for a URI of the app's own origin: exactly qv://localhost, or followed by a path,
// query or fragment (so qv://localhost.evil or qv://localhost:1 do not pass).
bool is_own_origin(std::string_view uri) {
  if (!starts_with(uri, kPageOrigin)) return false;
  const std::string_view rest = uri.substr(kPageOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

// --- Page files --------------------------------------------------------------------------

void serve_page_file(WebKitURISchemeRequest* request, gpointer) {
  PageResponse page = serve_page_request(webkit_uri_scheme_request_get_uri(request));
  auto* body = new std::vector<std::uint8_t>(std::move(page.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(page.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, page.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(kPageOrigin).c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(kPageContentSecurityPolicy).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// --- Bridge --------------------------------------------------------------------------------
//
// Senders: the commands' handler exists only in the bridge's own script world, which only the
// top frame runs a script in (`kBridgeWorldScript` carries the page's calls there). A handler
// of the page's world, in every frame, reads each message as the other does and refuses it.
//
// Threads: every WebKit and JavaScriptCore object of the bridge (the replies and the values
// they return) is made, referenced, answered and released on the GTK main thread. The handler
// copies the message text out and files the reply under a number. A message of at most
// `kInlineMessageBytes` is parsed and routed at once, on the main thread: a sync command runs
// there and answers before the handler returns, an async one is handed to the dispatcher, which
// only queues it. A larger message is parsed on a thread of its own (`large_message_parser`)
// that node work never occupies, and routed on the main thread once read; small messages never
// wait for it. Workers know a call by its number alone and hand back plain text through the
// main context. No reference to a message's own script context outlives the handler, and the
// shell makes no script value at all: every answer goes back as the reply's message text (the
// bridge script reads its envelope from there). A value made in a context of the shell's own
// corrupts the web engine's heap when the reply serialises it, and holding the message's
// context past the handler keeps alive an engine whose late release was seen to crash the
// window.
//
// Every call is answered exactly once (`CallReply`): the first answer wins, and a call whose
// last route goes without an answer (a task dropped, an exception at a task boundary) is
// answered with a fixed error text. Exceptions stop at every boundary of the shell: the
// handler, the main-thread queue and the large-message parser.

// Fixed answers for when even an error answer cannot be made (no memory), without allocating.
constexpr const char* kUnreadableEnvelope = R"({"ok":false,"error":"The window could not read the command."})";
constexpr const char* kUndeliverableEnvelope = R"({"ok":false,"error":"The command's answer could not be delivered."})";
constexpr const char* kUnansweredEnvelope = R"({"ok":false,"error":"The command ended without an answer."})";

// The page's calls that wait for their answers, by number. Main thread only.
class PendingReplies {
 public:
  PendingReplies() = default;
  ~PendingReplies() { drop_all(); }
  PendingReplies(const PendingReplies&) = delete;
  PendingReplies& operator=(const PendingReplies&) = delete;

  std::uint64_t hold(WebKitScriptMessageReply* reply) {
    const std::uint64_t id = ++last_id_;
    auto placed = waiting_.emplace(id, nullptr);  // may throw: nothing referenced yet
    placed.first->second = webkit_script_message_reply_ref(reply);
    return id;
  }

  bool waiting(std::uint64_t id) const { return waiting_.count(id) != 0; }

  // Answers call `id` if its page still waits for it; the answer of a dropped call, and any
  // answer after the first, is ignored.
  void answer(std::uint64_t id, const char* envelope) {
    const auto found = waiting_.find(id);
    if (found == waiting_.end()) return;
    WebKitScriptMessageReply* reply = found->second;
    waiting_.erase(found);
    webkit_script_message_reply_return_error_message(reply, envelope);
    webkit_script_message_reply_unref(reply);
  }

  // The page that made the waiting calls is gone (a new one committed, its process ended, the
  // window closes): each reply is released unanswered, and answers that come later find none.
  void drop_all() {
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (const auto& [id, reply] : waiting) webkit_script_message_reply_unref(reply);
  }

 private:
  std::unordered_map<std::uint64_t, WebKitScriptMessageReply*> waiting_;
  std::uint64_t last_id_ = 0;
};

// Tasks for the GTK main thread, queued from any thread. They run only when the main loop
// does, in the order queued, never on the calling thread. The queue has a mutex of its own and
// the main context is only woken, so each hand-off is also ordered for a thread checker
// (GLib's own locks are invisible to it). A task that throws ends itself, not the window: the
// calls it carried are answered by their `CallReply` when it is destroyed.
class MainThreadTasks {
 public:
  static MainThreadTasks& instance() {
    static MainThreadTasks* tasks = new MainThreadTasks();  // tasks may come until the process ends
    return *tasks;
  }

  void post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(task));
    if (woken_) return;
    woken_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, &MainThreadTasks::run_queued, this, nullptr);
  }

 private:
  static gboolean run_queued(gpointer data) {
    auto* tasks = static_cast<MainThreadTasks*>(data);
    std::deque<std::function<void()>> due;
    {
      std::lock_guard lock(tasks->mutex_);
      due.swap(tasks->queued_);
      tasks->woken_ = false;
    }
    for (auto& task : due) {
      try {
        task();
      } catch (...) {
        // Dropped here; see the class comment.
      }
      task = nullptr;
    }
    return G_SOURCE_REMOVE;
  }

  std::mutex mutex_;
  std::deque<std::function<void()>> queued_;
  bool woken_ = false;
};

void run_on_main_thread(std::function<void()> task) { MainThreadTasks::instance().post(std::move(task)); }

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

// One page call's reply seen from any thread: answered once, by the first answer that comes;
// the envelope's text is made on the answering thread and the reply answered on the main
// thread (if the page still waits). Shared by every route of the call: when the last one goes
// without having answered, the call is answered with `kUnansweredEnvelope`.
class CallReply {
 public:
  CallReply(std::weak_ptr<PendingReplies> replies, std::uint64_t id) : replies_(std::move(replies)), id_(id) {}
  CallReply(const CallReply&) = delete;
  CallReply& operator=(const CallReply&) = delete;
  ~CallReply() {
    if (!answered_.exchange(true)) post_fixed(kUnansweredEnvelope);
  }

  void answer(const CommandAnswer& answer) noexcept {
    if (answered_.exchange(true)) return;
    try {
      deliver(answer_envelope(answer));
    } catch (...) {
      post_fixed(kUndeliverableEnvelope);
    }
  }

  // Main thread: whether the page still waits for this call.
  bool waiting() const {
    const auto live = replies_.lock();
    return live && live->waiting(id_);
  }

 private:
  void deliver(SecretString envelope) {
    // A sync command answers on the main thread itself: no need to wait for the next turn.
    if (on_main_thread()) {
      if (const auto live = replies_.lock()) live->answer(id_, envelope.c_str());
      return;
    }
    run_on_main_thread([replies = replies_, id = id_, envelope = std::move(envelope)] {
      if (const auto live = replies.lock()) live->answer(id, envelope.c_str());
    });
  }

  // Never answers in place: it runs where an exception or a destructor left off.
  void post_fixed(const char* envelope) noexcept {
    try {
      run_on_main_thread([replies = replies_, id = id_, envelope] {
        if (const auto live = replies.lock()) live->answer(id, envelope);
      });
    } catch (...) {
      // Not even the fixed answer could be queued (no memory); the page's call stays open.
    }
  }

  std::weak_ptr<PendingReplies> replies_;
  std::uint64_t id_;
  std::atomic<bool> answered_ = false;
};

// The dispatcher's answer handle for one call.
struct AnswerRoute {
  std::shared_ptr<CallReply> reply;
  void operator()(const CommandAnswer& answer) const { reply->answer(answer); }
};

// The largest message text read: far above the largest document the page sends (a history
// index of 100,000 ids is about 30 MB of text).
constexpr std::size_t kMaximumMessageBytes = std::size_t{256} << 20;

// Messages up to this size are parsed on the main thread as they arrive (well under a
// millisecond); larger ones on the large-message parser.
constexpr std::size_t kInlineMessageBytes = std::size_t{64} << 10;

// The one thread that parses large messages. It outlives the window: a parse still running
// when the window closes is never waited for (the process ends at once).
WorkerPool& large_message_parser() {
  static WorkerPool* parser = new WorkerPool(1);
  return *parser;
}

// The message text as JavaScriptCore copied it out, wiped when released (it may carry a
// wallet key). Plain memory: it may travel to the parser thread.
class MessageText {
 public:
  MessageText() = default;
  explicit MessageText(char* text) : text_(text), size_(text == nullptr ? 0 : std::strlen(text)) {}
  MessageText(MessageText&& other) noexcept
      : text_(std::exchange(other.text_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  MessageText& operator=(MessageText&& other) noexcept {
    std::swap(text_, other.text_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~MessageText() {
    if (text_ == nullptr) return;
    secure_wipe(text_, size_);
    g_free(text_);
  }
  std::string_view view() const { return std::string_view(text_ == nullptr ? "" : text_, size_); }

 private:
  char* text_ = nullptr;
  std::size_t size_ = 0;
};

// The call as the bridge script sends it: the JSON text of {command, payload}.
Result<MessageText> read_message_text(JSCValue* message) {
  if (!jsc_value_is_string(message)) return fail("Command message must be JSON text.");
  char* raw = jsc_value_to_string(message);
  if (raw == nullptr) return fail("Command message must be JSON text.");
  MessageText text(raw);
  if (text.view().size() > kMaximumMessageBytes) return fail("Command message is larger than 256 MiB.");
  return text;
}

// Where a message came from: the bridge's own script world, which only the top frame runs a
// script in, or a page's world (of any frame), whose messages are all refused.
enum class Sender { bridge_world, page_world };

// What the shell knew of a message when it arrived.
struct Arrival {
  bool own_page = false;  // the bridge's world, with the app's own page on top
  std::uint64_t generation = 0;  // the session generation then
};

std::uint64_t session_generation(Shell& shell) { return shell.dispatcher->session_generation(); }

// On the main thread, once the message is read: refuses it, or runs it (sync) or hands it to
// the dispatcher (async), which only queues it.
void route_call(Shell& shell, const std::shared_ptr<CallReply>& reply, const Arrival& arrival,
                Result<BridgeCall> parsed) {
  if (!parsed) {
    // Nothing runs for a message that cannot be read, whoever sent it; its error names no
    // command to refuse.
    reply->answer(fail(std::move(parsed.error())));
    return;
  }
  if (!arrival.own_page) {
    // Only the top frame of the app's own page reaches the commands.
    reply->answer(fail("Command " + excerpt_for_message(parsed->command) + " not allowed by ACL"));
    return;
  }
  const CommandEntry* entry = find_command(parsed->command);
  if (entry == nullptr) {
    reply->answer(fail(command_not_found_text(parsed->command)));
    return;
  }
  // A large message read while the active wallet was set or cleared was asked for the session
  // before: like a node request queued then, it is cancelled, never run for the next wallet.
  if (entry->mode == CommandMode::async && arrival.generation != session_generation(shell)) {
    reply->answer(fail(std::string(kRpcCancelledText)));
    return;
  }
  try {
    // The call carries the session it was asked in: its node requests are cancelled if the
    // wallet was set or cleared since, however long it waits for its turn.
    shell.dispatcher->dispatch_command(parsed->command, parsed->payload.release(), AnswerRoute{reply},
                                       arrival.generation);
  } catch (const std::exception& error) {
    reply->answer(fail(std::string(entry->name) + " failed: " + error.what()));
  }
}

void receive_message(Shell& shell, Sender sender, JSCValue* message, const std::shared_ptr<CallReply>& reply) {
  auto text = read_message_text(message);
  if (!text) {
    reply->answer(fail(std::move(text.error())));
    return;
  }
  const char* uri = webkit_web_view_get_uri(shell.view);
  const Arrival arrival{sender == Sender::bridge_world && uri != nullptr && is_own_origin(uri),
                        session_generation(shell)};
  if (text->view().size() <= kInlineMessageBytes) {
    route_call(shell, reply, arrival, parse_bridge_message(text->view()));
    return;
  }
  auto held = std::make_shared<MessageText>(std::move(*text));
  large_message_parser().submit([shell = &shell, reply, arrival, held]() mutable {
    std::shared_ptr<Result<BridgeCall>> parsed;
    try {
      parsed = std::make_shared<Result<BridgeCall>>(parse_bridge_message(held->view()));
    } catch (const std::exception& error) {
      reply->answer(fail(std::string("Command message could not be read: ") + error.what()));
      return;
    }
    *held = MessageText();
    run_on_main_thread([shell, reply, arrival, parsed] {
      // Checked first: once the window is gone, so is the shell.
      if (!reply->waiting()) return;
      route_call(*shell, reply, arrival, std::move(*parsed));
    });
  });
}

template <Sender sender>
gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  Shell* shell = static_cast<Shell*>(data);
  std::shared_ptr<CallReply> call;
  try {
    call = std::make_shared<CallReply>(shell->replies, shell->replies->hold(reply));
  } catch (...) {
    webkit_script_message_reply_return_error_message(reply, kUnreadableEnvelope);
    return TRUE;
  }
  try {
    receive_message(*shell, sender, message, call);
  } catch (...) {
    call->answer(fail("The window could not read the command."));
  }
  return TRUE;
}

// --- Navigation ----------------------------------------------------------------------------

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // Nothing is ever downloaded or shown outside the web view's own types: a response the
    // view cannot show, or one that asks to be saved as a file (the engine's default would
    // download an attachment), is dropped; the rest is shown.
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
    if (!webkit_response_policy_decision_is_mime_type_supported(response_decision) ||
        webkit_uri_response_get_suggested_filename(response) != nullptr) {
      webkit_policy_decision_ignore(decision);
    } else {
      webkit_policy_decision_use(decision);
    }
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw_uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view uri = raw_uri == nullptr ? std::string_view() : std::string_view(raw_uri);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // No second window: a link the page's own "open" button may open (the same allow-list)
    // goes to the desktop browser, anything else is dropped.
    (void)open_external_url(std::string(uri));
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // The page's own documents, and nothing else: no frame of another origin, no `data:`
  // document and no `srcdoc` or `about:blank` document loaded into a frame (the print frame
  // needs none: its empty first document is made without a navigation, and the page writes
  // into it).
  if (is_own_origin(uri)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// --- Context menu and downloads ------------------------------------------------------------
//
// The engine's own menu would save, open or navigate to what lies under the pointer (a
// picture saved under a name its server chose, a link opened beside the page). Only the edit
// items stay, where the engine offers them (a selection, a text field): they act on the page's
// own text and the clipboard. With none of them the menu is not shown at all.

bool is_edit_action(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return true;
    default:
      return false;
  }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer) {
  std::vector<WebKitContextMenuItem*> kept;
  for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
    auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
    if (!is_edit_action(webkit_context_menu_item_get_stock_action(entry))) continue;
    kept.push_back(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(entry)));
  }
  webkit_context_menu_remove_all(menu);
  for (WebKitContextMenuItem* entry : kept) {
    webkit_context_menu_append(menu, entry);
    g_object_unref(entry);
  }
  return kept.empty() ? TRUE : FALSE;  // TRUE: handled, no menu
}

// Nothing the engine starts to download reaches a file: the download is cancelled as it
// starts, and should it still ask where to go, it is cancelled there with no destination.
gboolean on_download_destination(WebKitDownload* download, gchar*, gpointer) {
  webkit_download_cancel(download);
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  webkit_download_set_allow_overwrite(download, FALSE);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_download_destination), nullptr);
  webkit_download_cancel(download);
}

// --- Environment ---------------------------------------------------------------------------

// The engine starts its remote inspector (a server on a port or a pipe that any local program
// may drive, the bridge included) when the process environment names one. Developer tools are
// not part of the wallet: the names go before the web context is made, so neither this
// process nor the engine's children, which inherit the environment, see them. A window under
// test automation keeps them: the driver reaches it through the server they name.
void remove_inspector_environment() {
  for (const char* name : {"WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER", "WEBKIT_INSPECTOR_PIPE"}) {
    g_unsetenv(name);
  }
}

// --- First paint ---------------------------------------------------------------------------

void on_painted(GObject* object, GAsyncResult* result, gpointer data) {
  Shell* shell = static_cast<Shell*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), result, &error);
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) g_error_free(error);
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - shell->started);
  std::fprintf(stderr, "first-paint-ms %lld\n", static_cast<long long>(elapsed.count()));
  std::fflush(stderr);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  Shell* shell = static_cast<Shell*>(data);
  // A new page replaces the one whose calls are still waiting.
  if (event == WEBKIT_LOAD_COMMITTED) shell->replies->drop_all();
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (auto* loaded = std::exchange(shell->options.when_start_page_loaded, nullptr)) loaded();
  if (shell->first_paint_reported || !shell->options.report_first_paint) return;
  shell->first_paint_reported = true;
  webkit_web_view_call_async_javascript_function(
      view, "return new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(1))));", -1, nullptr,
      nullptr, nullptr, nullptr, &on_painted, shell);
}

// --- Automation ----------------------------------------------------------------------------

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<Shell*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  Shell* shell = static_cast<Shell*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell->context->product_name.c_str());
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), shell);
}

void on_view_close(WebKitWebView*, gpointer data) { gtk_widget_destroy(static_cast<Shell*>(data)->window); }

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  static_cast<Shell*>(data)->replies->drop_all();
}

void on_window_destroy(GtkWidget*, gpointer data) {
  static_cast<Shell*>(data)->replies->drop_all();
  gtk_main_quit();
}

void clear_clipboards() {
  for (GdkAtom selection : {GDK_SELECTION_CLIPBOARD, GDK_SELECTION_PRIMARY}) {
    GtkClipboard* clipboard = gtk_clipboard_get(selection);
    // Taking ownership with an empty text and then releasing it leaves the selection
    // without owner: whatever another program had put there is gone too.
    gtk_clipboard_set_text(clipboard, "", 0);
    gtk_clipboard_clear(clipboard);
  }
}

// True when some GPU render node (/dev/dri/renderD*) can be opened for reading and writing.
// Without one, OpenGL is Mesa's software rasteriser.
bool gpu_render_node_usable() {
  GDir* folder = g_dir_open("/dev/dri", 0, nullptr);
  if (folder == nullptr) return false;
  bool usable = false;
  for (const char* name = g_dir_read_name(folder); name != nullptr && !usable; name = g_dir_read_name(folder)) {
    if (!starts_with(name, "renderD")) continue;
    const std::string path = std::string("/dev/dri/") + name;
    usable = ::access(path.c_str(), R_OK | W_OK) == 0;
  }
  g_dir_close(folder);
  return usable;
}

// With software OpenGL (no GPU, as under Xvfb on a server), WebKit painting the page's tiles
// through GL costs the web process about a quarter of its start-up CPU time and some 50 MB;
// painting them on the CPU is cheaper there, and the page is still composited. A choice made
// in the environment is kept. The web processes inherit the environment when they start,
// which is after this.
void prefer_cpu_painting_without_gpu() {
  constexpr const char* kCpuPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
  if (g_getenv(kCpuPainting) != nullptr || gpu_render_node_usable()) return;
  g_setenv(kCpuPainting, "1", FALSE);
}

}  // namespace

Status run_window_shell(const ApplicationContext& context, Dispatcher& dispatcher, ShellServices& services,
                        const ShellOptions& options) {
  prefer_cpu_painting_without_gpu();
  if (!options.automation) remove_inspector_environment();
  if (!gtk_init_check(nullptr, nullptr)) return fail("failed to initialize GTK: cannot open display");
  services.clear_clipboard = &clear_clipboards;

  Shell shell;
  shell.context = &context;
  shell.dispatcher = &dispatcher;
  shell.options = options;
  shell.replies = std::make_shared<PendingReplies>();

  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new_ephemeral();
  // The web view's own requests never go through a proxy, whatever the environment or the
  // desktop's settings say.
  webkit_website_data_manager_set_network_proxy_settings(data_manager, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  g_signal_connect(web_context, "download-started", G_CALLBACK(on_download_started), nullptr);
  const std::string scheme(kPageScheme);
  webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), &serve_page_file, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  if (options.automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), &shell);
  }

  // The bridge: the commands' handler lives in a script world of the bridge's own, where only
  // the top frame runs a script; the page's world of every frame has a handler that refuses
  // (see kBridgeScript).
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* world_script = webkit_user_script_new_for_world(
      context.bridge_world_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorldName, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, world_script);
  webkit_user_script_unref(world_script);
  WebKitUserScript* script =
      webkit_user_script_new(context.bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kCommandsHandlerName,
                                                                         kBridgeWorldName);
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + kCommandsHandlerName).c_str(),
                   G_CALLBACK(&on_bridge_message<Sender::bridge_world>), &shell);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandlerName, nullptr);
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + kBridgeHandlerName).c_str(),
                   G_CALLBACK(&on_bridge_message<Sender::page_world>), &shell);

  shell.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                            content, "is-controlled-by-automation", options.automation ? TRUE : FALSE,
                                            nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(shell.view);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  g_signal_connect(shell.view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
  g_signal_connect(shell.view, "create", G_CALLBACK(on_create), &shell);
  g_signal_connect(shell.view, "context-menu", G_CALLBACK(on_context_menu), &shell);
  g_signal_connect(shell.view, "load-changed", G_CALLBACK(on_load_changed), &shell);
  g_signal_connect(shell.view, "close", G_CALLBACK(on_view_close), &shell);
  g_signal_connect(shell.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &shell);

  shell.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(shell.window), context.product_name.c_str());
  gtk_window_set_default_size(GTK_WINDOW(shell.window), context.width, context.height);
  GdkGeometry geometry{};
  geometry.min_width = context.min_width;
  geometry.min_height = context.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(shell.window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  if (!context.icon_rgba.empty()) {
    GdkPixbuf* icon = gdk_pixbuf_new_from_data(context.icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, context.icon_size,
                                               context.icon_size, context.icon_size * 4, nullptr, nullptr);
    gtk_window_set_icon(GTK_WINDOW(shell.window), icon);
    g_object_unref(icon);
  }
  gtk_container_add(GTK_CONTAINER(shell.window), GTK_WIDGET(shell.view));
  g_signal_connect(shell.window, "destroy", G_CALLBACK(on_window_destroy), &shell);

  const std::string start = std::string(kPageOrigin) + "/" + context.start_page;
  webkit_web_view_load_uri(shell.view, start.c_str());
  gtk_widget_show_all(shell.window);
  gtk_main();

  services.clear_clipboard = nullptr;
  shell.replies.reset();  // answers still on their way find no window
  g_object_unref(web_context);
  return {};
}

}  // namespace qv

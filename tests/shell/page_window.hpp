// The fixture of the page's window tests: the real page in the real window under Xvfb,
// against a fake node on 127.0.0.1. Each test starts its own window with its own HOME and a
// settings file written first (a first start would ask public IP-echo services) that names
// the fake node as its only node.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "fake_node/fake_node.hpp"
#include "support/stub_programs.hpp"
#include "support/webdriver_session.hpp"
#include "wallet_app/wallet_files/settings_template.hpp"

namespace qv {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Calls a command through the page's bridge and answers its value, or {"error": text} when it
// rejects (so a refusal never reads as a command that answered null).
constexpr const char* kInvoke = R"JS(
  const done = arguments[arguments.length - 1];
  window.__QV__.core.invoke(arguments[0], arguments[1]).then((value) => done(value), (error) => done({ error: String(error) }));
)JS";

class PageTest : public ::testing::Test {
 protected:
  // Runs before the window starts, with HOME made and the settings written.
  virtual void before_start() {}
  // The program the driver starts as the browser (a wrapper may set its environment).
  virtual fs::path executable() const { return QV_WALLET_EXECUTABLE; }

  void SetUp() override {
    home_ = fs::temp_directory_path() / ("qv-page-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
    settings_ = home_ / "settings.ini";
    std::ofstream(settings_) << replace_all(gui_settings_template(home_.string(), "203.0.113.7", "pw"),
                                            kDefaultBroadcastNode, node_.address());
    ::setenv("SETTINGS_PATH", settings_.c_str(), 1);
    before_start();
    auto started = testing::WebDriverSession::start(executable(), home_);
    ASSERT_TRUE(started) << started.error();
    session_.reset(*started);
    ASSERT_TRUE(wait("return document.querySelector('[data-bridge-status]').textContent;", "Testnet disconnected"));
  }
  void TearDown() override {
    session_.reset();
    ::unsetenv("SETTINGS_PATH");
    fs::remove_all(home_);
  }

  Json js(const std::string& script, const Json& arguments = Json::array()) {
    auto answer = session_->execute(script, arguments);
    EXPECT_TRUE(answer.has_value()) << script << ": " << answer.error();
    return answer.value_or(Json());
  }
  bool wait(const std::string& script, const Json& expected, std::chrono::milliseconds limit = 30s) {
    return session_->wait_for(script, expected, limit);
  }
  Json invoke(const std::string& name, const Json& arguments = Json::object()) {
    auto answer = session_->execute_async(kInvoke, Json::array({name, arguments}));
    EXPECT_TRUE(answer.has_value()) << answer.error();
    return answer.value_or(Json());
  }
  void click(const std::string& selector) {
    js("document.querySelector(arguments[0]).click();", Json::array({selector}));
  }
  // Fills fields by hook and submits the form as the submit button would.
  void submit(const std::string& form, const Json& fields) {
    js(R"JS(
      for (const [hook, value] of Object.entries(arguments[1])) document.querySelector(`[data-${hook}]`).value = value;
      document.querySelector(`[data-${arguments[0]}]`).requestSubmit();
    )JS",
       Json::array({form, fields}));
  }
  bool wallet_open() { return wait("return document.body.classList.contains('wallet-open');", true); }
  // Creates a wallet from the start screen's form, as a user would, and waits until it is open.
  void create_wallet(const std::string& name, const std::string& key) {
    click("[data-start-mode='create']");
    submit("create-wallet-form", {{"wallet-name", name}, {"wallet-key", key}, {"wallet-key-confirm", key}});
    ASSERT_TRUE(wallet_open());
  }
  // Opens the app-managed wallet `file_name` ("Main.wallet") through the start screen's load
  // form, as a user would (the window locked), and waits until it is open and known registered.
  void load_wallet(const std::string& file_name, const std::string& key) {
    const std::string quoted = Json(file_name).dump();
    click("[data-start-mode='load']");
    ASSERT_TRUE(wait("return [...document.querySelector('[data-wallet-list]').options].some((o) => o.textContent === " +
                         quoted + ");",
                     true));
    js("const list = document.querySelector('[data-wallet-list]');"
       "list.value = [...list.options].find((o) => o.textContent === arguments[0]).value;"
       "list.dispatchEvent(new Event('change', { bubbles: true }));",
       Json::array({file_name}));
    submit("load-wallet-form", {{"load-wallet-key", key}});
    ASSERT_TRUE(wallet_open());
    ASSERT_TRUE(wait("return registrationRegistered === true;", true));
  }

  // Shows the send view's form for the transaction type `type` (as its type button does) and
  // waits until it is the type shown.
  bool show_transaction_form(const std::string& type) {
    click("[data-view='send']");
    js("document.querySelector(`[data-transaction-type='${arguments[0]}']`).click();", Json::array({type}));
    return wait("return currentTransactionType;", type);
  }

  // Fills a form's fields by hook in order as `fill` does, a choice once its select offers it:
  // by the same script that looks, since a choice before it may have started loading the list
  // and a form's lists load again whenever the wallet's balances are drawn (what one script saw
  // offered may be loading again by the next). Then waits until every choice stands (a list
  // loading again keeps the choice made and gives it back once loaded). Answers "" when done,
  // else what went wrong.
  std::string fill_form(const Json& fields) {
    std::string choices = "true";
    for (const auto& [hook, value] : fields.items()) {
      const std::string select = "document.querySelector('[data-" + hook + "]')";
      if (js("return " + select + ".tagName;") != "SELECT") {
        fill({{hook, value}});
        continue;
      }
      const std::string wanted = "String(" + value.dump() + ")";
      const std::string choose = "const field = " + select + "; if (![...field.options].some((o) => o.value === " +
                                 wanted + ")) return false; field.value = " + wanted +
                                 "; field.dispatchEvent(new Event('change', { bubbles: true })); return true;";
      if (!wait(choose, true)) {
        return hook + " never offered " + value.dump() + " but " +
               js("return [..." + select + ".options].map((o) => o.value);").dump();
      }
      choices += " && !" + select + ".disabled && " + select + ".value === " + wanted;
    }
    if (!wait("return " + choices + ";", true)) return "a choice of " + fields.dump() + " did not stand";
    return "";
  }

  // Fills fields by hook, in the order given, as a user would: text typed (one input event),
  // an option chosen (a change event), a box ticked or cleared (a change event). The script
  // fails, naming the hook, when a field is missing or a select does not offer the value.
  void fill(const Json& fields) {
    js(R"JS(
      for (const [name, value] of Object.entries(arguments[0])) {
        const field = document.querySelector(`[data-${name}]`);
        if (!field) throw new Error(`no field ${name}`);
        if (field.type === "checkbox") {
          field.checked = Boolean(value);
          field.dispatchEvent(new Event("change", { bubbles: true }));
          continue;
        }
        field.value = String(value);
        if (field.tagName === "SELECT" && field.value !== String(value)) {
          throw new Error(`${name} offers no ${value}: ${[...field.options].map((o) => o.value).join(", ")}`);
        }
        field.dispatchEvent(new Event(field.tagName === "SELECT" ? "change" : "input", { bubbles: true }));
      }
    )JS",
       Json::array({fields}));
  }

  // Presses the button `button` (a hook), answers the key prompt with `key` and waits for the
  // first result (success or error style) of the message line `line` (a hook). Answers
  // {"text", "style", "line"}, or null when none came in time. Every change of the line is recorded
  // from before the press, so a result is seen even if something clears the line soon after.
  Json press_and_sign(const std::string& button, const std::string& key, const std::string& line,
                      std::chrono::milliseconds limit = 60s) {
    return press_and_sign(button, key, std::vector<std::string>{line}, limit);
  }
  // The same over several message lines (an action that ends in one of them): the first result
  // in any of them, with "line" naming it.
  Json press_and_sign(const std::string& button, const std::string& key, const std::vector<std::string>& lines,
                      std::chrono::milliseconds limit = 60s) {
    js(R"JS(
      window.__qvObserver?.disconnect();
      window.__qvResults = [];
      window.__qvObserver = new MutationObserver((changes) => {
        for (const name of arguments[1]) {
          const line = document.querySelector(`[data-${name}]`);
          if (!changes.some((change) => line.contains(change.target))) continue;
          const style = line.classList.contains("error") ? "error" : line.classList.contains("success") ? "success" : "";
          if (style !== "") window.__qvResults.push({ text: line.textContent, style, line: name });
        }
      });
      for (const name of arguments[1]) {
        window.__qvObserver.observe(document.querySelector(`[data-${name}]`),
                                    { attributes: true, childList: true, characterData: true, subtree: true });
      }
      document.querySelector(`[data-${arguments[0]}]`).click();
    )JS",
       Json::array({button, lines}));
    const bool prompted = wait(
        "return !document.querySelector('[data-backup-key-modal]').classList.contains('hidden') || "
        "window.__qvResults.length > 0;",
        true, limit);
    if (prompted && js("return window.__qvResults.length;") == 0) {
      js(R"JS(
        document.querySelector('[data-backup-key-input]').value = arguments[0];
        document.querySelector('[data-backup-key-form]').requestSubmit();
      )JS",
         Json::array({key}));
    }
    if (!wait("return window.__qvResults.length > 0;", true, limit)) return Json();
    return js("window.__qvObserver.disconnect(); return window.__qvResults[0];");
  }
  void lock() {
    click("[data-lock-wallet]");
    ASSERT_TRUE(wait("return document.body.classList.contains('wallet-open');", false));
  }

  // Sets the window to `width` x `height` and waits until the page's viewport has that size
  // (the window manager may apply it a moment after answering; a picture or a measure taken
  // before would see the old layout) and the root's top scroll padding follows the top bar's
  // new height (a resize observer sets it at the next rendering, after the driver answered);
  // false when it never does.
  bool resize_window(int width, int height) {
    auto resized = session_->command("POST", "/session/" + session_id() + "/window/rect",
                                     {{"width", width}, {"height", height}});
    EXPECT_TRUE(resized.has_value()) << resized.error();
    if (!resized) return false;
    return wait("if (innerWidth !== " + std::to_string(width) + " || innerHeight !== " + std::to_string(height) +
                    ") return false;"
                    "const bar = document.querySelector('.topbar');"
                    "if (!bar || bar.getClientRects().length === 0) return true;"
                    "const height = `${Math.ceil(bar.getBoundingClientRect().height)}px`;"
                    "return getComputedStyle(document.documentElement).getPropertyValue('--topbar-height').trim() === height;",
                true, 5s);
  }

  // The page at the three widths the layouts are made for, saved as <view>_<width>.png. The
  // pictures are for people to judge; the driver cannot always take one in time on a loaded
  // machine, so a missing picture is reported and does not fail the flow being tested.
  // `focus`, when given, is a selector scrolled to the top of the view at each width, so that
  // a part below the fold on a narrow window (a form, a review) is what the picture shows.
  // `reachable` lists selectors whose elements must each be wholly reachable at every width
  // (see `unreachable`).
  void screenshots(const std::string& view, const std::string& focus = "", const std::vector<std::string>& reachable = {}) {
    for (const int width : {1280, 980, 640}) {
      const int height = width == 1280 ? 800 : width == 980 ? 720 : 900;
      if (!resize_window(width, height)) {
        // No picture of the old layout under the new name; what must be reachable cannot be
        // judged at a size the window never took.
        if (!reachable.empty()) ADD_FAILURE() << view << ": the window did not take " << width << "x" << height;
        std::cerr << "screenshot " << view << " at " << width << " px not taken: the window kept its size\n";
        continue;
      }
      if (!focus.empty()) js("document.querySelector(arguments[0])?.scrollIntoView({ block: 'start' });", Json::array({focus}));

      // The layout follows the viewport at once; two frames let the page draw it.
      (void)session_->execute_async("requestAnimationFrame(() => requestAnimationFrame(() => arguments[0](true)));");
      const fs::path shot = fs::current_path() / "artifacts" / (view + "_" + std::to_string(width) + ".png");
      const Status saved = session_->save_screenshot(shot);
      if (!saved) std::cerr << "screenshot " << shot.filename().string() << " not taken: " << saved.error() << "\n";
      if (!reachable.empty()) {
        EXPECT_EQ(unreachable(reachable), Json::array()) << view << " at " << width << " px";
      }
    }
    (void)session_->command("POST", "/session/" + session_id() + "/window/rect", {{"width", 1180}, {"height", 760}});
  }
  // The elements of `selectors` that a user cannot bring wholly into sight at the current
  // window size, as "<selector> #<index>: <reason>". Each element is scrolled to the middle of
  // every region around it that scrolls, then of the window; a region that clips cannot be
  // scrolled with the mouse, so it is put back at its start first. The element must then be
  // what is hit at its centre and just inside each edge (nothing over it, nothing cut off).
  Json unreachable(const std::vector<std::string>& selectors) {
    return js(R"JS(
      const found = [];
      const middle = (r) => [(r.left + r.right) / 2, (r.top + r.bottom) / 2];
      for (const selector of arguments[0]) {
        const elements = [...document.querySelectorAll(selector)];
        if (elements.length === 0) found.push(`${selector}: none`);
        elements.forEach((element, index) => {
          const name = `${selector} #${index}`;
          if (element.getClientRects().length === 0) return found.push(`${name}: not displayed`);
          const around = [];
          for (let a = element.parentElement; a && a !== document.body; a = a.parentElement) around.push(a);
          for (const a of around) {
            const style = getComputedStyle(a);
            if (/hidden|clip/.test(style.overflowY)) a.scrollTop = 0;
            if (/hidden|clip/.test(style.overflowX)) a.scrollLeft = 0;
          }
          for (const a of around) {
            const style = getComputedStyle(a);
            const [x, y] = middle(element.getBoundingClientRect());
            const [ax, ay] = middle(a.getBoundingClientRect());
            if (/auto|scroll/.test(style.overflowY)) a.scrollTop += y - ay;
            if (/auto|scroll/.test(style.overflowX)) a.scrollLeft += x - ax;
          }
          const [x, y] = middle(element.getBoundingClientRect());
          window.scrollBy(x - innerWidth / 2, y - innerHeight / 2);
          const r = element.getBoundingClientRect();
          const [cx, cy] = middle(r);
          // The middle of each edge, as rounded corners are not hit.
          const points = [[cx, cy], [cx, r.top + 2], [cx, r.bottom - 2], [r.left + 2, cy], [r.right - 2, cy]];
          for (const [px, py] of points) {
            const hit = document.elementFromPoint(px, py);
            if (!hit || !element.contains(hit)) {
              return found.push(`${name}: at (${Math.round(px)}, ${Math.round(py)}) ${hit ? hit.outerHTML.slice(0, 60) : "outside the window"}`);
            }
          }
        });
      }
      window.scrollTo(0, 0);
      return found;
    )JS",
              Json::array({selectors}));
  }
  std::string session_id() { return session_->id(); }

  // Where the first element of `selector` stands as the page is scrolled now: {"inside": true}
  // when it lies wholly within what the user sees (below the top bar, above the bottom bar
  // where it is shown, within every region around it that scrolls or clips) and is what is hit
  // at its centre; else its box, the visible band and what is hit, for the failure's message.
  Json sight(const std::string& selector) {
    return js(R"JS(
      const element = document.querySelector(arguments[0]);
      if (!element || element.getClientRects().length === 0) return { inside: false, why: 'not displayed' };
      const shown = (e) => e && getComputedStyle(e).display !== 'none';
      let top = 0, bottom = innerHeight;
      const topbar = document.querySelector('.topbar');
      const bar = document.querySelector('.mobile-nav');
      // A dialog lies over the page's bars; the bottom bar's own entries are not under it.
      if (!element.closest('.modal-backdrop, .mobile-nav')) {
        if (shown(topbar)) top = Math.max(top, topbar.getBoundingClientRect().bottom);
        if (shown(bar)) bottom = Math.min(bottom, bar.getBoundingClientRect().top);
      }
      for (let a = element.parentElement; a && a !== document.body; a = a.parentElement) {
        if (/auto|scroll|hidden|clip/.test(getComputedStyle(a).overflowY)) {
          const box = a.getBoundingClientRect();
          top = Math.max(top, box.top);
          bottom = Math.min(bottom, box.bottom);
        }
      }
      const r = element.getBoundingClientRect();
      const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      const inside = r.top >= top - 0.5 && r.bottom <= bottom + 0.5 && !!hit && element.contains(hit);
      return inside ? { inside } : { inside, top: Math.round(r.top), bottom: Math.round(r.bottom), visible: [Math.round(top), Math.round(bottom)],
                                     hit: hit ? hit.outerHTML.slice(0, 60) : 'outside the window' };
    )JS",
              Json::array({selector}));
  }
  // A click of the first element of `selector` through the driver's pointer, which fails
  // ("element click intercepted") when something else lies over the element's visible centre:
  // "" when the click was made, else the driver's error.
  std::string driver_click(const std::string& selector) {
    auto found = session_->command("POST", "/session/" + session_id() + "/element",
                                   {{"using", "css selector"}, {"value", selector}});
    if (!found) return found.error();
    const std::string element = found->begin()->get<std::string>();
    auto clicked = session_->command("POST", "/session/" + session_id() + "/element/" + element + "/click");
    return clicked ? std::string() : clicked.error();
  }
  // The window as it stands now, saved as artifacts/<name>.png after the page has drawn it (a
  // picture the driver cannot take in time is reported, not failed).
  void save_picture(const std::string& name) {
    (void)session_->execute_async("requestAnimationFrame(() => requestAnimationFrame(() => arguments[0](true)));");
    const fs::path shot = fs::current_path() / "artifacts" / (name + ".png");
    const Status saved = session_->save_screenshot(shot);
    if (!saved) std::cerr << "screenshot " << shot.filename().string() << " not taken: " << saved.error() << "\n";
  }

  // Sets `name` to `value` in the settings' [GUI] section, ahead of any line the template
  // wrote for it (from `before_start`).
  void set_gui_setting(const std::string& name, const std::string& value) {
    std::string text = read_text(settings_);
    const std::string line = name + "=" + value + "\n";
    const std::size_t gui = text.find("[GUI]\n");
    text = gui == std::string::npos ? text + "\n[GUI]\n" + line : text.insert(gui + 6, line);
    std::ofstream(settings_) << text;
  }
  // The file dialogs (from `before_start`): a stub zenity on PATH answers each with the path
  // last given to `choose_file`.
  void stub_file_dialogs() {
    const fs::path stubs = home_ / "stubs";
    fs::create_directories(stubs);
    chosen_ = home_ / "chosen-path";
    std::ofstream(stubs / "zenity") << "#!/bin/sh\ncat '" << chosen_.string() << "'\n";
    fs::permissions(stubs / "zenity", fs::perms::owner_all);
    dialog_path_.emplace("PATH", stubs.string() + ":" + std::getenv("PATH"));
  }
  void choose_file(const fs::path& file) { std::ofstream(chosen_) << file.string() << "\n"; }
  // The centre of the element `selector` in the viewport, as [x, y], once scrolled into view.
  Json centre_of(const std::string& selector) {
    return js(R"JS(
      const element = document.querySelector(arguments[0]);
      element.scrollIntoView({ block: "center" });
      const box = element.getBoundingClientRect();
      return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];
    )JS",
              Json::array({selector}));
  }
  // Names `url` as the IPFS gateway (from `before_start`).
  void name_ipfs_gateway(const std::string& url) { set_gui_setting("IPFS_GATEWAY", url); }
  // One sequence of steps of the driver's mouse (pointerMove, pointerDown, pointerUp).
  Result<Json> mouse_actions(const Json& steps) {
    const Json actions = {{"actions", Json::array({{{"type", "pointer"},
                                                    {"id", "mouse"},
                                                    {"parameters", {{"pointerType", "mouse"}}},
                                                    {"actions", steps}}})}};
    return session_->command("POST", "/session/" + session_id() + "/actions", actions);
  }

  testing::FakeNode node_;
  fs::path home_;
  fs::path chosen_;
  std::optional<testing::ScopedEnvironment> dialog_path_;
  fs::path settings_;
  std::unique_ptr<testing::WebDriverSession> session_;
};

}  // namespace qv

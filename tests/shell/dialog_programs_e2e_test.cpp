// End to end in the real window: what the desktop's dialog program is given and how often it
// is started. The dialog program is a stand-in kdialog, first on PATH on a KDE desktop, and the
// wallet starts in a working folder of its own (a wrapper changes into it, as a desktop
// launcher starts the wallet in the home folder).
//
// The stand-in's n-th start writes its arguments, one a line, to "arguments-n", then
// "opened-n", and holds until "release-n" exists (at most two minutes); it then answers the
// line in "answer-n" when there is one, else ends as a cancelled dialog (status 1).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>
#include <vector>

#include "shell/page_window.hpp"
#include "support/test_time.hpp"

namespace qv {
namespace {

class DialogProgramsTest : public PageTest {
 protected:
  void before_start() override {
    dialogs_ = home_ / "dialogs";
    working_ = home_ / "work";
    const fs::path stubs = home_ / "stubs";
    for (const auto& folder : {dialogs_, working_, stubs}) fs::create_directories(folder);
    std::ofstream(stubs / "kdialog") << "#!/bin/sh\n"
                                     << "dir='" << dialogs_.string() << "'\n"
                                     << R"SH(n=1
while [ -e "$dir/opened-$n" ]; do n=$((n + 1)); done
printf '%s\n' "$@" > "$dir/arguments-$n"
: > "$dir/opened-$n"
i=0
while [ ! -e "$dir/release-$n" ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i + 1)); done
[ -e "$dir/answer-$n" ] || exit 1
cat "$dir/answer-$n"
)SH";
    ::chmod((stubs / "kdialog").c_str(), 0755);
    wrapper_ = home_ / "wallet-on-kde";
    std::ofstream(wrapper_) << "#!/bin/sh\nexport XDG_CURRENT_DESKTOP=KDE PATH='" << stubs.string() << "':\"$PATH\"\n"
                            << "cd '" << working_.string() << "' || exit 1\nexec '" << QV_WALLET_EXECUTABLE
                            << "' \"$@\"\n";
    ::chmod(wrapper_.c_str(), 0755);
  }
  fs::path executable() const override { return wrapper_; }

  std::size_t starts() const {
    std::size_t n = 0;
    while (fs::exists(dialogs_ / ("opened-" + std::to_string(n + 1)))) ++n;
    return n;
  }
  bool wait_for_start(std::size_t n) {
    const auto end = std::chrono::steady_clock::now() + testing::scaled(60s);
    while (starts() < n && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
    const bool started = starts() >= n;
    if (!started) ADD_FAILURE() << "dialog " << n << " never started";
    return started;
  }
  std::vector<std::string> arguments_of(std::size_t n) const {
    std::vector<std::string> lines;
    std::ifstream in(dialogs_ / ("arguments-" + std::to_string(n)));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Lets dialog n end, answering `chosen` (nothing: cancelled).
  void release(std::size_t n, const std::string& chosen = "") {
    if (!chosen.empty()) std::ofstream(dialogs_ / ("answer-" + std::to_string(n))) << chosen << "\n";
    std::ofstream(dialogs_ / ("release-" + std::to_string(n))).close();
  }
  bool disabled(const std::string& selector) {
    return js("return document.querySelector(arguments[0]).disabled;", Json::array({selector})).get<bool>();
  }
  // Two presses of the button, 0.3 s apart, through the driver's mouse.
  void press_twice(const std::string& selector) {
    const Json centre = centre_of(selector);
    const Json down = {{"type", "pointerDown"}, {"button", 0}};
    const Json up = {{"type", "pointerUp"}, {"button", 0}};
    const auto pressed = mouse_actions(Json::array(
        {{{"type", "pointerMove"}, {"origin", "viewport"}, {"x", centre[0]}, {"y", centre[1]}, {"duration", 0}}, down, up,
         {{"type", "pause"}, {"duration", 300}}, down, up}));
    ASSERT_TRUE(pressed.has_value()) << pressed.error();
  }
  // Two presses of a picker: one dialog starts, its button is busy while it is open, and a
  // further press meanwhile starts none; once the dialog ends (answering `chosen`) the button
  // is free again.
  void expect_one_dialog(const std::string& selector, const std::string& chosen = "") {
    SCOPED_TRACE(selector);
    const std::size_t before = starts();
    press_twice(selector);
    ASSERT_TRUE(wait_for_start(before + 1));
    EXPECT_TRUE(disabled(selector));
    // A second dialog would start within moments of the press; give it a second to show.
    std::this_thread::sleep_for(testing::scaled(1s));
    click(selector);
    std::this_thread::sleep_for(testing::scaled(300ms));
    EXPECT_EQ(starts(), before + 1);
    release(before + 1, chosen);
    EXPECT_TRUE(wait("return document.querySelector(" + Json(selector).dump() + ").disabled;", false));
    EXPECT_EQ(starts(), before + 1);
  }

  fs::path dialogs_;
  fs::path working_;
  fs::path wrapper_;
};

TEST_F(DialogProgramsTest, WithKdialogTheSaveDialogsSuggestAFullPathInTheWorkingFolder) {
  create_wallet("Main", "key one");
  click(".nav-item[data-view='settings']");

  click("[data-backup-wallet-image]");
  ASSERT_TRUE(wait_for_start(1));
  EXPECT_EQ(arguments_of(1), (std::vector<std::string>{"--getsavefilename", (working_ / "Main-private-key-image.png").string(),
                                                      "PNG Image (*.png)"}));
  EXPECT_TRUE(wait("return document.querySelector('[data-settings-message]').textContent;", "Waiting for the save dialog..."));
  save_picture("dialog-programs-waiting-for-the-save-dialog");
  release(1, (home_ / "saved-image.png").string());
  EXPECT_TRUE(wait("return document.querySelector('[data-settings-message]').textContent;",
                   "Wallet image saved to " + (home_ / "saved-image.png").string()));

  click("[data-backup-private-key]");
  ASSERT_TRUE(wait("return !document.querySelector('[data-backup-key-modal]').classList.contains('hidden');", true));
  js(R"JS(
    document.querySelector('[data-backup-key-input]').value = 'key one';
    document.querySelector('[data-backup-key-form]').requestSubmit();
  )JS");
  ASSERT_TRUE(wait_for_start(2));
  EXPECT_EQ(arguments_of(2),
            (std::vector<std::string>{"--getsavefilename", (working_ / "Main-private-key.txt").string(), "Text (*.txt)"}));
  EXPECT_TRUE(wait("return document.querySelector('[data-settings-message]').textContent;", "Waiting for the save dialog..."));
  release(2);
  EXPECT_TRUE(wait("return document.querySelector('[data-settings-message]').textContent;", "Private key backup cancelled."));

  // The history export's command with the name the page suggests ("<address>-history.<format>").
  release(3, (home_ / "history.csv").string());
  EXPECT_EQ(invoke("save_history_export", {{"defaultFileName", "tqabc-history.csv"}, {"format", "csv"}, {"contents", "a,b\r\n"}}),
            Json((home_ / "history.csv").string()));
  EXPECT_EQ(arguments_of(3),
            (std::vector<std::string>{"--getsavefilename", (working_ / "tqabc-history.csv").string(), "CSV (*.csv)"}));
  EXPECT_EQ(read_text(home_ / "history.csv"), "a,b\r\n");
}

TEST_F(DialogProgramsTest, TwoQuickPressesOfEachPickerStartOneDialog) {
  // The start screen's two pickers; a wallet file chosen outside the wallet folder.
  click("[data-start-mode='load']");
  expect_one_dialog("[data-browse-wallet]", (home_ / "elsewhere" / "Outside.wallet").string());
  EXPECT_TRUE(wait("return document.querySelector('[data-load-message]').textContent;", "Selected Outside.wallet."));
  const std::vector<std::string> opened = arguments_of(1);
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0], "--getopenfilename");
  EXPECT_EQ(opened[2], "Quorvantelis Wallet (*.wallet)");
  click("[data-start-mode='import-image']");
  expect_one_dialog("[data-browse-private-key-image]", (home_ / "key.png").string());
  EXPECT_TRUE(wait("return document.querySelector('[data-import-image-message]').textContent;", "Selected key.png."));

  // The settings' three, each on its own: a dialog open for one leaves the others free.
  create_wallet("Main", "key one");
  click(".nav-item[data-view='settings']");
  click("[data-settings-browse='wallet_path']");
  ASSERT_TRUE(wait_for_start(3));
  save_picture("dialog-programs-picker-busy");
  for (const char* other : {"unbroadcast_transactions_path", "address_book_path"}) {
    expect_one_dialog(std::string("[data-settings-browse='") + other + "']");
  }
  EXPECT_TRUE(disabled("[data-settings-browse='wallet_path']"));
  release(3, (home_ / "wallets").string());
  EXPECT_TRUE(wait("return document.querySelector('[data-settings-wallet-path]').value;", (home_ / "wallets").string()));
  expect_one_dialog("[data-settings-browse='wallet_path']");
  EXPECT_EQ(starts(), 6u);
}

}  // namespace
}  // namespace qv

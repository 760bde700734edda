/*
 * Runs the open, save and folder dialogs against stub shell scripts named zenity and kdialog, and
 * checks which arguments the scripts received and how their output and exit status become an
 * answer. An answer has two levels: an error text when the dialog failed, otherwise an optional
 * path that is empty after a cancel. The fixture fixes the display and desktop variables, because
 * they decide whether a dialog program is used and which one. Tests add and remove stubs between
 * calls and expect the next call to notice.
 */
#include "platform/dialogs.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "platform/process.hpp"
#include "support/stub_programs.hpp"

namespace qv {
namespace {

using testing::ScopedEnvironment;
using testing::StubPrograms;

const dialogs::FileFilter kPng{"PNG Image", {"png"}};

class Dialogs : public ::testing::Test {
 protected:
  StubPrograms stubs_;
  // The stubs open no window, so the value only has to be non-empty; an empty one makes the
  // dialogs report that there is no dialog program.
  ScopedEnvironment display_{"DISPLAY", ":99"};
  // Unset, so that the desktop running the tests cannot switch the choice to kdialog. A test that
  // needs KDE sets it again in its own scope.
  ScopedEnvironment desktop_{"XDG_CURRENT_DESKTOP", std::nullopt};
};

TEST_F(Dialogs, ZenityAnswerIsThePathAndItsArgumentsCannotBecomeOptions) {
  stubs_.add("zenity", stubs_.record_arguments("zenity") + "\necho '/chosen/my key.png'");
  // The start folder begins with a dash but is joined to its option with '=', so it cannot be read
  // as an option itself. The slash added at the end marks it as a folder rather than a suggested
  // file name.
  const auto answer = dialogs::open_file(std::filesystem::path("-odd/start"), kPng);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, std::filesystem::path("/chosen/my key.png"));
  EXPECT_EQ(stubs_.arguments_of("zenity"),
            (std::vector<std::string>{"--file-selection", "--file-filter=PNG Image | *.png", "--filename=-odd/start/"}));

  const auto saved = dialogs::save_file("-x-private-key.txt", {"Text", {"txt"}});
  ASSERT_TRUE(saved);
  EXPECT_EQ(stubs_.arguments_of("zenity"),
            (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite", "--file-filter=Text | *.txt",
                                      "--filename=-x-private-key.txt"}));
}

// kdialog shows a suggested name only when it comes as a full path: the name goes as one in
// the working folder, where zenity's save dialog opens too.
TEST_F(Dialogs, KdialogOnKdeGetsTheSuggestedNameAsAFullPathAndPathsThatCannotReadAsOptions) {
  ScopedEnvironment kde("XDG_CURRENT_DESKTOP", "KDE");
  stubs_.add("zenity", "echo /from/zenity");
  stubs_.add("kdialog", stubs_.record_arguments("kdialog") + "\necho /from/kdialog");
  const auto answer = dialogs::save_file("-dash.txt", {"Text", {"txt"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, std::filesystem::path("/from/kdialog"));
  EXPECT_EQ(stubs_.arguments_of("kdialog"),
            (std::vector<std::string>{"--getsavefilename", (std::filesystem::current_path() / "-dash.txt").string(),
                                      "Text (*.txt)"}));
  // A start folder that is already absolute goes through unchanged apart from the closing slash.
  ASSERT_TRUE(dialogs::open_file(std::filesystem::path("/w/testnet"), kPng));
  EXPECT_EQ(stubs_.arguments_of("kdialog"),
            (std::vector<std::string>{"--getopenfilename", "/w/testnet/", "PNG Image (*.png)"}));
}

TEST_F(Dialogs, ProgramChoiceFollowsTheDesktopAndWhatIsInstalled) {
  stubs_.add("kdialog", "echo /from/kdialog");
  EXPECT_EQ(dialogs::pick_folder(std::nullopt)->value(), "/from/kdialog");  // only kdialog installed
  stubs_.add("zenity", "echo /from/zenity");
  EXPECT_EQ(dialogs::pick_folder(std::nullopt)->value(), "/from/zenity");  // zenity preferred off KDE
  ScopedEnvironment gnome_kde("XDG_CURRENT_DESKTOP", "KDE:GNOME");
  EXPECT_EQ(dialogs::pick_folder(std::nullopt)->value(), "/from/zenity");  // exactly "KDE" only
}

// An empty or relative PATH entry names the working folder, which holds the user's own files:
// a program there is never taken for the dialog program or for xdg-open.
TEST_F(Dialogs, ProgramsAreLookedUpInAbsolutePathFoldersOnlyNeverInTheWorkingFolder) {
  const std::filesystem::path before = std::filesystem::current_path();
  const std::filesystem::path work = stubs_.folder() / "work";
  std::filesystem::create_directories(work / "bin");
  for (const auto& planted : {work / "zenity", work / "bin" / "zenity", work / "xdg-open"}) {
    std::ofstream(planted) << "#!/bin/sh\necho /planted\n";
    std::filesystem::permissions(planted, std::filesystem::perms::owner_all);
  }
  ASSERT_EQ(::chdir(work.c_str()), 0);
  {
    // This splits into an empty entry, ".", "bin", another empty entry and one absolute folder
    // that does not exist. The first four lead to the planted programs, so finding nothing proves
    // they were skipped.
    ScopedEnvironment path("PATH", ":.:bin::" + (stubs_.folder() / "absent").string());
    EXPECT_EQ(dialogs::pick_folder(std::nullopt).error(), dialogs::kNoDialogProgramText);
    EXPECT_EQ(program_on_path("xdg-open"), std::nullopt);
    stubs_.add("zenity", "echo /from/zenity");
    // The planted bin/zenity comes first in the search order, yet the stub in the absolute folder
    // has to win.
    ScopedEnvironment with_stubs("PATH", "bin:" + stubs_.folder().string());
    EXPECT_EQ(dialogs::pick_folder(std::nullopt)->value(), "/from/zenity");
    EXPECT_EQ(program_on_path("zenity"), (stubs_.folder() / "zenity").string());
  }
  // The working folder belongs to the whole process, so later tests would inherit it if it were
  // not put back.
  ASSERT_EQ(::chdir(before.c_str()), 0);
}

TEST_F(Dialogs, CancelFailureAndMissingProgramsAreTold) {
  struct Case {
    const char* body;
    std::optional<std::string> error;  // absent: a cancel
  };
  // Exit 1 is a cancel. Exit 5 and death by a signal are errors, and the path printed before exit
  // 5 is not taken as a choice.
  const Case cases[] = {
      {"exit 1", std::nullopt},
      {"echo /half/chosen; exit 5", std::string(dialogs::kDialogBadAnswerText)},
      {"kill -9 $$", std::string(dialogs::kDialogBadAnswerText)},
  };
  for (const auto& c : cases) {
    stubs_.add("zenity", c.body);
    const auto answer = dialogs::open_file(std::nullopt, kPng);
    if (c.error) {
      ASSERT_FALSE(answer) << c.body;
      EXPECT_EQ(answer.error(), *c.error) << c.body;
    } else {
      ASSERT_TRUE(answer) << c.body;
      EXPECT_FALSE(answer->has_value()) << c.body;
    }
  }
  // A program that cannot be started (not an executable format).
  stubs_.add("zenity", "");
  {
    // Overwriting the stub keeps its executable mode, so it is found but fails to start. The
    // literal is split because "\x7fE" would be read as one longer hex escape.
    std::ofstream(stubs_.folder() / "zenity") << "\x7f" "ELF garbage";
  }
  EXPECT_EQ(dialogs::open_file(std::nullopt, kPng).error(), dialogs::kDialogSystemErrorText);

  std::filesystem::remove(stubs_.folder() / "zenity");
  EXPECT_EQ(dialogs::open_file(std::nullopt, kPng).error(), dialogs::kNoDialogProgramText);
  stubs_.add("zenity", "echo /x");
  // zenity is installed again here, so the error can only come from the empty display.
  ScopedEnvironment no_display("DISPLAY", "");
  EXPECT_EQ(dialogs::open_file(std::nullopt, kPng).error(), dialogs::kNoDialogProgramText);
}

}  // namespace
}  // namespace qv

#include "platform/dialogs.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/stub_programs.hpp"

namespace qv {
namespace {

using testing::ScopedEnvironment;
using testing::StubPrograms;

const dialogs::FileFilter kPng{"PNG Image", {"png"}};

class Dialogs : public ::testing::Test {
 protected:
  StubPrograms stubs_;
  ScopedEnvironment display_{"DISPLAY", ":99"};
  ScopedEnvironment desktop_{"XDG_CURRENT_DESKTOP", std::nullopt};
};

TEST_F(Dialogs, ZenityAnswerIsThePathAndItsArgumentsCannotBecomeOptions) {
  stubs_.add("zenity", stubs_.record_arguments("zenity") + "\necho '/chosen/my key.png'");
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

TEST_F(Dialogs, KdialogOnKdeGetsPositionalPathsThatCannotReadAsOptions) {
  ScopedEnvironment kde("XDG_CURRENT_DESKTOP", "KDE");
  stubs_.add("zenity", "echo /from/zenity");
  stubs_.add("kdialog", stubs_.record_arguments("kdialog") + "\necho /from/kdialog");
  const auto answer = dialogs::save_file("-dash.txt", {"Text", {"txt"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, std::filesystem::path("/from/kdialog"));
  EXPECT_EQ(stubs_.arguments_of("kdialog"),
            (std::vector<std::string>{"--getsavefilename", "./-dash.txt", "Text (*.txt)"}));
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

TEST_F(Dialogs, CancelFailureAndMissingProgramsAreTold) {
  struct Case {
    const char* body;
    std::optional<std::string> error;  // absent: a cancel
  };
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
    std::ofstream(stubs_.folder() / "zenity") << "\x7f" "ELF garbage";
  }
  EXPECT_EQ(dialogs::open_file(std::nullopt, kPng).error(), dialogs::kDialogSystemErrorText);

  std::filesystem::remove(stubs_.folder() / "zenity");
  EXPECT_EQ(dialogs::open_file(std::nullopt, kPng).error(), dialogs::kNoDialogProgramText);
  stubs_.add("zenity", "echo /x");
  ScopedEnvironment no_display("DISPLAY", "");
  EXPECT_EQ(dialogs::open_file(std::nullopt, kPng).error(), dialogs::kNoDialogProgramText);
}

}  // namespace
}  // namespace qv

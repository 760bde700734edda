/*
 * Turns each request for a file or folder into one run of a desktop dialog program and reads back
 * the path it prints. The three public calls share one route: choose_program picks the program,
 * the call builds that program's own arguments, run starts it and collects its output, and
 * dialog_answer turns exit status and text into a path, a cancel or an error. No state is kept
 * between calls, so the program is looked up afresh for each dialog.
 */
#include "platform/dialogs.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/process.hpp"

extern char** environ;

namespace qv::dialogs {
namespace {

enum class Program { zenity, kdialog };

struct ChosenProgram {
  Program program;
  std::string path;
};

// Without a display the search ends before PATH is looked at. The kdialog lookup is done once and
// serves twice: first as the KDE choice, then as the fallback when zenity is missing.
Result<ChosenProgram> choose_program() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return fail(std::string(kNoDialogProgramText));
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  const auto kdialog = program_on_path("kdialog");
  // The whole value must match: a list such as "X:KDE" does not, so zenity is preferred there when
  // installed.
  if (desktop != nullptr && std::string_view(desktop) == "KDE" && kdialog) return ChosenProgram{Program::kdialog, *kdialog};
  if (const auto zenity = program_on_path("zenity")) return ChosenProgram{Program::zenity, *zenity};
  if (kdialog) return ChosenProgram{Program::kdialog, *kdialog};
  return fail(std::string(kNoDialogProgramText));
}

// A path as a positional argument: one that starts with "-" would read as an option, so a
// relative path is written "./<path>".
std::string positional(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  if (path.rfind("./", 0) == 0) return path;
  return "./" + path;
}

// The name "Photos" with {"jpg", "jpeg"} gives "Photos | *.jpg *.jpeg".
std::string zenity_filter(const FileFilter& filter) {
  std::string text = filter.name + " |";
  for (const auto& extension : filter.extensions) text += " *." + extension;
  return text;
}

// The same filter for kdialog reads "Photos (*.jpg *.jpeg)"; only the first pattern goes without a
// leading space.
std::string kdialog_filter(const FileFilter& filter) {
  std::string text = filter.name + " (";
  for (std::size_t i = 0; i < filter.extensions.size(); ++i) text += (i ? " *." : "*.") + filter.extensions[i];
  return text + ")";
}

// Runs the program, waits for it and answers its standard output, or absent for a cancel.
DialogAnswer run(const std::string& program, const std::vector<std::string>& arguments) {
  int pipe_fds[2];
  // Close-on-exec keeps both pipe ends out of other programs started meanwhile: an inherited write
  // end would hold back the end of file the read loop waits for. The copy made on descriptor 1
  // does not carry the flag, so the dialog keeps its output.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return fail(std::string(kDialogSystemErrorText));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  std::vector<char*> argv;
  // These pointers borrow from `program` and `arguments`, which outlive the spawn; the casts only
  // satisfy its signature.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  // posix_spawn returns its error number instead of setting errno, so any nonzero value means
  // there is no child to reap.
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    return fail(std::string(kDialogSystemErrorText));
  }

  // A path is short; an answer past this size is not one and is not kept.
  constexpr std::size_t kAnswerLimit = 64 * 1024;
  std::string output;
  bool read_failed = false;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      read_failed = true;
      break;
    }
    if (n == 0) break;
    // Past the limit the loop still reads but drops the bytes, so a talkative program never blocks
    // on a full pipe.
    if (output.size() < kAnswerLimit) output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);

  int status = 0;
  // The child is reaped even after a failed read, so it leaves no zombie.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return fail(std::string(kDialogSystemErrorText));
  }
  if (read_failed || output.size() >= kAnswerLimit) return fail(std::string(kDialogSystemErrorText));
  return dialog_answer(status, output);
}

// kdialog fills its name box only from a full path (a bare name leaves it empty and Save
// greyed out), so the name goes as a path in the working folder, the folder zenity's save
// dialog opens in too. Where the working folder cannot be told, the name goes as it is.
std::string in_working_folder(std::string_view name) {
  std::error_code error;
  const std::filesystem::path working = std::filesystem::current_path(error);
  if (error || working.empty()) return std::string(name);
  return (working / std::filesystem::path(name)).native();
}

std::string folder_text(const std::filesystem::path& folder) {
  std::string text = folder.native();
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

}  // namespace

// The exit code has a meaning only after a normal exit, so that is tested first. Status 0 with
// "/tmp/a.png\n" gives "/tmp/a.png"; a cancel is a success holding no path, which callers must
// tell apart from an error.
DialogAnswer dialog_answer(int wait_status, std::string_view output) {
  if (!WIFEXITED(wait_status)) return fail(std::string(kDialogBadAnswerText));
  const int code = WEXITSTATUS(wait_status);
  if (code == 1) return std::optional<std::filesystem::path>();
  if (code != 0) return fail(std::string(kDialogBadAnswerText));
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.remove_suffix(1);
  if (output.empty()) return std::optional<std::filesystem::path>();
  return std::optional<std::filesystem::path>(std::filesystem::path(output));
}

DialogAnswer open_file(const std::optional<std::filesystem::path>& start_folder, const FileFilter& filter) {
  const auto chosen = choose_program();
  if (!chosen) return tl::unexpected(chosen.error());
  std::vector<std::string> arguments;
  if (chosen->program == Program::zenity) {
    arguments = {"--file-selection"};
    // A filter without extensions means none: every file can be picked.
    if (!filter.extensions.empty()) arguments.push_back("--file-filter=" + zenity_filter(filter));
    // Joined to its option by "=", the folder cannot be read as an option itself.
    if (start_folder) arguments.push_back("--filename=" + folder_text(*start_folder));
  } else {
    // kdialog takes the start folder before the filter, so the place must be filled even when none
    // is given: "." becomes "./.", the working folder.
    arguments = {"--getopenfilename", positional(start_folder ? folder_text(*start_folder) : ".")};
    if (!filter.extensions.empty()) arguments.push_back(kdialog_filter(filter));
  }
  return run(chosen->path, arguments);
}

DialogAnswer save_file(std::string_view suggested_name, const FileFilter& filter) {
  const auto chosen = choose_program();
  if (!chosen) return tl::unexpected(chosen.error());
  std::vector<std::string> arguments;
  if (chosen->program == Program::zenity) {
    arguments = {"--file-selection", "--save", "--confirm-overwrite", "--file-filter=" + zenity_filter(filter),
                 "--filename=" + std::string(suggested_name)};
  } else {
    arguments = {"--getsavefilename", positional(in_working_folder(suggested_name)), kdialog_filter(filter)};
  }
  return run(chosen->path, arguments);
}

DialogAnswer pick_folder(const std::optional<std::filesystem::path>& start_folder) {
  const auto chosen = choose_program();
  if (!chosen) return tl::unexpected(chosen.error());
  std::vector<std::string> arguments;
  if (chosen->program == Program::zenity) {
    arguments = {"--file-selection", "--directory"};
    if (start_folder) arguments.push_back("--filename=" + folder_text(*start_folder));
  } else {
    arguments = {"--getexistingdirectory", positional(start_folder ? folder_text(*start_folder) : ".")};
  }
  return run(chosen->path, arguments);
}

}  // namespace qv::dialogs

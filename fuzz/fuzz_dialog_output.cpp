// What a dialog program (zenity, kdialog) hands back: how it ended and what it printed. The
// first four bytes are the wait status, the rest the output. The answer is a cancel, the
// error text, or the printed path exactly, less its line ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/dialogs.hpp"
#include "fuzz_check.hpp"

using qv::fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  int status = 0;
  std::memcpy(&status, data, 4);
  std::string_view output(reinterpret_cast<const char*>(data + 4), size - 4);
  const qv::dialogs::DialogAnswer answer = qv::dialogs::dialog_answer(status, output);
  if (!answer) {
    check(answer.error() == qv::dialogs::kDialogBadAnswerText);
    return 0;
  }
  if (!answer->has_value()) return 0;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.remove_suffix(1);
  check(!output.empty() && (*answer)->native() == output);
  return 0;
}

#include "platform/windows_terminal.h"

#include <windows.h>

#include <string>

#include "platform/terminal_output.h"

namespace mandel16 {
namespace {

bool has_standard_output() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  return output != nullptr && output != INVALID_HANDLE_VALUE &&
         GetFileType(output) != FILE_TYPE_UNKNOWN;
}

// The console of the process that started this one, if it has one.
bool written_on_parent_console(std::string_view text) {
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  const HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  bool written = false;
  if (console != INVALID_HANDLE_VALUE) {
    DWORD count = 0;
    written = WriteFile(console, text.data(), static_cast<DWORD>(text.size()), &count, nullptr) &&
              count == text.size();
    CloseHandle(console);
  }
  FreeConsole();
  return written;
}

}  // namespace

bool show_on_terminal(std::string_view text, std::string_view program, std::string_view what) {
  if (text.empty()) return true;
  if (has_standard_output()) return write_to_terminal(text, program, what);
  if (written_on_parent_console(text)) return true;
  // A box shows the text without the line end that starts it on a terminal.
  while (!text.empty() && text.front() == '\n') text.remove_prefix(1);
  const std::string message(text), title(program);
  return MessageBoxA(nullptr, message.c_str(), title.c_str(),
                     MB_OK | MB_ICONERROR | MB_SETFOREGROUND) != 0;
}

}  // namespace mandel16

#include "SystemError.h"

#include <windows.h>

#include "WideText.h"
#include "platform/EOutOfMemory.h"
#include "platform/Exception.h"

namespace platform::win32 {

void ThrowLastError(const std::string& what) {
  const DWORD code = GetLastError();
  if (code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY) throw EOutOfMemory();
  // Some calls fail without saying why (a window whose creation a hook refused): the system's
  // text for "no error" would read as if it had worked.
  if (code == ERROR_SUCCESS) throw Exception(AnsiString((what + " for a reason the system did not give").c_str()));
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string reason = length > 0 ? Narrow(std::wstring_view(buffer, length)) : "";
  if (buffer != nullptr) LocalFree(buffer);
  // The system's texts end with a full stop and a line break; the error box adds its own stop.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.' || reason.back() == ' '))
    reason.pop_back();
  if (reason.empty()) reason = "system error " + std::to_string(code);
  throw Exception(AnsiString((what + ": " + reason).c_str()));
}

}  // namespace platform::win32

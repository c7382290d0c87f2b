// Runs inside another program, loaded there by Windows as the procedure of a window-message
// hook that wininspect sets on one of its threads, and changes the system colours from inside
// it: a change made by another process reaches a program under Wine only as WM_SYSCOLORCHANGE,
// its own reading of the colours staying as it was (each process there keeps the colours it
// has read), while on Windows every program reads the new ones. Set from inside, they are the
// program's as on Windows, and Windows (Wine) tells every window of every program of the
// change (WM_SYSCOLORCHANGE) and repaints them. Asked as SystemColourChange.h says.
#include <windows.h>

#include <vector>

#include "SystemColourChange.h"

namespace {

std::vector<INT> indices;
std::vector<COLORREF> values;

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK SystemColoursHook(int code, WPARAM wparam, LPARAM lparam) {
  static const UINT asked = RegisterWindowMessageW(kSystemColourMessage);
  if (code == HC_ACTION) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lparam);
    if (sent->message == asked && sent->wParam == kSetSystemColours) {
      SetSysColors(static_cast<int>(indices.size()), indices.data(), values.data());
      indices.clear();
      values.clear();
    } else if (sent->message == asked) {
      indices.push_back(static_cast<INT>(sent->wParam));
      values.push_back(static_cast<COLORREF>(sent->lParam));
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

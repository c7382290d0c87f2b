#pragma once

#include <windows.h>

#include "PendingException.h"

namespace platform::win32 {

// The body of the window procedure of a window that belongs to an object of this backend. The
// object comes as CreateWindowExW's last argument and is kept in the window's GWLP_USERDATA from
// WM_NCCREATE on, with the window's handle stored in its member `window` then, so that the
// messages sent while the window is being created already find it; the few messages before
// WM_NCCREATE, and those after the object has let the window go (GWLP_USERDATA set back to 0),
// get the default handling. The object's `handler` does the work, through PendingException:
// nothing it throws leaves the procedure.
template <class Owner>
LRESULT DispatchToOwner(HWND window, UINT message, WPARAM wparam, LPARAM lparam, HWND Owner::*window_member,
                        LRESULT (Owner::*handler)(UINT, WPARAM, LPARAM)) {
  if (message == WM_NCCREATE) {
    auto* const created = static_cast<Owner*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    created->*window_member = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
  }
  auto* const owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (owner == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return PendingException::Guard([&] { return (owner->*handler)(message, wparam, lparam); }, LRESULT{0});
}

}  // namespace platform::win32

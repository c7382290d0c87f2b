#pragma once

#include <windows.h>

namespace platform::win32 {

// Pixels per inch on every Windows from 7 on. The functions that know a monitor's or a window's
// own density came with later versions (8.1, 10); they are looked up at run time, and where they
// are missing the system's one density serves, as it does on those versions.
class DpiSupport {
 public:
  // Per-monitor aware where the system knows it, system aware before that. The manifest of
  // arrays.exe asks for the same; this covers programs built without it.
  static void MakeProcessAware() noexcept;

  static int ForSystem() noexcept;
  static int ForMonitor(HMONITOR monitor) noexcept;
  static int ForWindow(HWND window) noexcept;

  // The window rectangle whose client area is `client`, with the frame's size at `dpi`.
  static RECT FrameAround(const RECT& client, DWORD style, DWORD ex_style, int dpi) noexcept;
  // A system metric (GetSystemMetrics) at `dpi`.
  static int Metric(int index, int dpi) noexcept;
  // The fonts and sizes of the system's messages, at `dpi`.
  static NONCLIENTMETRICSW Metrics(int dpi) noexcept;
};

}  // namespace platform::win32

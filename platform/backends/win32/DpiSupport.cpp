/*
 * Answers how dense a window, monitor or the system is, and how large frames, metrics and fonts
 * are at a given density, on Windows versions old and new. The newer calls are looked up by name
 * at run time and kept in one table, which the methods share; a null entry sends a method to an
 * older call. Density queries fall back from window to monitor to system, and each result passes
 * through Plausible. MakeProcessAware has to run before windows are created or densities asked
 * for, since Windows answers according to the process's awareness.
 */
#include "DpiSupport.h"

namespace platform {
namespace {

using SetProcessDpiAwarenessContextFunction = BOOL(WINAPI*)(HANDLE);
using SetProcessDpiAwarenessFunction = HRESULT(WINAPI*)(int);
using SetProcessDpiAwareFunction = BOOL(WINAPI*)();
using GetDpiForSystemFunction = UINT(WINAPI*)();
using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
using SystemParametersInfoForDpiFunction = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);
using GetSystemMetricsForDpiFunction = int(WINAPI*)(int, UINT);

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 and PROCESS_PER_MONITOR_DPI_AWARE.
const HANDLE kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
constexpr int kProcessPerMonitorDpiAware = 2;
constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI

// Null when the module or the export is missing, so callers test the pointer before use. The cast
// checks nothing: the type named must match the export's real signature. A library loaded here is
// never freed, which keeps the pointers valid.
template <class Function>
Function Find(const wchar_t* module, const char* name) noexcept {
  HMODULE handle = GetModuleHandleW(module);
  if (handle == nullptr) handle = LoadLibraryW(module);  // shcore.dll is not loaded by default
  if (handle == nullptr) return nullptr;
  // Through the generic function pointer type, which every function pointer converts to.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(handle, name)));
}

struct Functions {
  SetProcessDpiAwarenessContextFunction set_awareness_context =
      Find<SetProcessDpiAwarenessContextFunction>(L"user32.dll", "SetProcessDpiAwarenessContext");
  SetProcessDpiAwarenessFunction set_awareness = Find<SetProcessDpiAwarenessFunction>(L"shcore.dll", "SetProcessDpiAwareness");
  SetProcessDpiAwareFunction set_aware = Find<SetProcessDpiAwareFunction>(L"user32.dll", "SetProcessDPIAware");
  GetDpiForSystemFunction for_system = Find<GetDpiForSystemFunction>(L"user32.dll", "GetDpiForSystem");
  GetDpiForWindowFunction for_window = Find<GetDpiForWindowFunction>(L"user32.dll", "GetDpiForWindow");
  GetDpiForMonitorFunction for_monitor = Find<GetDpiForMonitorFunction>(L"shcore.dll", "GetDpiForMonitor");
  AdjustWindowRectExForDpiFunction frame_for_dpi =
      Find<AdjustWindowRectExForDpiFunction>(L"user32.dll", "AdjustWindowRectExForDpi");
  SystemParametersInfoForDpiFunction metrics_for_dpi =
      Find<SystemParametersInfoForDpiFunction>(L"user32.dll", "SystemParametersInfoForDpi");
  GetSystemMetricsForDpiFunction metric_for_dpi =
      Find<GetSystemMetricsForDpiFunction>(L"user32.dll", "GetSystemMetricsForDpi");
};

// The table is filled on the first call, once even if threads race, and is read-only afterwards.
const Functions& Available() noexcept {
  static const Functions functions;
  return functions;
}

// A density outside 72 to 480 pixels per inch is a broken setting (LogPixels 1 or 0xFFFFFFFF)
// rather than a screen: it counts as 96, as on Linux.
int Plausible(int dpi) noexcept { return dpi >= 72 && dpi <= 480 ? dpi : 96; }

}  // namespace

// Tries the finest awareness first and stops at the first success; the last resort makes the
// process aware of the system's density only.
void DpiSupport::MakeProcessAware() noexcept {
  const Functions& f = Available();
  // Each call fails harmlessly when the awareness is set already (by the manifest).
  if (f.set_awareness_context != nullptr && f.set_awareness_context(kPerMonitorAwareV2)) return;
  if (f.set_awareness != nullptr && SUCCEEDED(f.set_awareness(kProcessPerMonitorDpiAware))) return;
  if (f.set_aware != nullptr) f.set_aware();
}

int DpiSupport::ForSystem() noexcept {
  const Functions& f = Available();
  if (f.for_system != nullptr) return Plausible(static_cast<int>(f.for_system()));
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return Plausible(dpi);
}

int DpiSupport::ForMonitor(HMONITOR monitor) noexcept {
  const Functions& f = Available();
  UINT x = 0, y = 0;
  if (monitor != nullptr && f.for_monitor != nullptr && SUCCEEDED(f.for_monitor(monitor, kEffectiveDpi, &x, &y)) && y > 0)
    return Plausible(static_cast<int>(y));
  return ForSystem();
}

// A density of 0 means the window handle was not valid, and the monitor is asked instead. A null
// window ends at the system's density.
int DpiSupport::ForWindow(HWND window) noexcept {
  const Functions& f = Available();
  if (window != nullptr && f.for_window != nullptr) {
    if (const UINT dpi = f.for_window(window); dpi > 0) return Plausible(static_cast<int>(dpi));
  }
  return ForMonitor(window != nullptr ? MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST) : nullptr);
}

RECT DpiSupport::FrameAround(const RECT& client, DWORD style, DWORD ex_style, int dpi) noexcept {
  RECT frame = client;
  const Functions& f = Available();
  if (f.frame_for_dpi != nullptr && f.frame_for_dpi(&frame, style, FALSE, ex_style, static_cast<UINT>(dpi))) return frame;
  // The failed call may have changed the rectangle, so it starts again from the client area. The
  // older call takes no density and gives the frame's widths without regard to `dpi`.
  frame = client;
  AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  return frame;
}

int DpiSupport::Metric(int index, int dpi) noexcept {
  const Functions& f = Available();
  if (f.metric_for_dpi != nullptr) return f.metric_for_dpi(index, static_cast<UINT>(dpi));
  // Scaled from the system's density, rounded to nearest: 17 pixels at 96 become 26 at 144 (25.5
  // rounded up).
  return MulDiv(GetSystemMetrics(index), dpi, ForSystem());
}

NONCLIENTMETRICSW DpiSupport::Metrics(int dpi) noexcept {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  const Functions& f = Available();
  if (f.metrics_for_dpi != nullptr &&
      f.metrics_for_dpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, static_cast<UINT>(dpi)))
    return metrics;
  // Cleared again, size included, so that nothing from a failed call remains; Windows rejects the
  // structure without its size.
  metrics = NONCLIENTMETRICSW{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  // Given at the system's density: the fonts follow the monitor's.
  const int system = ForSystem();
  // Only these two fonts are scaled; the other members stay at the system's density. Negative
  // heights keep their sign: -12 at 96 becomes -18 at 144.
  if (system != dpi) {
    metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, dpi, system);
    metrics.lfCaptionFont.lfHeight = MulDiv(metrics.lfCaptionFont.lfHeight, dpi, system);
  }
  // A height of 0, also what remains when the query failed, would leave the size to the font
  // mapper. The substitute is -11 at 96 and -17 at 144.
  if (metrics.lfMessageFont.lfHeight == 0) metrics.lfMessageFont.lfHeight = -MulDiv(11, dpi, 96);
  return metrics;
}

}  // namespace platform

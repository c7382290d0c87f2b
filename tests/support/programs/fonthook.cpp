// Runs inside another program, loaded there by Windows as the procedure of a window-message
// hook that wininspect sets on one of its threads: a font handle means something only in the
// process that made it, so the font a control draws with is read where it lives. Asked with
// the registered message "wininspect font query" sent to a control (wParam: the window to
// answer to), it answers that window with WM_COPYDATA: the face and the sizes of the font the
// control draws with, as Windows realised it, and the advance of each printable ASCII character.
#include <windows.h>

#include "FontFacts.h"

namespace {

void Answer(HWND control, HWND reply) {
  FontFacts facts{};
  const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  facts.has_font = font != nullptr ? 1 : 0;
  if (HDC dc = GetDC(control)) {
    // A control without a font of its own draws with the system font, the one a fresh device
    // context holds.
    const HGDIOBJ previous = font != nullptr ? SelectObject(dc, font) : nullptr;
    GetTextFaceW(dc, static_cast<int>(sizeof facts.face / sizeof facts.face[0]), facts.face);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    facts.cell_height = metrics.tmHeight;
    facts.character_height = metrics.tmHeight - metrics.tmInternalLeading;
    facts.external_leading = metrics.tmExternalLeading;
    facts.pitch_and_family = metrics.tmPitchAndFamily;
    GetCharWidth32W(dc, kFirstPrintable, kLastPrintable, facts.advances);
    if (previous != nullptr) SelectObject(dc, previous);
    ReleaseDC(control, dc);
  }
  COPYDATASTRUCT data{};
  data.dwData = kFontFactsTag;
  data.cbData = sizeof facts;
  data.lpData = &facts;
  SendMessageW(reply, WM_COPYDATA, reinterpret_cast<WPARAM>(control), reinterpret_cast<LPARAM>(&data));
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK FontQueryHook(int code, WPARAM wparam, LPARAM lparam) {
  static const UINT query = RegisterWindowMessageW(kFontQueryMessage);
  if (code == HC_ACTION) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lparam);
    if (sent->message == query) Answer(sent->hwnd, reinterpret_cast<HWND>(sent->wParam));
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

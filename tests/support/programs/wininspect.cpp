// Reads, from outside, what Windows holds and what a Windows program shows, the way tools and
// test drivers do, for the tests under Wine. Prints JSON, one document per command:
//   windows            the top-level windows with their class, text, place, state and icon, and
//                      those of their controls
//   clipboard          the clipboard's formats and text
//   resources FILE     an executable's icons, version information and manifest
//   fonts CLASS        the fonts the controls of the windows of that class draw with
//   texts CAPTION      the text of every control of the top-level window with that caption, CRs
//                      left out
//   window CAPTION     the program file of the process that shows that window
//   shortcut FILE.lnk  a shortcut's target, arguments, working folder and icon
//   folders            the 32-bit Program Files folder and the Start menu's programs of every user
//   run COMMAND-LINE   starts a command line as Windows' own list of programs does
//                      (CreateProcess, the line untouched), waits for it and ends with its exit
//                      status; prints nothing
//   listed KEY COMMAND-LINE
//                      runs a command line as "run" does and, the moment it has ended, reads as
//                      the list of programs then does whether
//                      HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KEY is still there
//   accessible-tree CLASS
//                      the accessible objects (Active Accessibility) of the top-level window of
//                      that class, as a screen reader finds them
//   accessible-events SECONDS CLASS
//                      "ready" once hooked, then one JSON line a window event (WinEvent), with the
//                      class of the window and of its top-level window ("root"), until the focus
//                      has been in a top-level window of CLASS and has left it (or SECONDS at most)
//   pid CLASS          the process id of the top-level window of that class
//   close CLASS        posts WM_CLOSE to the top-level window of that class, as End task and
//                      taskkill (without /F) do; prints nothing
//   set-colours CLASS INDEX=RRGGBB...
//                      sets system colours (GetSysColor's indices, hexadecimal red, green, blue)
//                      from inside the program of the top-level window of that class, by
//                      colourhook.dll (beside this program), as a change of the user's scheme
//                      reaches it on Windows; prints nothing
//   message-font       the height (lfHeight) of the system's message font (NONCLIENTMETRICS)
//   set-message-font HEIGHT
//                      sets that height, saved for the programs started from now on; prints
//                      nothing
//   end-session CLASS  ends the session for the process of the top-level window of that class, as
//                      logging off does: WM_QUERYENDSESSION to each of its top-level windows, then
//                      WM_ENDSESSION (the session ends, ENDSESSION_LOGOFF); prints their answers to
//                      the first, {"answers": [...]}
// Exit status 0 (for run: the command's), or 1 with one line on standard error that says what
// could not be read.
#include <windows.h>
#include <objbase.h>
#include <oleacc.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>
#include <utility>

#include "FontFacts.h"
#include "SystemColourChange.h"
#include "WideText.h"

namespace {

std::string Utf8(const std::wstring& text) { return platform::win32::Narrow(text); }

// A JSON string: every control character escaped, so that CR and LF show as they are.
std::string Quote(const std::wstring& text) {
  std::string out = "\"";
  for (const char c : Utf8(text)) {
    const auto byte = static_cast<unsigned char>(c);
    // Quotes and backslashes get a backslash in front, and bytes below 0x20 become a six-character
    // escape, which fits the 8-byte buffer with its terminator. Bytes of 0x80 and above pass
    // through, so other characters stay as plain UTF-8.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Handles are printed as decimal numbers, so a missing owner or focus window shows as 0.
std::string Handle(HWND window) { return std::to_string(reinterpret_cast<std::uintptr_t>(window)); }

std::string Rect(int x, int y, int w, int h) {
  return "[" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " + std::to_string(h) + "]";
}

// The text a tool reads: WM_GETTEXT, which works across processes.
std::wstring TextOf(HWND window) {
  // Asks for the length first and makes room for the terminator, then cuts the string to what was
  // really copied: a length of 5 gives a buffer of 6 and a result of 5. If the second message
  // times out, `copied` is still 0 and the text is empty.
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) return L"";
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 2000,
                      &copied);
  text.resize(copied);
  return text;
}

// Gives an empty string when the window is null or already gone, because the buffer starts zeroed
// and the result of the call is not needed.
std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

// The size and number of distinct colours of an icon, or null when it cannot be read here.
std::string IconFacts(HICON icon) {
  // GetIconInfo makes new bitmaps for the caller, which is why both are deleted at the end of this
  // function.
  ICONINFO info{};
  if (icon == nullptr || !GetIconInfo(icon, &info)) return "null";
  BITMAP bitmap{};
  GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  const int width = bitmap.bmWidth;
  // An icon without a colour bitmap keeps its two masks one above the other in hbmMask, so a 32 by
  // 32 icon reports 64 rows and is halved here. Its colour count stays 0.
  const int height = info.hbmColor != nullptr ? bitmap.bmHeight : bitmap.bmHeight / 2;
  std::set<std::uint32_t> colours;
  if (info.hbmColor != nullptr && width > 0 && height > 0) {
    BITMAPINFO request{};
    request.bmiHeader.biSize = sizeof request.bmiHeader;
    request.bmiHeader.biWidth = width;
    // A negative height asks for the rows from the top down. At 32 bits a pixel the rows need no
    // padding, so width times height units hold the whole image.
    request.bmiHeader.biHeight = -height;
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = 32;
    request.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(height), pixels.data(), &request, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // Drops the top byte, so pixels that differ only in alpha count as one colour: 0xFF102030 and
    // 0x80102030 both become 0x102030.
    for (const std::uint32_t pixel : pixels) colours.insert(pixel & 0x00ffffff);
  }
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  return "{\"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) +
         ", \"colours\": " + std::to_string(colours.size()) + "}";
}

// The control's keyboard cues (WM_QUERYUISTATE): UISF_HIDEFOCUS set while its focus rectangle
// is hidden.
DWORD_PTR UiStateOf(HWND control) {
  DWORD_PTR state = 0;
  SendMessageTimeoutW(control, WM_QUERYUISTATE, 0, 0, SMTO_ABORTIFHUNG, 2000, &state);
  return state;
}

// Asks about the thread that owns the window, since GetFocus would only know the focus of this
// program's own thread. The result is null when the query fails or nothing in that thread has the
// focus.
HWND FocusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
}

// Builds the JSON for one top-level window and two levels of windows below it. Positions change
// their origin by level: the window itself is given in screen coordinates, a child relative to the
// window's client area, and a grandchild relative to the child's client area.
std::string Describe(HWND window) {
  RECT outer{};
  GetWindowRect(window, &outer);
  RECT client{};
  GetClientRect(window, &client);
  // A client rectangle starts at 0, 0, so its right and bottom are its width and height. Its place
  // on the screen has to come from converting that corner.
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  const HWND focus = FocusOf(window);
  // The window's icon, where this process can read it: on Windows; under Wine an icon belongs
  // to its process, and the X window's _NET_WM_ICON shows it instead.
  DWORD_PTR big_icon = 0;
  SendMessageTimeoutW(window, WM_GETICON, ICON_BIG, 0, SMTO_ABORTIFHUNG, 2000, &big_icon);
  // The styles are printed as signed numbers, because GetWindowLongW returns a LONG. A style with
  // the top bit set, such as WS_POPUP, therefore comes out negative.
  std::string out = "{\"hwnd\": " + Handle(window) + ", \"pid\": " + std::to_string(process) +
                    ", \"class\": " + Quote(ClassOf(window)) + ", \"text\": " + Quote(TextOf(window)) +
                    ", \"window\": " + Rect(outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top) +
                    ", \"client\": " + Rect(origin.x, origin.y, client.right, client.bottom) +
                    ", \"style\": " + std::to_string(GetWindowLongW(window, GWL_STYLE)) +
                    ", \"exstyle\": " + std::to_string(GetWindowLongW(window, GWL_EXSTYLE)) +
                    ", \"enabled\": " + (IsWindowEnabled(window) ? "true" : "false") +
                    ", \"owner\": " + Handle(GetWindow(window, GW_OWNER)) +
                    ", \"focus\": " + Handle(focus) + ", \"foreground\": " + (GetForegroundWindow() == window ? "true" : "false") +
                    ", \"icon\": " + IconFacts(reinterpret_cast<HICON>(big_icon)) + ", \"children\": [";
  bool first = true;
  // Children in Z order, which for controls is their creation order and so their tab order.
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT area{};
    GetWindowRect(child, &area);
    POINT corner{area.left, area.top};
    ScreenToClient(window, &corner);
    // Each text, class and state is fetched from the other process as the string is built. A
    // control that hangs can cost a timeout for each message sent to it, but the remaining
    // controls are still listed.
    out += std::string(first ? "" : ", ") + "{\"hwnd\": " + Handle(child) + ", \"class\": " + Quote(ClassOf(child)) +
           ", \"text\": " + Quote(TextOf(child)) + ", \"id\": " + std::to_string(GetDlgCtrlID(child)) +
           ", \"rect\": " + Rect(corner.x, corner.y, area.right - area.left, area.bottom - area.top) +
           ", \"style\": " + std::to_string(GetWindowLongW(child, GWL_STYLE)) +
           ", \"uistate\": " + std::to_string(UiStateOf(child)) +
           ", \"visible\": " + (IsWindowVisible(child) ? "true" : "false") + ", \"grandchildren\": [";
    bool first_grandchild = true;
    for (HWND inner = GetWindow(child, GW_CHILD); inner != nullptr; inner = GetWindow(inner, GW_HWNDNEXT)) {
      RECT inner_area{};
      GetWindowRect(inner, &inner_area);
      POINT inner_corner{inner_area.left, inner_area.top};
      ScreenToClient(child, &inner_corner);
      out += std::string(first_grandchild ? "" : ", ") + "{\"class\": " + Quote(ClassOf(inner)) +
             ", \"text\": " + Quote(TextOf(inner)) +
             ", \"rect\": " + Rect(inner_corner.x, inner_corner.y, inner_area.right - inner_area.left, inner_area.bottom - inner_area.top) +
             ", \"style\": " + std::to_string(GetWindowLongW(inner, GWL_STYLE)) + "}";
      first_grandchild = false;
    }
    out += "]}";
    first = false;
  }
  return out + "]}";
}

// The LPARAM carries the address of the caller's vector, which must outlive the enumeration.
// Returning TRUE keeps the enumeration going, past hidden windows too.
BOOL CALLBACK CollectVisible(HWND window, LPARAM list) {
  if (IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

// Gathers the handles first and describes them afterwards, so the slow messages to other programs
// are sent outside the enumeration. A window that closes in between is still listed, with whatever
// its handle then yields.
int ListWindows() {
  std::vector<HWND> windows;
  EnumWindows(&CollectVisible, reinterpret_cast<LPARAM>(&windows));
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  std::string out = "{\"work_area\": " + Rect(work.left, work.top, work.right - work.left, work.bottom - work.top) +
                    ", \"windows\": [";
  for (std::size_t i = 0; i < windows.size(); ++i) out += (i == 0 ? "" : ",\n ") + Describe(windows[i]);
  std::printf("%s]}\n", out.c_str());
  return 0;
}

// Prints the clipboard's Unicode text as one JSON string, or null when there is none. An empty
// text prints as "", which is why `has_text` is kept apart from the string.
int PrintClipboard() {
  if (!OpenClipboard(nullptr)) {
    std::fprintf(stderr, "wininspect: cannot open the clipboard\n");
    return 1;
  }
  std::wstring text;
  bool has_text = false;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    // The handle belongs to the clipboard, so the text is copied while it is locked and the
    // clipboard open, and the handle is unlocked but not freed.
    if (const auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = units;
      has_text = true;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  std::printf("%s\n", has_text ? Quote(text).c_str() : "null");
  return 0;
}

// The version information's facts: the fixed file and product versions, and the strings of its
// first language (the one its translation table names first), as tools show them.
std::string VersionFacts(const std::vector<unsigned char>& block) {
  // The pointers VerQueryValueW returns lead into `block` itself, so nothing here is freed and the
  // block must stay alive and unchanged until the function ends.
  std::string out = "{";
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && length >= sizeof *fixed) {
    const auto dotted = [](DWORD high, DWORD low) {
      return "\"" + std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." +
             std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low)) + "\"";
    };
    out += "\"fixed_file_version\": " + dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS) +
           ", \"fixed_product_version\": " + dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS) + ", ";
  }
  struct Translation {
    WORD language, codepage;
  };
  Translation* translation = nullptr;
  // The strings are filed under language and code page written as eight hex digits. This default,
  // US English in Unicode, is used when there is no translation table; a first entry of 0x0407 and
  // 0x04b0 replaces it with 040704b0.
  wchar_t language[16] = L"040904B0";
  if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) &&
      length >= sizeof *translation)
    std::swprintf(language, 16, L"%04x%04x", translation->language, translation->codepage);
  bool first = true;
  for (const wchar_t* name : {L"ProductName", L"ProductVersion", L"FileVersion", L"OriginalFilename",
                              L"FileDescription", L"CompanyName", L"LegalCopyright"}) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\") + language + L"\\" + name;
    void* value = nullptr;
    const bool found = VerQueryValueW(block.data(), path.c_str(), &value, &length) && value != nullptr;
    // A name that is not in the block is printed as null instead of being left out, so the same
    // keys appear for every file that has version information.
    out += std::string(first ? "" : ", ") + Quote(name) + ": " + (found ? Quote(static_cast<const wchar_t*>(value)) : "null");
    first = false;
  }
  return out + "}";
}

// FNV-1a of a resource's bytes: tells two copies of an image apart from two different images.
std::uint32_t Checksum(const unsigned char* bytes, DWORD size) {
  // The starting value and the multiplier are the standard 32-bit FNV constants, and the
  // multiplication is meant to wrap at 32 bits. The XOR has to come before it; the other order is
  // a different hash.
  std::uint32_t hash = 2166136261U;
  for (DWORD i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619U;
  return hash;
}

// A resource may be named by a number, and then `name` is not a pointer to text and must not be
// read as one. Such a name is stored as "#1" for the number 1, a form FindResourceW accepts when
// PrintResources looks the group up again.
BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR list) {
  reinterpret_cast<std::vector<std::wstring>*>(list)->push_back(
      IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<std::uintptr_t>(name)) : std::wstring(name));
  return TRUE;
}

// The facts of the resources of `file`: each icon group and its images, the version information,
// the manifest.
int PrintResources(const wchar_t* file) {
  // Maps the file as data, so none of its code runs and an executable for another processor type
  // can be read too.
  HMODULE module = LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) {
    std::fprintf(stderr, "wininspect: cannot open %s\n", Utf8(file).c_str());
    return 1;
  }
  std::string out = "{\"icon_groups\": {";
  std::vector<std::wstring> groups;
  EnumResourceNamesW(module, RT_GROUP_ICON, &CollectName, reinterpret_cast<LONG_PTR>(&groups));
  bool first = true;
  for (const std::wstring& name : groups) {
    HRSRC found = FindResourceW(module, name.c_str(), RT_GROUP_ICON);
    const auto* directory = static_cast<const unsigned char*>(LockResource(LoadResource(module, found)));
    // The group starts with three 16-bit numbers, the last of them the count of images, at bytes 4
    // and 5 with the low byte first. A group that could not be loaded counts as having none.
    const int count = directory != nullptr ? directory[4] | directory[5] << 8 : 0;
    out += std::string(first ? "" : ", ") + Quote(name) + ": [";
    for (int i = 0; i < count; ++i) {
      // Entries of 14 bytes follow the 6-byte header, so the second one starts at byte 20. Unlike
      // those in an .ico file, they end in a 16-bit resource number instead of a file offset, and
      // that number finds the image below.
      const unsigned char* entry = directory + 6 + 14 * i;  // GRPICONDIRENTRY
      // One byte cannot hold 256, so the format writes that size as 0.
      const int width = entry[0] == 0 ? 256 : entry[0];
      const int height = entry[1] == 0 ? 256 : entry[1];
      const int bits = entry[6] | entry[7] << 8;
      const int id = entry[12] | entry[13] << 8;
      HRSRC image = FindResourceW(module, MAKEINTRESOURCEW(id), RT_ICON);
      const auto* header = static_cast<const unsigned char*>(LockResource(LoadResource(module, image)));
      const int header_bits = header != nullptr ? header[14] | header[15] << 8 : 0;  // BITMAPINFOHEADER.biBitCount
      const int header_height = header != nullptr ? header[8] | header[9] << 8 : 0;  // colour and mask rows
      out += std::string(i == 0 ? "" : ", ") + "{\"width\": " + std::to_string(width) + ", \"height\": " +
             std::to_string(height) + ", \"colours\": " + std::to_string(entry[2]) + ", \"bits\": " +
             std::to_string(bits) + ", \"dib_bits\": " + std::to_string(header_bits) +
             ", \"dib_rows\": " + std::to_string(header_height) + ", \"bytes\": " +
             std::to_string(SizeofResource(module, image)) + ", \"checksum\": " +
             std::to_string(header != nullptr ? Checksum(header, SizeofResource(module, image)) : 0) + "}";
    }
    out += "]";
    first = false;
  }
  out += "}";

  // Read as Explorer reads it, whatever the resource's name and language.
  std::vector<unsigned char> version;
  DWORD ignored = 0;
  // A size of 0 means the file has no version information. That case and a failed read both leave
  // `version` empty, which prints as null.
  if (const DWORD size = GetFileVersionInfoSizeW(file, &ignored); size != 0) {
    version.resize(size);
    if (!GetFileVersionInfoW(file, 0, size, version.data())) version.clear();
  }
  out += ", \"version\": ";
  if (version.empty()) {
    out += "null";
  } else {
    out += VersionFacts(version);
  }

  out += ", \"manifest\": ";
  // Number 1 is where an executable keeps the manifest that Windows applies when it starts the
  // program.
  if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {  // RT_MANIFEST
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
    // Resource bytes have no terminator, so the size must come from SizeofResource. The text is
    // then widened because Quote takes wide strings and turns them back into UTF-8.
    const std::string text(bytes, SizeofResource(module, found));
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), units);
    out += Quote(wide);
  } else {
    out += "null";
  }
  // Must come after the last use of the resource pointers, which lead into the mapped file. By now
  // `out` holds copies of everything needed.
  FreeLibrary(module);
  std::printf("%s}\n", out.c_str());
  return 0;
}


// The fonts of the controls of every visible top-level window of `window_class`, read inside
// the program that owns them by fonthook.dll (beside this program), which a message hook on
// the window's thread loads there.
FontFacts g_answer{};
// Set by ReplyProcedure and cleared by FontOf before each query, so an answer to one control is
// not taken for the next one's.
bool g_answered = false;

LRESULT CALLBACK ReplyProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    // Only data with the expected tag and exactly the size of FontFacts is accepted. A hook
    // library built with another layout of that structure would therefore give no answers, not
    // wrong ones. If the structure changes, both programs have to be rebuilt.
    if (data->dwData == kFontFactsTag && data->cbData == sizeof g_answer) {
      // The sender's data may be read only while this message is being handled, hence the copy.
      std::memcpy(&g_answer, data->lpData, sizeof g_answer);
      g_answered = true;
    }
    return TRUE;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Sends the query to the control with the reply window in wparam. While SendMessageTimeoutW waits,
// this thread still handles messages sent to its own windows, so ReplyProcedure can run inside the
// call and the flag can be tested straight after it. Without an answer the font is "null".
std::string FontOf(HWND control, HWND reply, UINT query) {
  g_answered = false;
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(control, query, reinterpret_cast<WPARAM>(reply), 0, SMTO_ABORTIFHUNG, 5000, &ignored);
  if (!g_answered) return "null";
  // Either bit marks a font drawn from outlines or strokes; a plain bitmap font has neither.
  const bool outline = (g_answer.pitch_and_family & (TMPF_VECTOR | TMPF_TRUETYPE)) != 0;
  std::string advances;
  for (const INT advance : g_answer.advances) advances += (advances.empty() ? "" : ", ") + std::to_string(advance);
  return "{\"face\": " + Quote(g_answer.face) + ", \"cell_height\": " + std::to_string(g_answer.cell_height) +
         ", \"character_height\": " + std::to_string(g_answer.character_height) +
         ", \"external_leading\": " + std::to_string(g_answer.external_leading) +
         ", \"advances\": [" + advances + "]" +
         ", \"outline\": " + (outline ? "true" : "false") + ", \"has_font\": " + (g_answer.has_font ? "true" : "false") + "}";
}

// Loads the hook library, creates the window that receives answers, then handles the matching
// windows one after another: set the hook on the window's thread, query each control, remove the
// hook. The JSON is printed at the end, so a hook that cannot be set leaves standard output empty.
int PrintFonts(const wchar_t* window_class) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dll(path, length);
  // Keeps the folder with its last separator and puts the library's name after it:
  // C:\t\wininspect.exe gives C:\t\fonthook.dll. The full path avoids a search through other
  // folders.
  dll = dll.substr(0, dll.find_last_of(L"\\/") + 1) + L"fonthook.dll";
  HMODULE hook_module = LoadLibraryW(dll.c_str());
  const auto hook = reinterpret_cast<HOOKPROC>(
      reinterpret_cast<void (*)()>(hook_module != nullptr ? GetProcAddress(hook_module, "FontQueryHook") : nullptr));
  if (hook == nullptr) {
    std::fprintf(stderr, "wininspect: cannot load the hook procedure of %s\n", Utf8(dll).c_str());
    return 1;
  }
  WNDCLASSW reply_class{};
  reply_class.lpfnWndProc = &ReplyProcedure;
  reply_class.hInstance = GetModuleHandleW(nullptr);
  reply_class.lpszClassName = L"wininspect reply";
  RegisterClassW(&reply_class);
  // The window is never shown; it exists to receive WM_COPYDATA. Being hidden, it is also passed
  // over by CollectVisible below.
  HWND reply = CreateWindowExW(0, L"wininspect reply", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  // Windows gives the same number to every program that registers the same string, which lets the
  // query be recognised in another process.
  const UINT query = RegisterWindowMessageW(kFontQueryMessage);

  std::vector<HWND> windows;
  EnumWindows(&CollectVisible, reinterpret_cast<LPARAM>(&windows));
  std::string out = "[";
  bool first_window = true;
  for (HWND window : windows) {
    if (ClassOf(window) != window_class) continue;
    // A WH_CALLWNDPROC hook sees sent messages, not posted ones, so FontOf has to send its query.
    // The module handle is required because the thread belongs to another process, where Windows
    // must load the library; for that, library and program have to be of the same bitness.
    HHOOK installed = SetWindowsHookExW(WH_CALLWNDPROC, hook, hook_module,
                                        GetWindowThreadProcessId(window, nullptr));
    if (installed == nullptr) {
      std::fprintf(stderr, "wininspect: cannot set the font hook on the thread of a window: error %lu\n", GetLastError());
      return 1;
    }
    out += std::string(first_window ? "" : ", ") + "{\"hwnd\": " + Handle(window) + ", \"controls\": [";
    bool first = true;
    // Lists the children and grandchildren in one flat list, each child followed by its own
    // children. Deeper levels are not queried.
    std::vector<HWND> controls;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      controls.push_back(child);
      for (HWND inner = GetWindow(child, GW_CHILD); inner != nullptr; inner = GetWindow(inner, GW_HWNDNEXT))
        controls.push_back(inner);
    }
    for (HWND control : controls) {
      out += std::string(first ? "" : ", ") + "{\"hwnd\": " + Handle(control) + ", \"class\": " +
             Quote(ClassOf(control)) + ", \"text\": " + Quote(TextOf(control)) + ", \"font\": " +
             FontOf(control, reply, query) + "}";
      first = false;
    }
    out += "]}";
    first_window = false;
    // Only after the last FontOf for this window, since the queries depend on the hook.
    UnhookWindowsHookEx(installed);
  }
  DestroyWindow(reply);
  std::printf("%s]\n", out.c_str());
  return 0;
}


// Returns 1, the exit status for a failure, so that callers can report and leave in one statement.
// The code is an HRESULT, so callers convert plain Windows errors first.
int Fail(const char* what, const std::wstring& subject, HRESULT code) {
  std::fprintf(stderr, "wininspect: %s %s: error 0x%08lx\n", what, Utf8(subject).c_str(), static_cast<unsigned long>(code));
  return 1;
}

// COM for the process's one thread, released on every way out.
class ComSession {
 public:
  ComSession() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComSession() {
    // Each successful start needs one matching CoUninitialize, also when COM was already running
    // on the thread (S_FALSE). A failed start must not be undone.
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComSession(const ComSession&) = delete;
  ComSession& operator=(const ComSession&) = delete;
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

// Owns one COM reference and releases it at the end of the scope. Copying is ruled out because two
// owners would release the same reference twice.
template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (pointer_) pointer_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  // For calls that store a new reference through the pointer. It does not release an earlier one,
  // so it is to be used once, on an empty ComPtr.
  Interface** out() { return &pointer_; }
  Interface* operator->() const { return pointer_; }

 private:
  Interface* pointer_ = nullptr;
};

int PrintShortcut(const std::wstring& file) {
  // Declared before the two pointers so that it is destroyed after them: the interfaces must be
  // released while COM is still running, on the early returns as well.
  const ComSession com;
  if (FAILED(com.result())) return Fail("cannot start COM to read", file, com.result());
  ComPtr<IShellLinkW> link;
  HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    reinterpret_cast<void**>(link.out()));
  if (FAILED(result)) return Fail("cannot make a shell link object to read", file, result);
  ComPtr<IPersistFile> persist;
  // The shell link loads files through this second interface of the same object. After Load, the
  // getters on `link` return what the file holds.
  result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(persist.out()));
  if (FAILED(result)) return Fail("the shell link object cannot load", file, result);
  result = persist->Load(file.c_str(), STGM_READ);
  if (FAILED(result)) return Fail("cannot load the shortcut", file, result);

  wchar_t target[MAX_PATH * 2] = {}, arguments[MAX_PATH * 2] = {}, folder[MAX_PATH * 2] = {}, icon[MAX_PATH * 2] = {};
  int index = 0;
  // The raw path keeps environment variables as they are written in the shortcut, without
  // expanding them.
  if (FAILED(result = link->GetPath(target, MAX_PATH * 2, nullptr, SLGP_RAWPATH))) return Fail("no target in", file, result);
  if (FAILED(result = link->GetArguments(arguments, MAX_PATH * 2))) return Fail("no arguments in", file, result);
  if (FAILED(result = link->GetWorkingDirectory(folder, MAX_PATH * 2))) return Fail("no working folder in", file, result);
  if (FAILED(result = link->GetIconLocation(icon, MAX_PATH * 2, &index))) return Fail("no icon in", file, result);
  // Printed only after every read has succeeded, so a failure leaves no partial JSON on standard
  // output.
  std::printf("{\"target\": %s, \"arguments\": %s, \"workdir\": %s, \"icon\": %s, \"icon_index\": %d}\n",
              Quote(target).c_str(), Quote(arguments).c_str(), Quote(folder).c_str(), Quote(icon).c_str(), index);
  return 0;
}

// Adds a control's text, CRs left out, to the JSON list at `texts`.
BOOL CALLBACK AddText(HWND control, LPARAM texts) {
  std::wstring text = TextOf(control);
  if (text.empty()) return TRUE;
  std::erase(text, L'\r');
  std::string& out = *reinterpret_cast<std::string*>(texts);
  // The list starts as "[", so a size above 1 means that an entry is already there and a comma is
  // needed.
  out += (out.size() > 1 ? ", " : "") + Quote(text);
  return TRUE;
}

int PrintTexts(const std::wstring& caption) {
  HWND window = FindWindowW(nullptr, caption.c_str());
  if (!window) return Fail("no top-level window captioned", caption, HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
  std::string out = "[";
  // Visits windows at every level below this one, not just its direct children. The callback
  // appends to `out` through the pointer.
  EnumChildWindows(window, AddText, reinterpret_cast<LPARAM>(&out));
  std::printf("%s]\n", out.c_str());
  return 0;
}

int PrintFolders() {
  const struct {
    const char* key;
    int id;
  } folders[] = {{"program_files_x86", CSIDL_PROGRAM_FILESX86}, {"common_programs", CSIDL_COMMON_PROGRAMS}};
  std::string out = "{";
  for (const auto& folder : folders) {
    wchar_t path[MAX_PATH];
    const HRESULT result = SHGetFolderPathW(nullptr, folder.id, nullptr, SHGFP_TYPE_CURRENT, path);
    // Leaves before anything is printed, so the output has either both folders or none.
    if (FAILED(result)) return Fail("Windows does not name the folder", platform::win32::Widen(folder.key), result);
    out += std::string(out.size() > 1 ? ", " : "") + "\"" + folder.key + "\": " + Quote(path);
  }
  std::printf("%s}\n", out.c_str());
  return 0;
}

// The exit status of the command line, or -1 (with the line on standard error) when it could
// not be started.
long RunCommand(const std::wstring& command_line) {
  std::wstring line = command_line;  // CreateProcessW may write to it
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // With no program name given, Windows takes the program from the command line itself, so quotes
  // and spaces in it count just as the caller wrote them.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    Fail("cannot start", command_line, HRESULT_FROM_WIN32(GetLastError()));
    return -1;
  }
  // The thread handle is not needed. The process handle has to stay open until the exit code has
  // been read, as it keeps the ended process's record alive.
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  return static_cast<long>(status);
}

int Run(const std::wstring& command_line) {
  const long status = RunCommand(command_line);
  return status < 0 ? 1 : static_cast<int>(status);
}

int PrintListed(const std::wstring& key, const std::wstring& command_line) {
  // A nonzero status of the command does not stop the check; it is printed beside the result. Only
  // the process started here is waited for, so programs it leaves running may still change the key
  // later.
  const long status = RunCommand(command_line);
  if (status < 0) return 1;
  const std::wstring path = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + key;
  HKEY entry = nullptr;
  // No registry view is asked for, so on 64-bit Windows a 32-bit build of this program reads the
  // 32-bit programs' entries and a 64-bit build the others.
  const LONG result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &entry);
  if (result == ERROR_SUCCESS) RegCloseKey(entry);
  // A missing key is a valid answer and prints as false. Any other error, such as denied access,
  // says nothing about the entry and so fails the command.
  if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND)
    return Fail("cannot read the uninstall entry", key, HRESULT_FROM_WIN32(result));
  std::printf("{\"status\": %lu, \"listed\": %s}\n", static_cast<unsigned long>(status),
              result == ERROR_SUCCESS ? "true" : "false");
  return 0;
}

int PrintWindowProgram(const std::wstring& caption) {
  HWND window = FindWindowW(nullptr, caption.c_str());
  if (!window) return Fail("no top-level window captioned", caption, HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  // This limited right is enough to ask for the program's path, and it is granted for more
  // processes than full query access is.
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
  if (!process) return Fail("cannot open the process of the window", caption, HRESULT_FROM_WIN32(GetLastError()));
  wchar_t path[MAX_PATH * 2];
  // Goes in as the room in the buffer and comes back as the length without the terminator, which
  // is why the string below is built from `path` and `size`.
  DWORD size = MAX_PATH * 2;
  const BOOL found = QueryFullProcessImageNameW(process, 0, path, &size);
  // Saved before CloseHandle, which could replace the error of the query.
  const DWORD error = GetLastError();
  CloseHandle(process);
  if (!found) return Fail("cannot read the program file of the window", caption, HRESULT_FROM_WIN32(error));
  std::printf("{\"program\": %s}\n", Quote(std::wstring(path, size)).c_str());
  return 0;
}

// Active Accessibility, as a screen reader reads the program.

std::wstring Taken(BSTR text) {
  // The string is built by length, so nulls inside the BSTR survive. The BSTR is freed here, and
  // freeing a null one does nothing.
  std::wstring out = text != nullptr ? std::wstring(text, SysStringLen(text)) : std::wstring();
  SysFreeString(text);
  return out;
}

// One accessible object (`child` of `object`) and, for whole objects, its children.
std::string Describe(IAccessible* object, long child, int depth) {
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  // 0 (CHILDID_SELF) means the object itself; other numbers mean simple elements that exist only
  // as a number within `object`.
  self.lVal = child;
  BSTR name = nullptr;
  object->get_accName(self, &name);
  VARIANT role, state;
  VariantInit(&role);
  VariantInit(&state);
  object->get_accRole(self, &role);
  object->get_accState(self, &state);
  long x = 0, y = 0, w = 0, h = 0;
  const bool placed = SUCCEEDED(object->accLocation(&x, &y, &w, &h, self));
  BSTR action = nullptr;
  object->get_accDefaultAction(self, &action);
  std::string out = "{\"name\": " + Quote(Taken(name)) + ", \"role\": " +
                    std::to_string(role.vt == VT_I4 ? role.lVal : -1) + ", \"state\": " +
                    std::to_string(state.vt == VT_I4 ? state.lVal : 0) + ", \"location\": " +
                    (placed ? "[" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " +
                                  std::to_string(h) + "]"
                            : std::string("null")) +
                    ", \"default_action\": " + Quote(Taken(action));
  HWND window = nullptr;
  // Only whole objects are matched to a window. A simple element would report its parent's class
  // and text as its own.
  if (child == CHILDID_SELF && SUCCEEDED(WindowFromAccessibleObject(object, &window)) && window != nullptr)
    out += ", \"class\": " + Quote(ClassOf(window)) + ", \"text\": " + Quote(TextOf(window));
  VariantClear(&role);
  VariantClear(&state);
  out += ", \"children\": [";
  long count = 0;
  // With the root at depth 0, objects at depth 8 get an empty child list, so a tree that loops or
  // nests deeply still ends.
  if (child == CHILDID_SELF && depth < 8 && SUCCEEDED(object->get_accChildCount(&count)) && count > 0) {
    std::vector<VARIANT> children(static_cast<std::size_t>(count));
    long obtained = 0;
    if (SUCCEEDED(AccessibleChildren(object, 0, count, children.data(), &obtained))) {
      for (long i = 0; i < obtained; ++i) {
        if (i > 0) out += ", ";
        VARIANT& item = children[static_cast<std::size_t>(i)];
        IAccessible* inner = nullptr;
        if (item.vt == VT_DISPATCH && item.pdispVal != nullptr &&
            SUCCEEDED(item.pdispVal->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&inner)))) {
          // A child window comes as its window object (frame and all); what it shows, and what
          // a reader reads, is its client object.
          HWND child_window = nullptr;
          IAccessible* client = nullptr;
          // If either step towards the client object fails, the object that was handed over is
          // described instead, so the child is not lost from the tree.
          if (SUCCEEDED(WindowFromAccessibleObject(inner, &child_window)) && child_window != nullptr &&
              SUCCEEDED(AccessibleObjectFromWindow(child_window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                                   reinterpret_cast<void**>(&client))) &&
              client != nullptr) {
            out += Describe(client, CHILDID_SELF, depth + 1);
            client->Release();
          } else {
            out += Describe(inner, CHILDID_SELF, depth + 1);
          }
          inner->Release();
        } else if (item.vt == VT_I4) {
          out += Describe(object, item.lVal, depth + 1);
        } else {
          out += "null";
        }
        // Gives back the reference held by the list of children, after the last use of the item in
        // this round.
        VariantClear(&item);
      }
    }
  }
  return out + "]}";
}

int PrintAccessibleTree(const wchar_t* window_class) {
  // Takes the first top-level window of that class; when several are open, the others are not
  // looked at.
  HWND window = FindWindowW(window_class, nullptr);
  if (window == nullptr) {
    std::fprintf(stderr, "wininspect: no window of class %s\n", Utf8(window_class).c_str());
    return 1;
  }
  IAccessible* object = nullptr;
  const HRESULT result = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                                    reinterpret_cast<void**>(&object));
  if (FAILED(result) || object == nullptr) {
    std::fprintf(stderr, "wininspect: AccessibleObjectFromWindow failed (0x%08lx)\n", static_cast<unsigned long>(result));
    return 1;
  }
  std::printf("%s\n", Describe(object, CHILDID_SELF, 0).c_str());
  object->Release();
  return 0;
}

// Names the events worth reporting. Heard drops the ones that give null, so a new kind of event
// needs only a case here.
const char* EventName(DWORD event) {
  switch (event) {
    case EVENT_OBJECT_CREATE: return "create";
    case EVENT_OBJECT_DESTROY: return "destroy";
    case EVENT_OBJECT_SHOW: return "show";
    case EVENT_OBJECT_HIDE: return "hide";
    case EVENT_OBJECT_FOCUS: return "focus";
    case EVENT_SYSTEM_FOREGROUND: return "foreground";
    case EVENT_SYSTEM_DIALOGSTART: return "dialogstart";
    case EVENT_SYSTEM_DIALOGEND: return "dialogend";
    default: return nullptr;
  }
}

// State shared by WatchAccessibleEvents and Heard, since the callback has no parameter for it.
// Both run on the same thread, so no lock is needed.
std::wstring until_class;
bool focus_seen = false;  // on a window of until_class, or on a control in one
bool ended = false;

void CALLBACK Heard(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
  const char* const name = EventName(event);
  if (name == nullptr || window == nullptr) return;
  // The focus usually lands on a control, whose class says little about its dialog, so the
  // comparison uses the top-level window. Moving between two controls of the same dialog therefore
  // does not count as leaving it.
  const std::wstring root = ClassOf(GetAncestor(window, GA_ROOT));
  if (event == EVENT_OBJECT_FOCUS) {
    const bool on_class = root == until_class;
    // Uses `focus_seen` as it was before this event. Were the two lines swapped, the result would
    // be the same only because a focus on the class cannot also be off it; keeping this order
    // makes the rule plain: seen first, left later.
    ended = ended || (focus_seen && !on_class);
    focus_seen = focus_seen || on_class;
  }
  std::printf("{\"event\": \"%s\", \"class\": %s, \"root\": %s, \"text\": %s, \"object\": %ld, \"child\": %ld}\n",
              name, Quote(ClassOf(window)).c_str(), Quote(root).c_str(), Quote(TextOf(window)).c_str(),
              static_cast<long>(object), static_cast<long>(child));
  // Output to a pipe is buffered, so without the flush a waiting test would see the events only
  // when the program ends.
  std::fflush(stdout);
}

int WatchAccessibleEvents(int seconds, const wchar_t* window_class) {
  until_class = window_class;
  // Listens to every process and thread except this program's own. The events are queued for this
  // thread and reach Heard when it handles messages.
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, &Heard, 0, 0,
                                       WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
  if (hook == nullptr) {
    std::fprintf(stderr, "wininspect: SetWinEventHook failed (%lu)\n", GetLastError());
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  const DWORD end = GetTickCount() + static_cast<DWORD>(seconds) * 1000;
  // Comparing the signed difference, not the two times, keeps the limit right when the tick
  // counter wraps. The wait itself ends at the first message or when the remaining time is over,
  // after which both conditions are checked again.
  for (DWORD now = GetTickCount(); !ended && static_cast<LONG>(end - now) > 0; now = GetTickCount()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  UnhookWinEvent(hook);
  return 0;
}

HWND WindowOfClass(const wchar_t* window_class) {
  HWND window = FindWindowW(window_class, nullptr);
  if (window == nullptr) std::fprintf(stderr, "wininspect: no window of class \"%s\"\n", Utf8(window_class).c_str());
  return window;
}

int PrintProcessId(const wchar_t* window_class) {
  HWND window = WindowOfClass(window_class);
  if (window == nullptr) return 1;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  std::printf("%lu\n", static_cast<unsigned long>(process));
  return 0;
}

int PostClose(const wchar_t* window_class) {
  HWND window = WindowOfClass(window_class);
  if (window == nullptr) return 1;
  if (!PostMessageW(window, WM_CLOSE, 0, 0)) {
    std::fprintf(stderr, "wininspect: cannot post WM_CLOSE (%lu)\n", GetLastError());
    return 1;
  }
  return 0;
}

// The module beside this program named `file`, and its procedure `procedure` (a hook).
HOOKPROC HookBeside(const wchar_t* file, const char* procedure, HMODULE& module) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dll(path, length);
  dll = dll.substr(0, dll.find_last_of(L"\\/") + 1) + file;
  module = LoadLibraryW(dll.c_str());
  const auto hook = reinterpret_cast<HOOKPROC>(
      reinterpret_cast<void (*)()>(module != nullptr ? GetProcAddress(module, procedure) : nullptr));
  if (hook == nullptr) std::fprintf(stderr, "wininspect: cannot load the hook procedure %s of %s\n", procedure, Utf8(dll).c_str());
  return hook;
}

int SetColours(const wchar_t* window_class, int count, wchar_t** assignments) {
  std::vector<std::pair<WPARAM, LPARAM>> colours;
  for (int i = 0; i < count; ++i) {
    unsigned index = 0, rgb = 0;
    wchar_t end = 0;
    if (std::swscanf(assignments[i], L"%u=%6x%lc", &index, &rgb, &end) != 2) {
      std::fprintf(stderr, "wininspect: \"%s\" is not INDEX=RRGGBB\n", Utf8(assignments[i]).c_str());
      return 2;
    }
    colours.emplace_back(index, static_cast<LPARAM>(RGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF)));
  }
  colours.emplace_back(kSetSystemColours, 0);
  HWND window = WindowOfClass(window_class);
  if (window == nullptr) return 1;
  HMODULE module = nullptr;
  const HOOKPROC hook = HookBeside(L"colourhook.dll", "SystemColoursHook", module);
  if (hook == nullptr) return 1;
  HHOOK installed = SetWindowsHookExW(WH_CALLWNDPROC, hook, module, GetWindowThreadProcessId(window, nullptr));
  if (installed == nullptr) {
    std::fprintf(stderr, "wininspect: cannot set the colour hook on the thread of the window: error %lu\n", GetLastError());
    return 1;
  }
  const UINT message = RegisterWindowMessageW(kSystemColourMessage);
  bool sent = true;
  for (const auto& [wparam, lparam] : colours) {
    DWORD_PTR ignored = 0;
    sent = sent && SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG, 10000, &ignored) != 0;
  }
  UnhookWindowsHookEx(installed);
  if (!sent) {
    std::fprintf(stderr, "wininspect: the program of the window did not take the colours within 10 seconds\n");
    return 1;
  }
  return 0;
}

NONCLIENTMETRICSW NonClientMetrics() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  return metrics;
}

int PrintMessageFont() {
  std::printf("%ld\n", static_cast<long>(NonClientMetrics().lfMessageFont.lfHeight));
  return 0;
}

int SetMessageFont(const wchar_t* height) {
  NONCLIENTMETRICSW metrics = NonClientMetrics();
  metrics.lfMessageFont.lfHeight = _wtoi(height);
  if (!SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof metrics, &metrics, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE)) {
    std::fprintf(stderr, "wininspect: cannot set the message font: error %lu\n", GetLastError());
    return 1;
  }
  return 0;
}

BOOL CALLBACK CollectOfProcess(HWND window, LPARAM lparam) {
  auto& [process, windows] = *reinterpret_cast<std::pair<DWORD, std::vector<HWND>>*>(lparam);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == process) windows.push_back(window);
  return TRUE;
}

int EndSession(const wchar_t* window_class) {
  HWND window = WindowOfClass(window_class);
  if (window == nullptr) return 1;
  std::pair<DWORD, std::vector<HWND>> found{0, {}};
  GetWindowThreadProcessId(window, &found.first);
  EnumWindows(&CollectOfProcess, reinterpret_cast<LPARAM>(&found));
  std::string answers;
  for (HWND each : found.second) {
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(each, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer);
    answers += std::string(answers.empty() ? "" : ", ") + (answer != 0 ? "true" : "false");
  }
  for (HWND each : found.second) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(each, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &ignored);
  }
  std::printf("{\"answers\": [%s]}\n", answers.c_str());
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"windows" && argc == 2) return ListWindows();
  if (command == L"clipboard" && argc == 2) return PrintClipboard();
  if (command == L"resources" && argc == 3) return PrintResources(argv[2]);
  if (command == L"fonts" && argc == 3) return PrintFonts(argv[2]);
  if (command == L"texts" && argc == 3) return PrintTexts(argv[2]);
  if (command == L"window" && argc == 3) return PrintWindowProgram(argv[2]);
  if (command == L"shortcut" && argc == 3) return PrintShortcut(argv[2]);
  if (command == L"folders" && argc == 2) return PrintFolders();
  if (command == L"run" && argc == 3) return Run(argv[2]);
  if (command == L"listed" && argc == 4) return PrintListed(argv[2], argv[3]);
  if (command == L"pid" && argc == 3) return PrintProcessId(argv[2]);
  if (command == L"close" && argc == 3) return PostClose(argv[2]);
  if (command == L"end-session" && argc == 3) return EndSession(argv[2]);
  if (command == L"set-colours" && argc >= 4) return SetColours(argv[2], argc - 3, argv + 3);
  if (command == L"message-font" && argc == 2) return PrintMessageFont();
  if (command == L"set-message-font" && argc == 3) return SetMessageFont(argv[2]);
  if ((command == L"accessible-tree" && argc == 3) || (command == L"accessible-events" && argc == 4)) {
    const ComSession com;
    return command == L"accessible-tree" ? PrintAccessibleTree(argv[2]) : WatchAccessibleEvents(_wtoi(argv[2]), argv[3]);
  }
  std::fprintf(stderr,
               "usage: wininspect windows | clipboard | resources FILE.exe | fonts CLASS | texts CAPTION | window CAPTION"
               " | shortcut FILE.lnk | folders | run COMMAND-LINE | listed KEY COMMAND-LINE | accessible-tree CLASS"
               " | accessible-events SECONDS CLASS | pid CLASS | close CLASS | end-session CLASS"
               " | set-colours CLASS INDEX=RRGGBB... | message-font | set-message-font HEIGHT\n");
  return 2;
}

// Reads what a Windows program shows, from outside it, the way accessibility tools and test
// drivers do: its top-level windows with their class, text, place, state and icon and those of
// their controls; the clipboard; the resources of an executable file. Prints JSON, one document
// per command, for the tests under Wine.
//
// Usage: wininspect windows | clipboard | resources FILE.exe | fonts CLASS
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "FontFacts.h"

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), bytes, nullptr, nullptr);
  return out;
}

// A JSON string: every control character escaped, so that CR and LF show as they are.
std::string Quote(const std::wstring& text) {
  std::string out = "\"";
  for (const char c : Utf8(text)) {
    const auto byte = static_cast<unsigned char>(c);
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

std::string Handle(HWND window) { return std::to_string(reinterpret_cast<std::uintptr_t>(window)); }

std::string Rect(int x, int y, int w, int h) {
  return "[" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " + std::to_string(h) + "]";
}

// The text a tool reads: WM_GETTEXT, which works across processes.
std::wstring TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) return L"";
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 2000,
                      &copied);
  text.resize(copied);
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

// The size and number of distinct colours of an icon, or null when it cannot be read here.
std::string IconFacts(HICON icon) {
  ICONINFO info{};
  if (icon == nullptr || !GetIconInfo(icon, &info)) return "null";
  BITMAP bitmap{};
  GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  const int width = bitmap.bmWidth;
  const int height = info.hbmColor != nullptr ? bitmap.bmHeight : bitmap.bmHeight / 2;
  std::set<std::uint32_t> colours;
  if (info.hbmColor != nullptr && width > 0 && height > 0) {
    BITMAPINFO request{};
    request.bmiHeader.biSize = sizeof request.bmiHeader;
    request.bmiHeader.biWidth = width;
    request.bmiHeader.biHeight = -height;
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = 32;
    request.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(height), pixels.data(), &request, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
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

HWND FocusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
}

std::string Describe(HWND window) {
  RECT outer{};
  GetWindowRect(window, &outer);
  RECT client{};
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  const HWND focus = FocusOf(window);
  // The window's icon, where this process can read it: on Windows; under Wine an icon belongs
  // to its process, and the X window's _NET_WM_ICON shows it instead.
  DWORD_PTR big_icon = 0;
  SendMessageTimeoutW(window, WM_GETICON, ICON_BIG, 0, SMTO_ABORTIFHUNG, 2000, &big_icon);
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

BOOL CALLBACK CollectVisible(HWND window, LPARAM list) {
  if (IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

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

int PrintClipboard() {
  if (!OpenClipboard(nullptr)) {
    std::fprintf(stderr, "wininspect: cannot open the clipboard\n");
    return 1;
  }
  std::wstring text;
  bool has_text = false;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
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
    out += std::string(first ? "" : ", ") + Quote(name) + ": " + (found ? Quote(static_cast<const wchar_t*>(value)) : "null");
    first = false;
  }
  return out + "}";
}

// FNV-1a of a resource's bytes: tells two copies of an image apart from two different images.
std::uint32_t Checksum(const unsigned char* bytes, DWORD size) {
  std::uint32_t hash = 2166136261U;
  for (DWORD i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619U;
  return hash;
}

BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR list) {
  reinterpret_cast<std::vector<std::wstring>*>(list)->push_back(
      IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<std::uintptr_t>(name)) : std::wstring(name));
  return TRUE;
}

// The facts of the resources of `file`: each icon group and its images, the version information,
// the manifest.
int PrintResources(const wchar_t* file) {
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
    const int count = directory != nullptr ? directory[4] | directory[5] << 8 : 0;
    out += std::string(first ? "" : ", ") + Quote(name) + ": [";
    for (int i = 0; i < count; ++i) {
      const unsigned char* entry = directory + 6 + 14 * i;  // GRPICONDIRENTRY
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
  if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {  // RT_MANIFEST
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
    const std::string text(bytes, SizeofResource(module, found));
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), units);
    out += Quote(wide);
  } else {
    out += "null";
  }
  FreeLibrary(module);
  std::printf("%s}\n", out.c_str());
  return 0;
}


// The fonts of the controls of every visible top-level window of `window_class`, read inside
// the program that owns them by fonthook.dll (beside this program), which a message hook on
// the window's thread loads there.
FontFacts g_answer{};
bool g_answered = false;

LRESULT CALLBACK ReplyProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (data->dwData == kFontFactsTag && data->cbData == sizeof g_answer) {
      std::memcpy(&g_answer, data->lpData, sizeof g_answer);
      g_answered = true;
    }
    return TRUE;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

std::string FontOf(HWND control, HWND reply, UINT query) {
  g_answered = false;
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(control, query, reinterpret_cast<WPARAM>(reply), 0, SMTO_ABORTIFHUNG, 5000, &ignored);
  if (!g_answered) return "null";
  const bool outline = (g_answer.pitch_and_family & (TMPF_VECTOR | TMPF_TRUETYPE)) != 0;
  std::string advances;
  for (const INT advance : g_answer.advances) advances += (advances.empty() ? "" : ", ") + std::to_string(advance);
  return "{\"face\": " + Quote(g_answer.face) + ", \"cell_height\": " + std::to_string(g_answer.cell_height) +
         ", \"character_height\": " + std::to_string(g_answer.character_height) +
         ", \"external_leading\": " + std::to_string(g_answer.external_leading) +
         ", \"advances\": [" + advances + "]" +
         ", \"outline\": " + (outline ? "true" : "false") + ", \"has_font\": " + (g_answer.has_font ? "true" : "false") + "}";
}

int PrintFonts(const wchar_t* window_class) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dll(path, length);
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
  HWND reply = CreateWindowExW(0, L"wininspect reply", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  const UINT query = RegisterWindowMessageW(kFontQueryMessage);

  std::vector<HWND> windows;
  EnumWindows(&CollectVisible, reinterpret_cast<LPARAM>(&windows));
  std::string out = "[";
  bool first_window = true;
  for (HWND window : windows) {
    if (ClassOf(window) != window_class) continue;
    HHOOK installed = SetWindowsHookExW(WH_CALLWNDPROC, hook, hook_module,
                                        GetWindowThreadProcessId(window, nullptr));
    if (installed == nullptr) {
      std::fprintf(stderr, "wininspect: cannot set the font hook on the thread of a window: error %lu\n", GetLastError());
      return 1;
    }
    out += std::string(first_window ? "" : ", ") + "{\"hwnd\": " + Handle(window) + ", \"controls\": [";
    bool first = true;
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
    UnhookWindowsHookEx(installed);
  }
  DestroyWindow(reply);
  std::printf("%s]\n", out.c_str());
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"windows" && argc == 2) return ListWindows();
  if (command == L"clipboard" && argc == 2) return PrintClipboard();
  if (command == L"resources" && argc == 3) return PrintResources(argv[2]);
  if (command == L"fonts" && argc == 3) return PrintFonts(argv[2]);
  std::fprintf(stderr, "usage: wininspect windows | clipboard | resources FILE.exe | fonts CLASS\n");
  return 2;
}

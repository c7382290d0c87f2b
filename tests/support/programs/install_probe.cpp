// Reads, through Windows' own interfaces, what an installation left on the system, and prints
// it as "key=value" lines in UTF-8 for the setup tests (an executable's resources are read by
// the Windows tests' wininspect.exe):
//   install_probe shortcut FILE.lnk   the shortcut's target, arguments, working folder, icon
//   install_probe texts CAPTION       the text of every control in the top-level window with
//                                     that caption, one "text=" line each, line breaks as \n
//   install_probe folders             the 32-bit Program Files folder and the Start menu's
//                                     programs of every user
//   install_probe run COMMAND-LINE    starts a command line as Windows' own list of programs
//                                     does (CreateProcess, the line untouched), waits for it
//                                     and ends with its exit status
//   install_probe window CAPTION      the program file of the process that shows a top-level
//                                     window with that caption
//   install_probe listed KEY COMMAND-LINE
//                                     runs a command line as "run" does and, the moment it has
//                                     ended, reads as the list of programs then does whether
//                                     HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KEY
//                                     is still there: prints status=N and listed=0 or 1
// Exit status 0 (for run: the command's), or 1 with one line on standard error that says what
// could not be read.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring Utf8Wide(const char* text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), L'\0');
  if (size > 1) MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), size);
  return out;
}

void Print(const char* key, const std::wstring& value) { std::printf("%s=%s\n", key, Utf8(value).c_str()); }

int Fail(const char* what, const std::wstring& file, HRESULT code) {
  std::fprintf(stderr, "install_probe: %s %s: error 0x%08lx\n", what, Utf8(file).c_str(), static_cast<unsigned long>(code));
  return 1;
}

// COM for the process's one thread, released on every way out.
class ComSession {
 public:
  ComSession() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComSession() { if (SUCCEEDED(result_)) CoUninitialize(); }
  ComSession(const ComSession&) = delete;
  ComSession& operator=(const ComSession&) = delete;
  HRESULT result() const { return result_; }
 private:
  HRESULT result_;
};

template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { if (pointer_) pointer_->Release(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  Interface** out() { return &pointer_; }
  Interface* operator->() const { return pointer_; }
 private:
  Interface* pointer_ = nullptr;
};

int Shortcut(const std::wstring& file) {
  const ComSession com;
  if (FAILED(com.result())) return Fail("cannot start COM to read", file, com.result());
  ComPtr<IShellLinkW> link;
  HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, reinterpret_cast<void**>(link.out()));
  if (FAILED(result)) return Fail("cannot make a shell link object to read", file, result);
  ComPtr<IPersistFile> persist;
  result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(persist.out()));
  if (FAILED(result)) return Fail("the shell link object cannot load", file, result);
  result = persist->Load(file.c_str(), STGM_READ);
  if (FAILED(result)) return Fail("cannot load the shortcut", file, result);

  wchar_t text[MAX_PATH * 2] = {};
  int index = 0;
  if (FAILED(result = link->GetPath(text, MAX_PATH * 2, nullptr, SLGP_RAWPATH))) return Fail("no target in", file, result);
  Print("target", text);
  text[0] = 0;
  if (FAILED(result = link->GetArguments(text, MAX_PATH * 2))) return Fail("no arguments in", file, result);
  Print("arguments", text);
  text[0] = 0;
  if (FAILED(result = link->GetWorkingDirectory(text, MAX_PATH * 2))) return Fail("no working folder in", file, result);
  Print("workdir", text);
  text[0] = 0;
  if (FAILED(result = link->GetIconLocation(text, MAX_PATH * 2, &index))) return Fail("no icon in", file, result);
  Print("icon", text);
  std::printf("icon_index=%d\n", index);
  return 0;
}

// One line per control: its line breaks are written as \n.
BOOL CALLBACK PrintText(HWND control, LPARAM) {
  wchar_t text[4096];
  if (GetWindowTextW(control, text, 4096) <= 0) return TRUE;
  std::wstring line;
  for (const wchar_t* c = text; *c; ++c) {
    if (*c == L'\n') line += L"\\n";
    else if (*c != L'\r') line += *c;
  }
  Print("text", line);
  return TRUE;
}

int Texts(const std::wstring& caption) {
  HWND window = FindWindowW(nullptr, caption.c_str());
  if (!window) return Fail("no top-level window captioned", caption, HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
  EnumChildWindows(window, PrintText, 0);
  return 0;
}

int Folders() {
  const struct { const char* key; int id; } folders[] = {
      {"program_files_x86", CSIDL_PROGRAM_FILESX86}, {"common_programs", CSIDL_COMMON_PROGRAMS}};
  for (const auto& folder : folders) {
    wchar_t path[MAX_PATH];
    const HRESULT result = SHGetFolderPathW(nullptr, folder.id, nullptr, SHGFP_TYPE_CURRENT, path);
    if (FAILED(result)) return Fail("Windows does not name the folder", Utf8Wide(folder.key), result);
    Print(folder.key, path);
  }
  return 0;
}

int Run(const std::wstring& command_line, bool print_status = false) {
  std::wstring line = command_line;  // CreateProcessW may write to it
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return Fail("cannot start", command_line, HRESULT_FROM_WIN32(GetLastError()));
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  if (print_status) std::printf("status=%lu\n", static_cast<unsigned long>(status));
  return static_cast<int>(status);
}

int Listed(const std::wstring& key, const std::wstring& command_line) {
  Run(command_line, true);
  const std::wstring path = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + key;
  HKEY entry = nullptr;
  const LONG result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &entry);
  if (result == ERROR_SUCCESS) RegCloseKey(entry);
  if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND)
    return Fail("cannot read the uninstall entry", key, HRESULT_FROM_WIN32(result));
  std::printf("listed=%d\n", result == ERROR_SUCCESS ? 1 : 0);
  return 0;
}

int Window(const std::wstring& caption) {
  HWND window = FindWindowW(nullptr, caption.c_str());
  if (!window) return Fail("no top-level window captioned", caption, HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
  if (!process) return Fail("cannot open the process of the window", caption, HRESULT_FROM_WIN32(GetLastError()));
  wchar_t path[MAX_PATH * 2];
  DWORD size = MAX_PATH * 2;
  const BOOL found = QueryFullProcessImageNameW(process, 0, path, &size);
  const DWORD error = GetLastError();
  CloseHandle(process);
  if (!found) return Fail("cannot read the program file of the window", caption, HRESULT_FROM_WIN32(error));
  Print("program", std::wstring(path, size));
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"shortcut") return Shortcut(argv[2]);
  if (argc == 3 && std::wstring(argv[1]) == L"texts") return Texts(argv[2]);
  if (argc == 2 && std::wstring(argv[1]) == L"folders") return Folders();
  if (argc == 3 && std::wstring(argv[1]) == L"run") return Run(argv[2]);
  if (argc == 3 && std::wstring(argv[1]) == L"window") return Window(argv[2]);
  if (argc == 4 && std::wstring(argv[1]) == L"listed") return Listed(argv[2], argv[3]);
  std::fprintf(stderr,
               "usage: install_probe shortcut FILE.lnk | texts CAPTION | folders | run COMMAND-LINE | window CAPTION"
               " | listed KEY COMMAND-LINE\n");
  return 2;
}

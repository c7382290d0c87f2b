// Reads, through Windows' own interfaces, what an installation left on the system, and prints
// it as "key=value" lines in UTF-8 for the setup tests:
//   install_probe shortcut FILE.lnk   the shortcut's target, arguments, working folder, icon
//   install_probe version FILE        the version resource's strings and fixed file version
//   install_probe icon FILE           the images of the file's first icon group: size, colours
//                                     and a checksum of each image's bytes
//   install_probe manifest FILE       the file's application manifest, as it is
//   install_probe texts CAPTION       the text of every control in the top-level window with
//                                     that caption, one "text=" line each, line breaks as \n
//   install_probe folders             the 32-bit Program Files folder and the Start menu's
//                                     programs of every user
//   install_probe run COMMAND-LINE    starts a command line as Windows' own list of programs
//                                     does (CreateProcess, the line untouched), waits for it
//                                     and ends with its exit status
//   install_probe window CAPTION      the program file of the process that shows a top-level
//                                     window with that caption
// Exit status 0 (for run: the command's), or 1 with one line on standard error that says what
// could not be read.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The first call measures, the second converts. The length is passed explicitly, so no terminator
// is counted. Empty text returns early because the conversion treats a length of zero as an error.
std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

// A length of -1 makes the call include the terminator in its count: "abc" measures 4 and the
// string gets 3 characters. Text that cannot be converted measures 0 and gives an empty string.
std::wstring Utf8Wide(const char* text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), L'\0');
  if (size > 1) MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), size);
  return out;
}

void Print(const char* key, const std::wstring& value) { std::printf("%s=%s\n", key, Utf8(value).c_str()); }

// Returns 1, the exit status for a failed reading, so that callers can report and leave in one
// statement. Win32 errors are passed as HRESULTs: error 2 is printed as 0x80070002. E_FAIL stands
// in where there is no system error to pass on.
int Fail(const char* what, const std::wstring& file, HRESULT code) {
  std::fprintf(stderr, "install_probe: %s %s: error 0x%08lx\n", what, Utf8(file).c_str(), static_cast<unsigned long>(code));
  return 1;
}

// COM for the process's one thread, released on every way out.
class ComSession {
 public:
  ComSession() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  // Only a successful start may be balanced by CoUninitialize; S_FALSE, for COM already started on
  // this thread, counts as a success too.
  ~ComSession() { if (SUCCEEDED(result_)) CoUninitialize(); }
  ComSession(const ComSession&) = delete;
  ComSession& operator=(const ComSession&) = delete;
  HRESULT result() const { return result_; }
 private:
  HRESULT result_;
};

// Owns one reference to a COM object and releases it at the end of the scope. out() hands over the
// bare slot for a call to fill and does not release what is in it, so each object is to be filled
// once. The arrow does not check for null: test the call's result first.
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
  // Declared before the interface pointers, so it is destroyed after them: they must be released
  // while COM is still running.
  const ComSession com;
  if (FAILED(com.result())) return Fail("cannot start COM to read", file, com.result());
  ComPtr<IShellLinkW> link;
  HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, reinterpret_cast<void**>(link.out()));
  if (FAILED(result)) return Fail("cannot make a shell link object to read", file, result);
  // The link object is read through two interfaces: IPersistFile loads the file into it, and
  // IShellLinkW then gives the fields.
  ComPtr<IPersistFile> persist;
  result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(persist.out()));
  if (FAILED(result)) return Fail("the shell link object cannot load", file, result);
  result = persist->Load(file.c_str(), STGM_READ);
  if (FAILED(result)) return Fail("cannot load the shortcut", file, result);

  wchar_t text[MAX_PATH * 2] = {};
  int index = 0;
  // SLGP_RAWPATH gives the path as stored, with environment variables not expanded.
  if (FAILED(result = link->GetPath(text, MAX_PATH * 2, nullptr, SLGP_RAWPATH))) return Fail("no target in", file, result);
  Print("target", text);
  // Emptied before each query, so that a call that succeeds without writing cannot show the
  // previous field's text.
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

// Reads the whole version resource into one buffer; the pointers that VerQueryValueW returns lead
// into that buffer, so it has to outlive them. The fixed versions and a translation are required,
// while single strings may be missing.
int Version(const std::wstring& file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) return Fail("no version information in", file, HRESULT_FROM_WIN32(GetLastError()));
  std::vector<unsigned char> data(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return Fail("cannot read the version information of", file, HRESULT_FROM_WIN32(GetLastError()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed)
    return Fail("no fixed file version in", file, E_FAIL);
  // Each 32-bit half holds two numbers of 16 bits: 0x00010002 and 0x00030004 print as 1.2.3.4.
  std::printf("fixed_file_version=%u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
              HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
  std::printf("fixed_product_version=%u.%u.%u.%u\n", HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
              HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS));

  struct Translation { WORD language, codepage; };
  Translation* translations = nullptr;
  if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length) || length < sizeof *translations)
    return Fail("no translation table in the version information of", file, E_FAIL);
  wchar_t block[64];
  // Strings are stored under their language and code page as eight hexadecimal digits: language
  // 0x0409 with code page 0x04b0 gives the block 040904b0. Only the first translation in the table
  // is used.
  std::swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translations->language, translations->codepage);
  std::printf("translation=%04x%04x\n", translations->language, translations->codepage);
  for (const wchar_t* key : {L"ProductName", L"ProductVersion", L"FileVersion", L"FileDescription", L"CompanyName", L"LegalCopyright", L"OriginalFilename"}) {
    wchar_t* value = nullptr;
    // A string that the file does not have simply gets no line.
    if (VerQueryValueW(data.data(), (std::wstring(block) + key).c_str(), reinterpret_cast<void**>(&value), &length) && value)
      Print(Utf8(key).c_str(), value);
  }
  return 0;
}

// The group's entries, in the layout of a group icon resource.
#pragma pack(push, 2)
struct GroupEntry {
  // Packed to two bytes, an entry takes 14 bytes, as it does in the resource. With default
  // alignment it would be padded to 16, and every entry after the first would be read from the
  // wrong place.
  BYTE width, height, colours, reserved;
  WORD planes, bit_count;
  DWORD bytes;
  WORD id;
};
// Six bytes, with the entries directly behind them.
struct GroupHeader {
  WORD reserved, type, count;
};
#pragma pack(pop)

// Returning FALSE ends the enumeration after the first name. A name may be a number carried in the
// pointer itself, which is kept as it is; a real string is copied because it is needed after the
// callback.
BOOL CALLBACK TakeFirst(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR first) {
  *reinterpret_cast<LPWSTR*>(first) = IS_INTRESOURCE(name) ? name : _wcsdup(name);
  return FALSE;
}

// The 32-bit FNV-1a hash: each byte is mixed in by exclusive or before the multiplication, which
// wraps modulo 2^32. It tells images apart for comparison. Without any bytes the result is the
// starting value, 811c9dc5.
std::uint32_t Fnv1a(const unsigned char* bytes, DWORD size) {
  std::uint32_t hash = 2166136261U;
  for (DWORD i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619U;
  return hash;
}

// Finds the first icon group, then follows each of its entries by id to the image resource it
// names. The group only describes the images; their bytes are separate resources. Lines already
// printed stay on standard output if a later image is missing, so the exit status has to be
// checked as well.
int Icon(const std::wstring& file) {
  // Opened as data: none of the file's code runs, and its resources can be read even if it was
  // built for another processor.
  HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) return Fail("cannot open the resources of", file, HRESULT_FROM_WIN32(GetLastError()));
  LPWSTR group_name = nullptr;
  EnumResourceNamesW(module, MAKEINTRESOURCEW(14), TakeFirst, reinterpret_cast<LONG_PTR>(&group_name));
  if (!group_name) { FreeLibrary(module); return Fail("no icon group in", file, E_FAIL); }
  HRSRC found = FindResourceW(module, group_name, MAKEINTRESOURCEW(14));
  const auto* header = found ? static_cast<const GroupHeader*>(LockResource(LoadResource(module, found))) : nullptr;
  if (!header) { FreeLibrary(module); return Fail("cannot load the icon group of", file, E_FAIL); }
  // A numbered group is printed with a hash sign, such as #1, so it differs from a named one.
  if (IS_INTRESOURCE(group_name)) std::printf("group=#%u\n", static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(group_name)));
  else Print("group", group_name);
  std::printf("images=%u\n", header->count);
  const auto* entries = reinterpret_cast<const GroupEntry*>(header + 1);
  for (WORD i = 0; i < header->count; ++i) {
    HRSRC image = FindResourceW(module, MAKEINTRESOURCEW(entries[i].id), MAKEINTRESOURCEW(3));
    const auto* bytes = image ? static_cast<const unsigned char*>(LockResource(LoadResource(module, image))) : nullptr;
    if (!bytes) { FreeLibrary(module); return Fail("an icon image is missing in", file, E_FAIL); }
    // The size comes from the image resource itself, not from the group's entry, and the checksum
    // covers exactly that many bytes.
    const DWORD size = SizeofResource(module, image);
    // A dimension is stored in one byte, which cannot hold 256; the format writes 0 for it.
    std::printf("image=%ux%u colours=%u bits=%u bytes=%lu checksum=%08x\n", entries[i].width ? entries[i].width : 256U,
                entries[i].height ? entries[i].height : 256U, entries[i].colours, entries[i].bit_count, size, Fnv1a(bytes, size));
  }
  FreeLibrary(module);
  return 0;
}

int Manifest(const std::wstring& file) {
  HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) return Fail("cannot open the resources of", file, HRESULT_FROM_WIN32(GetLastError()));
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  const auto* text = found ? static_cast<const char*>(LockResource(LoadResource(module, found))) : nullptr;
  if (!text) { FreeLibrary(module); return Fail("no application manifest in", file, E_FAIL); }
  // The resource has no terminator of its own, so its size decides how much is written.
  std::fwrite(text, 1, SizeofResource(module, found), stdout);
  FreeLibrary(module);
  return 0;
}

// One line per control: its line breaks are written as \n.
BOOL CALLBACK PrintText(HWND control, LPARAM) {
  wchar_t text[4096];
  // TRUE asks for the next control, so one without text is skipped and does not end the listing.
  if (GetWindowTextW(control, text, 4096) <= 0) return TRUE;
  std::wstring line;
  for (const wchar_t* c = text; *c; ++c) {
    // The carriage return is dropped and the line feed written as two characters, so that "a", CR,
    // LF, "b" stays on one output line as a\nb.
    if (*c == L'\n') line += L"\\n";
    else if (*c != L'\r') line += *c;
  }
  Print("text", line);
  return TRUE;
}

int Texts(const std::wstring& caption) {
  // With no class given, a window of any class matches, but the caption must be the whole title
  // and not a part of it.
  HWND window = FindWindowW(nullptr, caption.c_str());
  if (!window) return Fail("no top-level window captioned", caption, HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
  // Visits nested controls too, not only the direct children of the window.
  EnumChildWindows(window, PrintText, 0);
  return 0;
}

int Folders() {
  const struct { const char* key; int id; } folders[] = {
      {"program_files_x86", CSIDL_PROGRAM_FILESX86}, {"common_programs", CSIDL_COMMON_PROGRAMS}};
  for (const auto& folder : folders) {
    wchar_t path[MAX_PATH];
    // SHGFP_TYPE_CURRENT asks for where the folder is now, not for its default place.
    const HRESULT result = SHGetFolderPathW(nullptr, folder.id, nullptr, SHGFP_TYPE_CURRENT, path);
    if (FAILED(result)) return Fail("Windows does not name the folder", Utf8Wide(folder.key), result);
    Print(folder.key, path);
  }
  return 0;
}

// The exit status is the command's own and may also be 1; a command that could not be started
// differs by the line on standard error.
int Run(const std::wstring& command_line) {
  std::wstring line = command_line;  // CreateProcessW may write to it
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // With no program name given, Windows takes it from the line itself. An unquoted path with
  // blanks is therefore tried piece by piece: for C:\Program Files\x.exe, C:\Program.exe comes
  // first.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return Fail("cannot start", command_line, HRESULT_FROM_WIN32(GetLastError()));
  CloseHandle(process.hThread);
  // Waits without a limit, and only for this process, not for others that it may start. Its handle
  // stays open until the exit status has been read.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

int Window(const std::wstring& caption) {
  HWND window = FindWindowW(nullptr, caption.c_str());
  if (!window) return Fail("no top-level window captioned", caption, HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  // This limited right is enough to ask for the program file, and Windows grants it in cases where
  // full query access is refused.
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
  if (!process) return Fail("cannot open the process of the window", caption, HRESULT_FROM_WIN32(GetLastError()));
  wchar_t path[MAX_PATH * 2];
  DWORD size = MAX_PATH * 2;
  const BOOL found = QueryFullProcessImageNameW(process, 0, path, &size);
  // Taken before CloseHandle, which could replace the error.
  const DWORD error = GetLastError();
  CloseHandle(process);
  if (!found) return Fail("cannot read the program file of the window", caption, HRESULT_FROM_WIN32(error));
  // The call has changed size from the buffer's capacity to the length of the path without its
  // terminator.
  Print("program", std::wstring(path, size));
  return 0;
}

}  // namespace

// The argument count must match exactly, so a command line for "run" has to arrive as a single
// quoted argument. An unknown word or a wrong count gives the usage line and status 2, apart from
// the 1 of a failed reading.
int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"shortcut") return Shortcut(argv[2]);
  if (argc == 3 && std::wstring(argv[1]) == L"version") return Version(argv[2]);
  if (argc == 3 && std::wstring(argv[1]) == L"icon") return Icon(argv[2]);
  if (argc == 3 && std::wstring(argv[1]) == L"manifest") return Manifest(argv[2]);
  if (argc == 3 && std::wstring(argv[1]) == L"texts") return Texts(argv[2]);
  if (argc == 2 && std::wstring(argv[1]) == L"folders") return Folders();
  if (argc == 3 && std::wstring(argv[1]) == L"run") return Run(argv[2]);
  if (argc == 3 && std::wstring(argv[1]) == L"window") return Window(argv[2]);
  std::fprintf(stderr, "usage: install_probe shortcut FILE.lnk | version FILE | icon FILE | manifest FILE | texts CAPTION | folders | run COMMAND-LINE | window CAPTION\n");
  return 2;
}

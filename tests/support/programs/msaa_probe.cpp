// Reads a Windows program the way a screen reader does, through the system's accessibility API
// (Active Accessibility): the accessible tree of a top-level window found by its class, and the
// window events (WinEvents) the system reports while it watches. Prints JSON for the tests under
// Wine.
//
// Usage: msaa_probe tree WINDOW-CLASS     the window's accessible objects, one JSON document
//        msaa_probe events SECONDS CLASS  "ready" once hooked, then one JSON line an event, until the
//                                         focus has been on a window of CLASS and has left it (or
//                                         for SECONDS at most)
#include <windows.h>
#include <oleacc.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Measures first, with a null buffer, then converts into a string of exactly that many bytes.
// Because the length is passed explicitly, no terminator is counted. The early return is needed
// because WideCharToMultiByte treats a length of 0 as an error.
std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), bytes, nullptr, nullptr);
  return out;
}

// A JSON string, control characters escaped so that CR and LF show as they are.
std::string Quote(const std::wstring& text) {
  std::string out = "\"";
  for (const char c : Utf8(text)) {
    // The unsigned copy keeps bytes of multi-byte UTF-8 characters out of the control range. The
    // first byte of é, 0xC3, would be -61 as a signed char and so pass the test for less than
    // 0x20.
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

// Takes over the BSTR and frees it, so the caller must not use it afterwards. SysStringLen keeps
// embedded nulls, and a null BSTR gives an empty string.
std::wstring Taken(BSTR text) {
  std::wstring out = text != nullptr ? std::wstring(text, SysStringLen(text)) : std::wstring();
  SysFreeString(text);
  return out;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = L"";
  GetClassNameW(window, name, 256);
  return name;
}

// Reads at most 1023 characters and waits at most two seconds. The buffer starts empty, so a
// window that does not answer yields an empty text instead of stopping the probe.
std::wstring TextOf(HWND window) {
  wchar_t text[1024] = L"";
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, &copied);
  return text;
}

// One accessible object (`child` of `object`) and, for whole objects, its children.
std::string Describe(IAccessible* object, long child, int depth) {
  // Each property call needs this VARIANT to say whom it asks about: CHILDID_SELF for the object
  // itself, another number for a simple element that has no IAccessible of its own.
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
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
  // The results of the property calls are not checked: a name or action left null becomes "", a
  // role that is not a number becomes -1 and such a state 0.
  std::string out = "{\"name\": " + Quote(Taken(name)) + ", \"role\": " +
                    std::to_string(role.vt == VT_I4 ? role.lVal : -1) + ", \"state\": " +
                    std::to_string(state.vt == VT_I4 ? state.lVal : 0) + ", \"location\": " +
                    (placed ? "[" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " +
                                  std::to_string(h) + "]"
                            : std::string("null")) +
                    ", \"default_action\": " + Quote(Taken(action));
  HWND window = nullptr;
  if (child == CHILDID_SELF && SUCCEEDED(WindowFromAccessibleObject(object, &window)) && window != nullptr)
    out += ", \"class\": " + Quote(ClassOf(window)) + ", \"text\": " + Quote(TextOf(window));
  VariantClear(&role);
  VariantClear(&state);
  out += ", \"children\": [";
  long count = 0;
  // The root has depth 0, so objects at depth 8 are still printed but with an empty child list.
  // This bounds the recursion even if a program's tree leads back to itself.
  if (child == CHILDID_SELF && depth < 8 && SUCCEEDED(object->get_accChildCount(&count)) && count > 0) {
    std::vector<VARIANT> children(static_cast<std::size_t>(count));
    long obtained = 0;
    if (SUCCEEDED(AccessibleChildren(object, 0, count, children.data(), &obtained))) {
      // AccessibleChildren can succeed with fewer children than were asked for, so the loop runs
      // to `obtained` and not to `count`.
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
          // A simple element is asked through its parent, with its number in place of
          // CHILDID_SELF, so the call gets no children for it.
          out += Describe(object, item.lVal, depth + 1);
        } else {
          // Every obtained item writes one value, because its comma is already in the output.
          out += "null";
        }
        // Releases the reference the VARIANT holds; `inner` and `client` are references of their
        // own and are released separately above.
        VariantClear(&item);
      }
    }
  }
  return out + "]}";
}

int PrintTree(const wchar_t* window_class) {
  HWND window = FindWindowW(window_class, nullptr);
  if (window == nullptr) {
    std::fprintf(stderr, "msaa_probe: no window of class %s\n", Utf8(window_class).c_str());
    return 1;
  }
  IAccessible* object = nullptr;
  const HRESULT result = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                                    reinterpret_cast<void**>(&object));
  if (FAILED(result) || object == nullptr) {
    std::fprintf(stderr, "msaa_probe: AccessibleObjectFromWindow failed (0x%08lx)\n", static_cast<unsigned long>(result));
    return 1;
  }
  std::printf("%s\n", Describe(object, CHILDID_SELF, 0).c_str());
  object->Release();
  return 0;
}

// Doubles as the filter for Heard: an event without a name here is not printed.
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

// Heard has no parameter for data of the caller, so it shares these three variables with
// WatchEvents, which sets the class before it installs the hook.
std::wstring until_class;
bool focus_seen = false;  // on a window of until_class
bool ended = false;

void CALLBACK Heard(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
  const char* const name = EventName(event);
  if (name == nullptr || window == nullptr) return;
  if (event == EVENT_OBJECT_FOCUS) {
    const bool on_class = ClassOf(window) == until_class;
    // `ended` must be worked out before `focus_seen` takes in this event. Focus on another window,
    // then on the class, then on another gives ended = false, false, true; the first focus
    // elsewhere does not stop the watch.
    ended = ended || (focus_seen && !on_class);
    focus_seen = focus_seen || on_class;
  }
  std::printf("{\"event\": \"%s\", \"class\": %s, \"text\": %s, \"object\": %ld, \"child\": %ld}\n", name,
              Quote(ClassOf(window)).c_str(), Quote(TextOf(window)).c_str(), static_cast<long>(object),
              static_cast<long>(child));
  std::fflush(stdout);
}

int WatchEvents(int seconds, const wchar_t* window_class) {
  until_class = window_class;
  // An out-of-context hook calls Heard on this thread, and only while the thread handles messages,
  // so the loop below is what delivers the events.
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, &Heard, 0, 0,
                                       WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
  if (hook == nullptr) {
    std::fprintf(stderr, "msaa_probe: SetWinEventHook failed (%lu)\n", GetLastError());
    return 1;
  }
  // Printed only once the hook is in place and flushed at once, so a reader that waits for this
  // line can act without losing the events that follow.
  std::printf("ready\n");
  std::fflush(stdout);
  const DWORD end = GetTickCount() + static_cast<DWORD>(seconds) * 1000;
  // The signed difference survives the wrap of the tick counter. With now = 0xFFFFFF00 and one
  // second, end wraps to 0x2E8, yet end - now is still 1000.
  for (DWORD now = GetTickCount(); !ended && static_cast<LONG>(end - now) > 0; now = GetTickCount()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  UnhookWinEvent(hook);
  return 0;
}

}  // namespace

// Both commands run between CoInitialize and CoUninitialize. The status stays 2 unless a command
// matches together with its number of arguments.
int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  CoInitialize(nullptr);
  int status = 2;
  if (command == L"tree" && argc == 3) {
    status = PrintTree(argv[2]);
  } else if (command == L"events" && argc == 4) {
    status = WatchEvents(_wtoi(argv[2]), argv[3]);
  } else {
    std::fprintf(stderr, "usage: msaa_probe tree WINDOW-CLASS | events SECONDS WINDOW-CLASS\n");
  }
  CoUninitialize();
  return status;
}

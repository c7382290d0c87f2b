#include "ProtocolErrors.h"

// The toolkit's record of each shown window (Fl_X: its X window and back buffer) is visible only
// with FL_INTERNALS; FLTK 1.3 is a finished series, and the record has stayed the same in it.
#define FL_INTERNALS
#include <FL/x.H>
#include <X11/Xlib-xcb.h>
#include <X11/extensions/render.h>
#include <unistd.h>
#include <xcb/xcbext.h>  // xcb_poll_for_reply: an answer taken only if it is there

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "StandardError.h"

// Last: it defines min and max as macros. For XESetWireToEvent alone, Xlib's documented interface
// for extensions (the wire form of an event, xEvent, comes with it); nothing of the connection's
// own record is read here: its resource base and its extensions come from XCB.
#include <X11/Xlibint.h>
#undef min
#undef max

// This file leans on the insides of FLTK 1.3 (Fl_X::first, next, xid and other_xid). Another
// version may have changed them, silently: the build stops there until they are checked.
#if FL_MAJOR_VERSION != 1 || FL_MINOR_VERSION != 3
#error "ProtocolErrors.cpp was written for FLTK 1.3: re-check the Fl_X record (first, next, xid, other_xid), then the version here"
#endif

namespace platform::x11 {
namespace {

// The extensions whose requests the module and the libraries under it make: the toolkit's
// (DOUBLE-BUFFER, SHAPE and MIT-SHM through libXext, XINERAMA, XFIXES), Xft's and the cursors'
// RENDER, the backend's XInputExtension (with the Generic Event Extension under it) and XKEYBOARD,
// and those of Xlib and XCB themselves. Each is asked for as the connection opens, without
// waiting: the answers come before any error about a later request, so that naming the request
// an error is about reads them without sending anything or waiting. A request of an extension
// missing here is named by its numbers.
constexpr const char* kExtensionNames[] = {
    "BIG-REQUESTS", "DOUBLE-BUFFER", "Generic Event Extension", "MIT-SHM", "RENDER", "SHAPE",
    "XC-MISC", "XFIXES", "XINERAMA", "XInputExtension", "XKEYBOARD",
};

struct Extension {
  xcb_query_extension_cookie_t asked{};
  bool answered = false;
  bool present = false;
  int major_opcode = 0;
  int first_error = 0;
};

xcb_connection_t* connection = nullptr;
std::array<Extension, std::size(kExtensionNames)> extensions{};

void AskForExtensions(Display* display) {
  connection = XGetXCBConnection(display);
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    const char* const name = kExtensionNames[i];
    extensions[i] = Extension{xcb_query_extension(connection, static_cast<std::uint16_t>(std::strlen(name)), name)};
  }
}

// The answers already read off the connection: nothing is sent, nothing waited for.
void TakeAnswers() {
  for (Extension& extension : extensions) {
    if (extension.answered) continue;
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(connection, extension.asked.sequence, &reply, &error) == 0) continue;
    extension.answered = true;
    if (const auto* const answer = static_cast<const xcb_query_extension_reply_t*>(reply)) {
      extension.present = answer->present != 0;
      extension.major_opcode = answer->major_opcode;
      extension.first_error = answer->first_error;
    }
    std::free(reply);
    std::free(error);
  }
}

// The name of the extension whose major opcode is `major`, or nullptr.
const char* ExtensionNamed(int major) {
  TakeAnswers();
  for (std::size_t i = 0; i < extensions.size(); ++i)
    if (extensions[i].present && extensions[i].major_opcode == major) return kExtensionNames[i];
  return nullptr;
}

char program_name[128];
char display_name[256];

// Windows the program had and no longer has, with their back buffers: the most recent ones,
// enough for the requests that may still be on their way about them.
std::array<XID, 64> gone_resources{};
std::size_t next_gone = 0;

void RememberGone(XID resource) {
  if (resource == None) return;
  gone_resources[next_gone] = resource;
  next_gone = (next_gone + 1) % gone_resources.size();
}

bool IsGone(XID resource) {
  return resource != None && std::find(gone_resources.begin(), gone_resources.end(), resource) != gone_resources.end();
}

// Whether another program has destroyed a window of this one: the toolkit's text drawing then
// may still use the Render picture it had made on that window, which went with it.
bool destroyed_from_outside = false;

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);
WireToEvent core_destroy_notify = nullptr;

// Called as Xlib reads a DestroyNotify off the connection: in the order of the stream, so before
// the errors of requests that reached the server after the window went, which the error handler
// is called for as they are read, before the toolkit has seen the event.
Bool DestroyNotifyRead(Display* display, XEvent* event, xEvent* wire) {
  const Bool result = core_destroy_notify(display, event, wire);
  if (event->type == DestroyNotify) {
    const Window window = event->xdestroywindow.window;
    RememberGone(window);
    for (const Fl_X* shown = Fl_X::first; shown != nullptr; shown = shown->next) {
      if (shown->xid != window) continue;
      // Still shown, so not by this program's doing. Its back buffer went with it.
      destroyed_from_outside = true;
      RememberGone(shown->other_xid);
    }
  }
  return result;
}

// "X_CreateWindow", "DBEAllocateBackBufferName (DOUBLE-BUFFER)", or the numbers when the
// request has no name Xlib knows.
void NameRequest(Display* display, const XErrorEvent& error, char* name, int size) {
  char number[32];
  if (error.request_code < 128) {
    std::snprintf(number, sizeof number, "%d", error.request_code);
    char fallback[48];
    std::snprintf(fallback, sizeof fallback, "request %d", error.request_code);
    XGetErrorDatabaseText(display, "XRequest", number, fallback, name, size);
    return;
  }
  if (const char* const extension = ExtensionNamed(error.request_code)) {
    char key[160];
    std::snprintf(key, sizeof key, "%s.%d", extension, error.minor_code);
    char request[96];
    XGetErrorDatabaseText(display, "XRequest", key, "", request, sizeof request);
    if (request[0] != '\0') {
      std::snprintf(name, static_cast<std::size_t>(size), "%s (%s)", request, extension);
    } else {
      std::snprintf(name, static_cast<std::size_t>(size), "%d of %s", error.minor_code, extension);
    }
    return;
  }
  std::snprintf(name, static_cast<std::size_t>(size), "request %d.%d", error.request_code, error.minor_code);
}

// A Render picture that does not exist: its id is the text drawing's own, not one to be told.
bool IsBadPicture(const XErrorEvent& error) {
  TakeAnswers();
  for (std::size_t i = 0; i < extensions.size(); ++i)
    if (extensions[i].present && std::strcmp(kExtensionNames[i], "RENDER") == 0)
      return error.error_code == extensions[i].first_error + BadPicture;
  return false;
}

// Whether an error is about a window of another client: the identifiers this connection makes
// all carry its resource base, those of other clients never do (the connection's setup, which
// XCB keeps, gives the base and the bits a client may vary). The program writes to other
// clients' windows only when they ask it to (a selection's requestor, a drag's source), and such
// a client may be gone before the answer arrives (a clipboard reader that does not wait): that is
// the other client's affair, not the program's.
bool IsOtherClientsWindow(const XErrorEvent& error) {
  if (error.error_code != BadWindow || error.resourceid == None) return false;
  const xcb_setup_t* const setup = xcb_get_setup(connection);
  return (error.resourceid & ~static_cast<XID>(setup->resource_id_mask)) != setup->resource_id_base;
}

// Xlib calls this as it reads an error; it must send no request. Memory is not needed either.
int ProtocolError(Display* display, XErrorEvent* error) {
  if (IsGone(error->resourceid) || error->request_code == X_SetInputFocus) return 0;
  if (IsOtherClientsWindow(*error)) return 0;
  if (destroyed_from_outside && IsBadPicture(*error)) return 0;
  char request[160];
  NameRequest(display, *error, request, sizeof request);
  char reason[160];
  XGetErrorText(display, error->error_code, reason, sizeof reason);
  char line[768];
  const int length = std::snprintf(line, sizeof line, "%s: the display \"%s\" failed the request %s: %s\n",
                                   program_name, display_name, request, reason);
  if (length > 0) {
    const ssize_t ignored = ::write(UserStandardError(), line, std::min<std::size_t>(static_cast<std::size_t>(length),
                                                                               sizeof line - 1));
    static_cast<void>(ignored);
  }
  ::_exit(1);
}

}  // namespace

void ProtocolErrors::Install(Display* display, const char* program, const char* name) {
  std::snprintf(program_name, sizeof program_name, "%s", program);
  std::snprintf(display_name, sizeof display_name, "%s", name);
  AskForExtensions(display);
  XSetErrorHandler(&ProtocolError);
  core_destroy_notify = XESetWireToEvent(display, DestroyNotify, &DestroyNotifyRead);
}

}  // namespace platform::x11

#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <string>

namespace platform {

// Opens the display `name`, waiting at most `deadline` for the server to answer. nullptr, with
// `why` filled in, when it refuses (nothing listens there, no access) or stays silent: a stale
// forwarded display accepts the connection and never answers, and Xlib would wait forever.
//
// The opening runs on a thread of its own, so that every step the deadline must cover (a name
// lookup, the connect, the server's answer to the setup request) is covered without redoing
// Xlib's reading of DISPLAY. A thread given up on stays blocked until the program ends; the
// connection it may still get is never used.
Display* OpenDisplayWithin(const std::string& name, std::chrono::milliseconds deadline, std::string& why);

}  // namespace platform

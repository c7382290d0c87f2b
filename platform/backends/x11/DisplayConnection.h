#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <string>

namespace platform::x11 {

// Opens the display `name`, waiting at most `deadline` for the server to answer. nullptr, with
// `why` filled in, when it refuses (nothing listens there, no access) or stays silent: a stale
// forwarded display accepts the connection and never answers, and Xlib would wait forever.
//
// The opening runs on a thread of its own, so that every step the deadline must cover (a name
// lookup, the connect, the server's answer to the setup request) is covered without redoing
// Xlib's reading of DISPLAY. A thread given up on stays blocked until the program ends; the
// connection it may still get is never used.
//
// Once connected, the same deadline covers the rest of the start, up to EndStartDeadline: a
// server that answers the setup and then falls silent has the connection shut at the deadline,
// which Xlib then reports as a lost connection, with StartDeadlinePassed true.
Display* OpenDisplayWithin(const std::string& name, std::chrono::milliseconds deadline, std::string& why);

// The start is over (the main window, or a message before it, is up), or the connection is to be
// closed: the deadline no longer applies. The thread that watched it has ended when this returns.
void EndStartDeadline();

// Whether the connection was shut because the server did not answer in time during the start.
bool StartDeadlinePassed();

}  // namespace platform::x11

#pragma once

#include <X11/Xlib.h>
#include <pthread.h>

#include <cstddef>

namespace platform::x11 {

// Looks for fonts while the display is being opened. Fontconfig reads its configuration and its
// font caches, a few milliseconds of work that needs no display, on a thread of its own while the
// display is being opened and the toolkit opens it; then, on a screen of true colour, the same
// thread has Xft read what it needs of the display (the Render extension's formats, its settings
// among the user's resources), which it would otherwise do at the first text drawn. Where no
// thread can be had, the fonts are looked for when they are asked for.
class FontLookup {
 public:
  FontLookup();
  ~FontLookup();
  FontLookup(const FontLookup&) = delete;
  FontLookup& operator=(const FontLookup&) = delete;

  // The display, once open, or none: the thread may go on. Until AwaitFonts returns, only the
  // toolkit's opening may use the display beside the thread, and it uses neither Xft nor
  // fontconfig.
  void DisplayOpened(Display* display);

  // Whether there is a font to draw text with; fontconfig, and Xft on the display, are ready once
  // this returns.
  bool AwaitFonts();

 private:
  static void* Look(void* self);
  void Join();

  pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t handed_over_ = PTHREAD_COND_INITIALIZER;
  bool handed_ = false;
  Display* display_ = nullptr;
  bool found_ = false;
  // The thread runs on a stack of this object's own, given back when it is joined: a stack the
  // thread library made would be kept for another thread, with the pages fontconfig touched.
  void* stack_ = nullptr;
  std::size_t stack_bytes_ = 0;
  pthread_t thread_{};
  bool running_ = false;
};

}  // namespace platform::x11

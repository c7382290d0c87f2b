#include "FontLookup.h"

#include <X11/Xft/Xft.h>
#include <fontconfig/fontconfig.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include "BlockedSignalsThread.h"

namespace platform::x11 {
namespace {

// Fontconfig's reading, its XML parser's included, needs a small part of the usual 8 MiB.
constexpr std::size_t kLookupStack = 512 * 1024;

bool HasFonts() {
  if (FcInit() != FcTrue) return false;
  const FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetSystem);
  return fonts != nullptr && fonts->nfont > 0;
}

}  // namespace

FontLookup::FontLookup() {
  // A page below the stack that may not be touched: running past the stack's end stops the
  // program instead of writing over whatever lies below it.
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t bytes = kLookupStack + page;
  void* const mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapped == MAP_FAILED) return;  // looked for in AwaitFonts() instead
  if (mprotect(mapped, page, PROT_NONE) != 0) {
    munmap(mapped, bytes);
    return;
  }
  stack_ = mapped;
  stack_bytes_ = bytes;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return;
  pthread_attr_setstack(&attributes, static_cast<char*>(mapped) + page, kLookupStack);
  running_ = StartWithSignalsBlocked(thread_, attributes, &FontLookup::Look, this) == 0;
  pthread_attr_destroy(&attributes);
}

FontLookup::~FontLookup() {
  DisplayOpened(nullptr);
  Join();
  if (stack_ != nullptr) munmap(stack_, stack_bytes_);
}

void* FontLookup::Look(void* self) {
  auto& lookup = *static_cast<FontLookup*>(self);
  const bool found = HasFonts();
  pthread_mutex_lock(&lookup.mutex_);
  while (!lookup.handed_) pthread_cond_wait(&lookup.handed_over_, &lookup.mutex_);
  Display* const display = lookup.display_;
  pthread_mutex_unlock(&lookup.mutex_);
  if (found && display != nullptr) {
    const int visual_class = DefaultVisual(display, DefaultScreen(display))->c_class;
    if (visual_class == TrueColor || visual_class == DirectColor) XftDefaultHasRender(display);
  }
  lookup.found_ = found;  // read once the thread is joined
  // What fontconfig took and let go while reading is in this thread's own part of the heap, which
  // the main thread does not reuse: it goes back to the system.
  malloc_trim(0);
  return nullptr;
}

void FontLookup::DisplayOpened(Display* display) {
  pthread_mutex_lock(&mutex_);
  if (!handed_) {
    handed_ = true;
    display_ = display;
    pthread_cond_signal(&handed_over_);
  }
  pthread_mutex_unlock(&mutex_);
}

void FontLookup::Join() {
  if (!running_) return;
  pthread_join(thread_, nullptr);
  running_ = false;
}

bool FontLookup::AwaitFonts() {
  if (!running_) return HasFonts();
  Join();
  return found_;
}

}  // namespace platform::x11

// Long runs and rough handling of the real program under a real X server, driven through XTest.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "FormPlaces.h"
#include "InstalledCopy.h"
#include "XDriver.h"
#include "XServerProcess.h"

namespace {

using namespace std::chrono_literals;
using xdrive::ChildProcess;
using xdrive::InstalledCopy;
using xdrive::XDriver;
using xdrive::XServerProcess;

constexpr int kPixelsPerInch = 120;

// The program's two buttons on the test's screen, where the library puts them.
const platform::ButtonLayout& Button(std::size_t index) {
  static const platform::WindowLayout main_form = places::MainFormOnScreen(kPixelsPerInch);
  return main_form.buttons.at(index);
}

void ClickButton(XDriver& x, Window main, std::size_t index) {
  x.Click(main, places::CentreX(Button(index)), places::CentreY(Button(index)));
}

// Waits until the first button has been drawn: the main window is painted.
bool WaitFirstButtonPainted(XDriver& x, Window main) {
  const platform::ButtonLayout& first = Button(0);
  return x.WaitPainted(main, first.left, first.top, first.width, first.height, 10s);
}

int SoakClicks() {
  const char* count = std::getenv("ARRAYS_SOAK_CLICKS");
  return count != nullptr ? std::atoi(count) : 1000;
}

// Reads and dismisses one message with Enter, as a person would once it shows.
void DismissNext(XDriver& x) {
  const std::optional<Window> message = x.WaitForMap("arrays", 10s);
  ASSERT_TRUE(message) << "no message appeared";
  x.WaitPainted(*message, 0, 0, 60, 40, 5s);
  x.MovePointer(*message, 5, 5);
  x.Key("Return");
  ASSERT_TRUE(x.WaitForUnmap(*message, 10s)) << "a message did not close";
}

// The shared counter of live allocations that soak_app keeps.
class LiveAllocations {
 public:
  LiveAllocations() {
    char path[] = "/tmp/arrays-live-XXXXXX";
    const int file = mkstemp(path);
    path_ = path;
    if (file < 0 || ftruncate(file, sizeof(long)) != 0) throw std::runtime_error("cannot make the counter file");
    void* shared = mmap(nullptr, sizeof(long), PROT_READ, MAP_SHARED, file, 0);
    close(file);
    counter_ = static_cast<const std::atomic<long>*>(shared);
  }
  ~LiveAllocations() {
    munmap(const_cast<std::atomic<long>*>(counter_), sizeof(long));
    unlink(path_.c_str());
  }
  const std::string& Path() const { return path_; }
  // The count once the program has been idle for a moment.
  long Settled() const {
    long last = counter_->load();
    for (int quiet = 0; quiet < 5;) {
      std::this_thread::sleep_for(2ms);
      const long now = counter_->load();
      quiet = now == last ? quiet + 1 : 0;
      last = now;
    }
    return last;
  }

 private:
  std::string path_;
  const std::atomic<long>* counter_ = nullptr;
};

class Endurance : public ::testing::Test {
 protected:
  XServerProcess server_{kPixelsPerInch};
  XDriver x_{server_.Display()};

  std::unique_ptr<ChildProcess> Start(const char* program, std::vector<std::string> environment = {}) {
    auto child = std::make_unique<ChildProcess>(std::vector<std::string>{program}, server_.Display(), environment);
    main_ = x_.WaitForMap("Form1", 20s);
    if (!main_) ADD_FAILURE() << "the main window did not appear; stderr: " << child->StandardError();
    else WaitFirstButtonPainted(x_, *main_);
    return child;
  }

  std::optional<Window> main_;
};

TEST_F(Endurance, RepeatedClicksOfEachButtonLeaveNoAllocationOrMemoryBehind) {
  LiveAllocations live;
  // Named like the program, so that its messages carry the program's title.
  const InstalledCopy soak_app(SOAK_APP, "arrays");
  auto program = Start(soak_app.Path().c_str(), {"ARRAYS_LIVE_ALLOCATIONS=" + live.Path()});
  ASSERT_TRUE(main_);
  const int clicks = SoakClicks();
  std::optional<long> baseline;
  long resident_after_ten = 0;
  for (int click = 1; click <= clicks; ++click) {
    ClickButton(x_, *main_, 0);
    for (int m = 0; m < 3; ++m) ASSERT_NO_FATAL_FAILURE(DismissNext(x_));
    ClickButton(x_, *main_, 1);
    ASSERT_NO_FATAL_FAILURE(DismissNext(x_));
    const long now = live.Settled();
    if (!baseline) baseline = now;  // the first click may fill the toolkit's caches
    ASSERT_EQ(now, *baseline) << "live allocations after click " << click;
    if (click == 10) resident_after_ten = program->ResidentKiB();
  }
  const long resident_after_last = program->ResidentKiB();
#if !defined(ARRAYS_SANITIZED)
  // (With the address sanitizer, freed memory is held in its quarantine: resident size says
  // nothing of ours there, and the live count above still does.)
  EXPECT_LE(resident_after_last - resident_after_ten, 1024) << "KiB grown after the first ten clicks";
#endif
  std::printf("soak: %d clicks of each button, %ld live allocations throughout, resident %ld KiB after 10, "
              "%ld KiB after %d\n", clicks, *baseline, resident_after_ten, resident_after_last, clicks);
  x_.Close(*main_);
  EXPECT_EQ(program->Wait(10s), 0);
}

TEST_F(Endurance, AStormOfClicksAndEntersShowsOnlyTheMessagesItsDismissalsAllow) {
  auto program = Start(ARRAYS_APP);
  ASSERT_TRUE(main_);
  ClickButton(x_, *main_, 0);
  const std::optional<Window> first = x_.WaitForMap("arrays", 10s);
  ASSERT_TRUE(first);
  x_.WaitPainted(*first, 0, 0, 60, 40, 5s);
  // As fast as XTest takes them: clicks on Button2 while a message is open, then Enter presses
  // with the pointer over the message.
  for (int i = 0; i < 200; ++i) ClickButton(x_, *main_, 1);
  x_.MovePointer(*first, 5, 5);
  for (int i = 0; i < 200; ++i) {
    x_.KeyDown("Return");
    x_.KeyUp("Return");
  }
  // The Enter presses dismiss what they reach; whatever Button1 still has to show comes next,
  // one message at a time, and the clicks on Button2 start nothing, then or later.
  // Each message still due is dismissed in turn, as it comes. A message that the storm
  // dismisses at once can be gone before the driver asks for its title: on this server only
  // the program's windows are mapped, and besides its main window they are its messages, so a
  // window mapped without a title that could be read counts as one.
  const auto messages_ever = [this] { return x_.MappedEver("arrays") + x_.MappedEver(""); };
  for (const auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;) {
    x_.Pump(100ms);
    if (const std::optional<Window> open = x_.AnyMapped("arrays")) {
      x_.WaitPainted(*open, 0, 0, 60, 40, 5s);
      x_.MovePointer(*open, 5, 5);
      x_.Key("Return");
      x_.WaitForUnmap(*open, 5s);
    } else if (messages_ever() >= 3) {
      break;
    }
  }
  x_.Pump(500ms);
  EXPECT_EQ(x_.MappedNow("arrays"), 0);
  EXPECT_EQ(messages_ever(), 3) << "Button1 shows three messages; the clicks on Button2 start nothing";
  EXPECT_EQ(x_.MostAtOnce("arrays"), 1) << "no command runs twice at once";
  // Still answering.
  x_.SkipPastMaps();
  ClickButton(x_, *main_, 1);
  ASSERT_NO_FATAL_FAILURE(DismissNext(x_));
  x_.Close(*main_);
  EXPECT_EQ(program->Wait(10s), 0);
}

// Exit status and standard error after the X server went away; 0 when the process is still
// running after a generous wait, which would be a hang.
void ExpectOneLineAndStatus1(ChildProcess& program, const std::string& display, const char* when) {
  const auto killed = std::chrono::steady_clock::now();
  const std::optional<int> status = program.Wait(10s);
  ASSERT_TRUE(status) << "still running " << when;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
  EXPECT_EQ(*status, 1) << when << "; stderr: " << program.StandardError();
  const std::string error = program.StandardError();
  EXPECT_TRUE(error == "arrays: lost the connection to the display \"" + display + "\"\n" ||
              error.rfind("arrays: Cannot start: cannot open the display \"" + display + "\"", 0) == 0)
      << when << ": " << error;
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << when << ": " << error;
  std::printf("X server killed %s: status %d after %.3f s\n", when, *status, seconds);
}

TEST(XServerLost, DuringStartDuringAMessageAndWhileIdleTheProgramEndsWithOneLineAndStatus1) {
  for (const int delay_ms : {0, 2, 5, 10, 20, 40}) {
    XServerProcess server(kPixelsPerInch);
    ChildProcess program({ARRAYS_APP}, server.Display());
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    server.Kill();
    ExpectOneLineAndStatus1(program, server.Display(), ("during start, after " + std::to_string(delay_ms) + " ms").c_str());
  }
  for (const bool message_open : {true, false}) {
    XServerProcess server(kPixelsPerInch);
    XDriver x(server.Display());
    ChildProcess program({ARRAYS_APP}, server.Display());
    const std::optional<Window> main = x.WaitForMap("Form1", 20s);
    ASSERT_TRUE(main);
    WaitFirstButtonPainted(x, *main);
    if (message_open) {
      ClickButton(x, *main, 0);
      ASSERT_TRUE(x.WaitForMap("arrays", 10s));
    }
    x.Abandon();
    server.Kill();
    ExpectOneLineAndStatus1(program, server.Display(), message_open ? "during a message" : "while idle");
  }
}

}  // namespace

// The terminal backend: ncurses, loaded as the module arrays-terminal.so when there is no display
// and standard input and output are a terminal.
//
// What it implements:
// - the main window as a box of character cells (a form's pixels at 96 per inch in cells of 6
//   by 16), its buttons as "[ Caption ]"; Tab, Shift+Tab, Enter, Space, the mouse where the
//   terminal reports it, Ctrl+Q and the "[X]" mark to close;
// - the modal message as a box over the window, laid out by the shared rule in cells, its text
//   scrolling with the arrows and the page keys when the terminal is too small, the frames and
//   blank rows giving way on a very small one; copying its text (OSC 52, where the terminal
//   takes it);
// - the hidden cursor on the focused button, or at the start of an open message's text, for
//   screen readers that read around the cursor;
// - the terminal put back as it was on every way out: a signal, a stop (Ctrl+Z) and continue,
//   a lost terminal.
// What it lacks:
// - icons and colours beyond the terminal's own (no colours at all on a terminal without them);
// - a key's release: terminals report presses only, so a held key is told from separate
//   presses by the pauses between them (kRepeatGap);
// - characters wider than one cell (East Asian wide characters count as one).
// What it relies on:
// - ncursesw 6 (wide characters, use_tioctl), and the terminal type's terminfo entry;
// - the terminal's own size (TIOCGWINSZ) over LINES and COLUMNS.
#include "TerminalBackend.h"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "TerminalDescription.h"
#include "TerminalRestore.h"
#include "platform/seam/MessageLayout.h"

namespace platform::terminal {
namespace {

// The fixed mapping of a form's pixels, at 96 pixels per inch, to character cells.
constexpr int kPixelsPerColumn = 6;
constexpr int kPixelsPerRow = 16;
int ToColumns(int pixels) { return (pixels + kPixelsPerColumn / 2) / kPixelsPerColumn; }
int ToRows(int pixels) { return (pixels + kPixelsPerRow / 2) / kPixelsPerRow; }

// A message's OK: it has the focus and is what Enter presses, which the angle marks say without
// colour.
constexpr char kOk[] = "[< OK >]";
constexpr int kOkCells = sizeof kOk - 1;

constexpr int kCtrlC = 3;
constexpr int kCtrlQ = 17;
constexpr int kCtrlZ = 26;
constexpr int kEscape = 27;
enum Pair : short { kTitlePair = 1, kErrorPair = 2, kFocusPair = 3 };

// Ctrl+Insert as terminals send it (xterm's modifier form, and rxvt's), and the code it gets
// where the terminal type names it not: far above every code ncurses hands out itself.
constexpr const char* kCtrlInsertSequences[] = {"\033[2;5~", "\033[2^"};
constexpr int kCtrlInsertCode = 0x7000;
// What NextKey gives for a close request (see CatchCloseRequests): no key has this code either.
constexpr int kCloseRequest = 0x7001;

// A terminal reports presses only, and a held key as presses at its repeat rate (about 30 a
// second, 40 ms apart or less). A key that dismisses a message therefore counts only when the
// input paused for longer than this before it and after it: a held key's repeats never have
// such a pause around them, while a person's separate presses of one finger are at least about
// 150 ms apart, so each one still counts, a tenth of a second after it.
constexpr std::chrono::milliseconds kRepeatGap{100};

// Filled in when connecting, so that reporting a lost terminal needs no memory.
char lost_terminal_message[512];

// The terminal went away under the program (its input ended, or reading it fails): there is
// nobody left to show anything to. What can be put back is, then one line and status 1.
[[noreturn]] void TerminalLost() {
  RestoreTerminal();
  const ssize_t ignored = ::write(STDERR_FILENO, lost_terminal_message, std::strlen(lost_terminal_message));
  static_cast<void>(ignored);
  ::_exit(1);
}

// Whether the terminal's input has ended: hung up, or failing.
bool InputEnded() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return ::poll(&input, 1, 0) > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Reads that fail at once, one after another, before the terminal counts as lost even where
// it does not report a hang-up.
constexpr int kFailedReadsToGiveUp = 100;

bool IsDismissKey(int key) {
  return key == '\r' || key == '\n' || key == KEY_ENTER || key == ' ' || key == kEscape;
}

// The longest start of `text` that fits in `cells` cells, cut at a character boundary.
std::string_view Fit(std::string_view text, int cells) {
  std::size_t end = 0;
  for (int used = 0; end < text.size(); ++end) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && used++ == cells) break;
  }
  return text.substr(0, end);
}

// Writes text at (row, column), clipped to the screen, never wrapping to the next line.
void Put(int row, int column, std::string_view text, attr_t attributes = A_NORMAL) {
  if (row < 0 || row >= LINES || column >= COLS) return;
  if (column < 0) {
    if (-column >= Cells(text)) return;
    text.remove_prefix(Fit(text, -column).size());
    column = 0;
  }
  const std::string_view shown = Fit(text, COLS - column);
  attron(attributes);
  mvaddnstr(row, column, shown.data(), static_cast<int>(shown.size()));
  attroff(attributes);
}

void PutChar(int row, int column, chtype c) {
  if (row >= 0 && row < LINES && column >= 0 && column < COLS) mvaddch(row, column, c);
}

void DrawFrame(const TerminalBackend::Box& box, std::string_view title, attr_t title_attributes) {
  for (int r = box.row; r < box.row + box.rows; ++r)
    for (int c = box.column; c < box.column + box.columns; ++c) PutChar(r, c, ' ');
  const int bottom = box.row + box.rows - 1;
  const int right = box.column + box.columns - 1;
  for (int c = box.column + 1; c < right; ++c) {
    PutChar(box.row, c, ACS_HLINE);
    PutChar(bottom, c, ACS_HLINE);
  }
  for (int r = box.row + 1; r < bottom; ++r) {
    PutChar(r, box.column, ACS_VLINE);
    PutChar(r, right, ACS_VLINE);
  }
  PutChar(box.row, box.column, ACS_ULCORNER);
  PutChar(box.row, right, ACS_URCORNER);
  PutChar(bottom, box.column, ACS_LLCORNER);
  PutChar(bottom, right, ACS_LRCORNER);
  Put(box.row, box.column + 2, " " + std::string(Fit(title, std::max(0, box.columns - 9))) + " ", title_attributes);
}

// The most rows and columns a terminal has: a full-screen terminal on an 8K screen in a tiny
// font has fewer. ncurses keeps a few copies of the screen, some 90 bytes a cell in all: a size
// beyond these (a terminal reporting 30000 by 30000, a terminal description saying 32767) would
// take gigabytes, and 32768 rows or more fail outright.
constexpr long kMostRows = 1000;
constexpr long kMostColumns = 2000;

// LINES and COLUMNS exported by a shell (or set by hand) stay behind when the terminal changes:
// the terminal's own report counts over them. Where it reports no size they count, unless beyond
// what a terminal can have: those are ignored.
void IgnoreImpossibleSizes() {
  for (const auto& [name, most] : {std::pair{"LINES", kMostRows}, std::pair{"COLUMNS", kMostColumns}}) {
    const char* value = std::getenv(name);
    if (value == nullptr) continue;
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(value, &end, 10);
    if (errno != 0 || end == value || *end != '\0' || number < 1 || number > most) unsetenv(name);
  }
}

long EnvironmentNumber(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::strtol(value, nullptr, 10) : 0;  // checked by IgnoreImpossibleSizes
}

// The terminal's size as the terminal reports it: 0 for a figure it does not give.
std::pair<long, long> ReportedSize() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return {0, 0};
  return {size.ws_row, size.ws_col};
}

// The size the screen is drawn at, and where each figure came from, for the line that refuses it.
struct ScreenSize {
  long rows = 0, columns = 0;
  std::string rows_from, columns_from;
};

// Each figure from the first of these that gives it, as ncurses itself would take it: the
// terminal's report, LINES and COLUMNS, the terminal description's lines# and cols#, 24 by 80.
ScreenSize StartingSize(long described_rows, long described_columns, const std::string& type) {
  const auto [reported_rows, reported_columns] = ReportedSize();
  const auto pick = [&type](long reported, long environment, long described, long& figure, std::string& from) {
    if (reported > 0) {
      figure = reported;
      from = "as the terminal reports it";
    } else if (environment > 0) {
      figure = environment;
      from = "as the environment says";
    } else if (described > 0) {
      figure = described;
      from = "as the terminal type \"" + type + "\" describes it";
    }
  };
  ScreenSize size;
  pick(reported_rows, EnvironmentNumber("LINES"), described_rows, size.rows, size.rows_from);
  pick(reported_columns, EnvironmentNumber("COLUMNS"), described_columns, size.columns, size.columns_from);
  if (size.rows <= 0) size.rows = 24;
  if (size.columns <= 0) size.columns = 80;
  return size;
}

// Standard error to /dev/null while ncurses reads the terminal's description: it prints its own
// complaints there (a damaged description, for one), and the program's one line says what failed.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::fflush(stderr);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    saved_ = null == -1 ? -1 : ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ != -1) ::dup2(null, STDERR_FILENO);
    if (null != -1) ::close(null);
  }
  ~QuietStandardError() {
    if (saved_ == -1) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

// The terminal changed its size. ncurses catches SIGWINCH itself only where nobody else does:
// the program does, so that a new size is bounded as the first one is before ncurses takes it
// (see NextKey). No restart: a read in progress returns, and the screen is drawn again.
volatile std::sig_atomic_t resized = 0;
void Resized(int) { resized = 1; }

void CatchResize() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = &Resized;
  ::sigaction(SIGWINCH, &action, nullptr);
}

// ncurses takes the size from LINES and COLUMNS, which the program has set to what it bounded.
void UseSize(long rows, long columns) {
  setenv("LINES", std::to_string(rows).c_str(), 1);
  setenv("COLUMNS", std::to_string(columns).c_str(), 1);
}

bool IsPress(const MEVENT& event) { return (event.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED)) != 0; }

// What a message's box has room for on the screen as it is now.
// Across: a border and a blank column each side of the text, and two more columns of the screen
// left free each side where the screen has them; below 6 columns the text alone.
// Down: the frame, a blank row, the text, a blank row, OK, the frame. When the text does not fit
// it scrolls, and as the screen gets shorter the blank rows go first, then OK moves onto the
// bottom frame, then the frames go; at least one line of text always shows.
struct MessageRoom {
  int side = 0;  // columns each side of the text
  int mark = 0;  // columns for the error mark left of the text
  bool frames = false;
  bool blanks = false;  // a blank row above the text and one below it
  bool ok_row = false;  // OK in a row of its own, above the bottom frame
  int top_rows = 0, bottom_rows = 0;
};

MessageRoom RoomForMessage(bool error) {
  MessageRoom room;
  room.side = COLS >= 6 ? 2 : 0;
  room.mark = error && COLS >= 16 ? 4 : 0;
  room.frames = room.side > 0;
  room.blanks = room.frames && LINES >= 6;
  room.ok_row = room.frames && LINES >= 4;
  room.top_rows = room.frames && LINES >= 3 ? 1 : 0;
  room.bottom_rows = room.frames && LINES >= 2 ? 1 : 0;
  return room;
}

// The room as the parts of the message's shared layout, in cells: "(X)" and a blank column for
// the mark, OK's caption, the text as wide as the screen leaves (no preferred width: a terminal's
// lines are as long as it is wide), at least 8 columns, and room for the title in the frame.
MessageParts PartsInCells(const MessageRoom& room, const std::string& title) {
  MessageParts parts;
  parts.margin_x = room.side;
  parts.margin_top = room.top_rows + (room.blanks ? 1 : 0);
  parts.gap = room.blanks ? 1 : 0;
  parts.margin_bottom = room.bottom_rows;
  parts.mark_width = room.mark > 0 ? room.mark - 1 : 0;
  parts.mark_height = room.mark > 0 ? 1 : 0;
  parts.mark_gap = room.mark > 0 ? 1 : 0;
  parts.ok_width = kOkCells;
  parts.ok_height = room.ok_row ? 1 : 0;
  parts.least_content_width = std::max(Cells(title) + 6, 8);
  parts.line_height = 1;
  parts.edge_room = 4;
  parts.least_text_width = 8;
  return parts;
}

MessageGeometry LayOutInCells(const TerminalBackend::Message& message, const MessageParts& parts) {
  return LayOutMessage(message.text, parts, {0, 0, COLS, LINES}, &Cells);
}

int TextRows(const TerminalBackend::Message& message) { return static_cast<int>(message.lines.size()); }
bool MoreAbove(const TerminalBackend::Message& message) { return message.scroll > 0; }
bool MoreBelow(const TerminalBackend::Message& message) {
  return message.scroll + message.visible < TextRows(message);
}

// The text as the layout wrapped it, how many of its lines show, and from which one, kept
// within the text.
void TakeLines(TerminalBackend::Message& message, const MessageGeometry& layout) {
  message.lines.assign(layout.lines.begin(), layout.lines.end());
  message.visible = layout.view.height;
  message.scroll = std::clamp(message.scroll, 0, std::max(0, TextRows(message) - message.visible));
}

// Where the text scrolls, what the bottom frame may say of the lines that show, the longest
// form first; nothing where all of it shows.
std::vector<std::string> ScrollNotes(const TerminalBackend::Message& message) {
  if (!MoreAbove(message) && !MoreBelow(message)) return {};
  const std::string first = std::to_string(message.scroll + 1);
  const std::string last = std::to_string(message.scroll + message.visible);
  const std::string count = std::to_string(TextRows(message));
  return {" lines " + first + "-" + last + " of " + count + ", arrows scroll ",
          " lines " + first + "-" + last + " of " + count + " ", " " + first + "-" + last + "/" + count + " ",
          first + "-" + last + "/" + count};
}

int Right(const TerminalBackend::Box& box) { return box.column + box.columns - 1; }
int Bottom(const TerminalBackend::Box& box) { return box.row + box.rows - 1; }

// The box's frame with the title in it; without frames, the box blanked.
void DrawMessageFrame(const TerminalBackend::Message& message, const MessageRoom& room, attr_t title_attributes) {
  const TerminalBackend::Box& box = message.box;
  if (room.frames) {
    DrawFrame(box, message.title, title_attributes);
    if (room.top_rows == 0) {  // no room for the top frame: the text starts at the box's first row
      for (int c = box.column; c <= Right(box); ++c) PutChar(box.row, c, ' ');
      PutChar(box.row, box.column, ACS_VLINE);
      PutChar(box.row, Right(box), ACS_VLINE);
    }
  } else {
    for (int r = box.row; r <= Bottom(box); ++r)
      for (int c = box.column; c <= Right(box); ++c) PutChar(r, c, ' ');
  }
}

// The lines of text that show, the error mark left of them, and the sign that there is more:
// an arrow in the right border (or column) by the first or last line shown. The message keeps
// where its text starts, for the cursor.
void DrawMessageText(TerminalBackend::Message& message, const MessageRoom& room, attr_t mark_attributes) {
  const TerminalBackend::Box& box = message.box;
  const int first_text_row = box.row + room.top_rows + (room.blanks ? 1 : 0);
  const int text_column = box.column + room.side + room.mark;
  message.text_row = std::clamp(first_text_row, 0, std::max(0, LINES - 1));
  message.text_column = std::clamp(text_column, 0, std::max(0, COLS - 1));
  if (message.error && room.mark > 0) Put(first_text_row, box.column + room.side, "(X)", mark_attributes);
  for (int i = 0; i < message.visible; ++i)
    Put(first_text_row + i, text_column,
        Fit(message.lines[static_cast<std::size_t>(message.scroll + i)],
            std::max(0, Right(box) - text_column + (room.frames ? 0 : 1))));
  if (MoreAbove(message)) PutChar(first_text_row, Right(box), ACS_UARROW);
  if (MoreBelow(message)) PutChar(first_text_row + message.visible - 1, Right(box), ACS_DARROW);
}

// OK, in its row or on the bottom frame, and in the bottom frame the longest note that fits.
void DrawMessageBottom(TerminalBackend::Message& message, const MessageRoom& room,
                       const std::vector<std::string>& notes, attr_t ok_attributes) {
  const TerminalBackend::Box& box = message.box;
  const int ok_line = room.ok_row ? Bottom(box) - 1 : Bottom(box);
  message.ok = {ok_line, box.column + (box.columns - kOkCells) / 2, 1, kOkCells};
  if (room.bottom_rows > 0 || room.ok_row) Put(message.ok.row, message.ok.column, kOk, ok_attributes);
  if (room.ok_row && room.bottom_rows > 0) {
    for (const std::string& note : notes) {
      if (Cells(note) > box.columns - 4) continue;
      Put(Bottom(box), box.column + 2, note);
      break;
    }
  }
}

}  // namespace

std::unique_ptr<Backend> ConnectTerminalBackend(const ApplicationIdentity& identity, std::string& why) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    why = "standard input and output are not a terminal";
    return nullptr;
  }
  const char* term = std::getenv("TERM");
  const std::string type = term != nullptr ? term : "";
  restore.has_modes = ::tcgetattr(STDIN_FILENO, &restore.modes) == 0;
  // Standard input left non-blocking (by a program that crashed with it so) would fail every
  // read at once: the program reads it blocking, and puts the flag back as it found it.
  restore.status_flags = ::fcntl(STDIN_FILENO, F_GETFL);
  restore.had_status_flags = restore.status_flags != -1;
  if (restore.had_status_flags && (restore.status_flags & O_NONBLOCK) != 0)
    ::fcntl(STDIN_FILENO, F_SETFL, restore.status_flags & ~O_NONBLOCK);
  struct sigaction stop {};
  may_stop = ::sigaction(SIGTSTP, nullptr, &stop) == 0 && stop.sa_handler != SIG_IGN;
  const auto refuse = [&why](std::string reason) {
    if (restore.had_status_flags) ::fcntl(STDIN_FILENO, F_SETFL, restore.status_flags);
    why = std::move(reason);
    return nullptr;
  };
  IgnoreImpossibleSizes();
  SCREEN* screen = nullptr;
  {
    const QuietStandardError quiet;
    // The description first, alone, for its lines# and cols#: a size is bounded before ncurses
    // makes a screen of it.
    const TerminalDescription description = ReadTerminalDescription();
    if (description.found == -1)
      return refuse("the terminal database cannot be found (for the terminal type \"" + type + "\")");
    if (description.found != 1) return refuse("the terminal type \"" + type + "\" is not known");
    const ScreenSize size = StartingSize(description.row_count, description.column_count, type);
    if (size.rows > kMostRows || size.columns > kMostColumns)
      return refuse("the terminal's size, " + std::to_string(size.rows) + " rows by " + std::to_string(size.columns) +
                    (size.columns == 1 ? " column " : " columns ") +
                    (size.rows > kMostRows ? size.rows_from : size.columns_from) +
                    ", is more than a terminal has (at most " + std::to_string(kMostRows) + " rows by " +
                    std::to_string(kMostColumns) + " columns)");
    UseSize(size.rows, size.columns);
    use_env(TRUE);
    use_tioctl(FALSE);  // the size set above, rather than the terminal's report over it
    CatchResize();
    screen = newterm(nullptr, stdout, stdin);
  }
  if (screen == nullptr) {
    ::signal(SIGWINCH, SIG_DFL);
    return refuse("the terminal type \"" + type + "\" cannot be used");
  }
  const char* move = tigetstr("cup");
  if (move == nullptr || move == reinterpret_cast<const char*>(-1)) {
    // Without cursor addressing nothing can be drawn where it belongs (a "dumb" terminal).
    endwin();
    delscreen(screen);
    ::signal(SIGWINCH, SIG_DFL);
    return refuse("the terminal type \"" + type + "\" cannot move the cursor");
  }
  const char* name = ::ttyname(STDIN_FILENO);
  std::snprintf(lost_terminal_message, sizeof lost_terminal_message, "%s: lost the terminal \"%s\"\n",
                identity.title.c_str(), name != nullptr ? name : "");
  return std::make_unique<TerminalBackend>(identity);
}

TerminalBackend::TerminalBackend(const ApplicationIdentity& identity) : title_(identity.title) {
  // The screen was opened by ConnectTerminalBackend.
  raw();  // Ctrl+C and Ctrl+Q arrive as keys: Ctrl+C copies a message, and on the window ends the program
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(25);
  curs_set(0);
  const bool mouse = mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON1_CLICKED, nullptr) != 0;
  mouseinterval(0);
  for (const char* sequence : kCtrlInsertSequences) {
    const int known = key_defined(sequence);
    if (known > 0) {
      copy_keys_.push_back(known);
    } else if (known == 0 && define_key(sequence, kCtrlInsertCode) == OK) {
      copy_keys_.push_back(kCtrlInsertCode);
    }
  }
  const char* no_colour = std::getenv("NO_COLOR");
  colour_ = has_colors() && (no_colour == nullptr || *no_colour == '\0');
  if (colour_) {
    start_color();
    use_default_colors();
    init_pair(kTitlePair, COLOR_WHITE, COLOR_BLUE);
    init_pair(kErrorPair, COLOR_RED, -1);
    init_pair(kFocusPair, COLOR_BLACK, COLOR_CYAN);
  }
  PrepareRestore(mouse);
  screen_taken = 1;
  CatchEndingSignals();
  CatchCloseRequests();
  CatchStopAndContinue();  // in place of ncurses' own, which leaves the mouse reported
  std::set_terminate([] {
    RestoreTerminal();
    std::abort();
  });
}

TerminalBackend::~TerminalBackend() { RestoreTerminal(); }

void TerminalBackend::OpenWindow(const WindowLayout& layout) {
  // Cells are counted in pixels at 96 pixels per inch (see kPixelsPerColumn).
  layout_ = ScaledLayout(layout, kDesignPixelsPerInch);
  has_window_ = true;
  focus_ = 0;
  Draw();
}

void TerminalBackend::CloseWindow() { has_window_ = false; }

void TerminalBackend::DrawAgainIfContinued() {
  if (continued == 0) return;
  continued = 0;
  clearok(curscr, TRUE);  // the terminal's screen is not what ncurses last drew
  Draw();
}

void TerminalBackend::Stop() {
  if (may_stop) ::raise(SIGTSTP);  // see StopAndContinue
  DrawAgainIfContinued();
}

// A new size, bounded as the first one was; a figure the terminal does not report stays as it
// was. resizeterm queues KEY_RESIZE when the size changed, which the loops draw again at.
void TakeNewSize() {
  resized = 0;
  const auto [reported_rows, reported_columns] = ReportedSize();
  const long rows = std::min(reported_rows > 0 ? reported_rows : LINES, kMostRows);
  const long columns = std::min(reported_columns > 0 ? reported_columns : COLS, kMostColumns);
  UseSize(rows, columns);
  resizeterm(static_cast<int>(rows), static_cast<int>(columns));
}

int TerminalBackend::NextKey(std::optional<std::chrono::milliseconds> wait) {
  DrawAgainIfContinued();
  if (resized != 0) TakeNewSize();
  const Clock::time_point start = Clock::now();
  if (TakeCloseRequest()) return kCloseRequest;
  // A key ncurses holds already (read ahead, or put back) or one the terminal has ready comes
  // at once; else the wait is for the terminal's input or a close request, whichever comes first.
  timeout(0);
  int key = getch();
  if (key == ERR && !InputEnded() && CloseRequestFd() != -1) {
    pollfd sources[2] = {{STDIN_FILENO, POLLIN, 0}, {CloseRequestFd(), POLLIN, 0}};
    const int waited = ::poll(sources, 2, wait ? static_cast<int>(wait->count()) : -1);
    if (waited > 0 && sources[1].revents != 0) {
      TakeCloseRequest();
      return kCloseRequest;
    }
    if (waited <= 0) {
      // The wait ended (no failed read), or a signal cut it short: a stop and continue, a resize
      // (which the next read reports), a close request (the next call sees it).
      if (waited == 0) failed_reads_ = 0;
      DrawAgainIfContinued();
      return ERR;
    }
    const auto left = wait ? std::max(std::chrono::milliseconds(0),
                                      *wait - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start))
                           : std::chrono::milliseconds(-1);
    timeout(static_cast<int>(left.count()));
    key = getch();
  } else if (key == ERR && CloseRequestFd() == -1 && !InputEnded()) {
    timeout(wait ? static_cast<int>(wait->count()) : -1);
    key = getch();
  }
  if (key == ERR && resized != 0) {
    // A resize cut the wait short: no failed read. The next read has its KEY_RESIZE.
    TakeNewSize();
    return ERR;
  }
  if (key == ERR && continued != 0) {
    // A stop and continue cut the wait short: no failed read.
    DrawAgainIfContinued();
    return ERR;
  }
  if (key == ERR) {
    // A terminal that hung up, or whose reading fails, gives ERR at once, again and again.
    const bool early = !wait || Clock::now() - start < *wait;
    failed_reads_ = early ? failed_reads_ + 1 : 0;
    if (InputEnded() || failed_reads_ >= kFailedReadsToGiveUp) TerminalLost();
    return ERR;
  }
  failed_reads_ = 0;
  if (key != KEY_RESIZE) last_input_ = Clock::now();
  return key;
}

void TerminalBackend::RunMessageLoop() {
  quit_ = false;
  while (!quit_) {
    const int key = NextKey(std::nullopt);
    if (key == kCloseRequest) {
      CloseRequested();
    } else if (key != ERR) {
      HandleMainKey(key);
    }
  }
}

void TerminalBackend::Quit() {
  quit_ = true;
  for (Message* message : messages_) message->dismissed = true;
}

void TerminalBackend::CloseRequested() {
  if (has_window_ && layout_.on_close) {
    layout_.on_close();
  } else if (!messages_.empty()) {
    messages_.back()->dismissed = true;
  } else {
    quit_ = true;
  }
}

bool TerminalBackend::IsCopyKey(int key) const {
  return key == kCtrlC || std::find(copy_keys_.begin(), copy_keys_.end(), key) != copy_keys_.end();
}

void TerminalBackend::PressFocused() {
  if (focus_ < layout_.buttons.size() && layout_.buttons[focus_].on_click) layout_.buttons[focus_].on_click();
  Draw();
}

void TerminalBackend::HandleMainKey(int key) {
  const std::size_t count = layout_.buttons.size();
  switch (key) {
    case '\t':
      if (count > 0) focus_ = (focus_ + 1) % count;
      break;
    case KEY_BTAB:
      if (count > 0) focus_ = (focus_ + count - 1) % count;
      break;
    case '\r':
    case '\n':
    case KEY_ENTER:
    case ' ':
      PressFocused();
      return;
    case kCtrlQ:
      if (layout_.on_close) layout_.on_close();
      return;
    case kCtrlZ:
      Stop();
      return;
    case kCtrlC:  // as in a terminal's normal mode: the program ends by SIGINT
      RestoreTerminal();
      EndAsBy(SIGINT);
    case KEY_MOUSE: {
      MEVENT event{};
      if (getmouse(&event) != OK || !IsPress(event)) break;
      if (close_mark_.Contains(event.y, event.x)) {
        if (layout_.on_close) layout_.on_close();
        return;
      }
      for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i].Contains(event.y, event.x)) {
          focus_ = i;
          Draw();
          PressFocused();
          return;
        }
      break;
    }
    default:
      break;
  }
  Draw();
}

void TerminalBackend::Draw() {
  erase();
  DrawMain();
  for (Message* message : messages_) DrawMessage(*message);
  // The cursor (hidden) stays where the focus is: at the start of the open message's text, or
  // on the focused button's caption. A terminal screen reader reads around the cursor.
  if (!messages_.empty()) {
    move(messages_.back()->text_row, messages_.back()->text_column);
  } else if (has_window_) {
    move(focus_row_, focus_column_);
  }
  refresh();
  screen_taken = 1;  // the screen is up again, also after LeaveScreen
}

void TerminalBackend::DrawMain() {
  if (!has_window_) return;
  const Box frame{0, 0, ToRows(layout_.height) + 2, ToColumns(layout_.width) + 2};
  const attr_t title = colour_ ? COLOR_PAIR(kTitlePair) | A_BOLD : A_REVERSE;
  DrawFrame(frame, layout_.caption, title);
  close_mark_ = {0, frame.columns - 5, 1, 3};
  Put(0, close_mark_.column, "[X]", title);

  buttons_.clear();
  for (std::size_t i = 0; i < layout_.buttons.size(); ++i) {
    const ButtonLayout& button = layout_.buttons[i];
    const int caption = Cells(button.caption);
    const Box box{1 + ToRows(button.top), 1 + ToColumns(button.left), 1, std::max(ToColumns(button.width), caption + 4)};
    buttons_.push_back(box);
    const bool focused = i == focus_ && messages_.empty();
    const int padding = box.columns - 2 - caption;
    std::string label = focused ? "[>" : "[ ";
    label.append(static_cast<std::size_t>(padding / 2 - 1), ' ').append(button.caption);
    label.append(static_cast<std::size_t>(padding - padding / 2 - 1), ' ').append(focused ? "<]" : " ]");
    Put(box.row, box.column, label, focused ? (colour_ ? COLOR_PAIR(kFocusPair) : A_REVERSE) : A_NORMAL);
    if (i == focus_) {
      focus_row_ = std::clamp(box.row, 0, std::max(0, LINES - 1));
      focus_column_ = std::clamp(box.column + 1 + padding / 2, 0, std::max(0, COLS - 1));
    }
  }
  if (LINES < frame.rows || COLS < frame.columns)
    Put(LINES - 1, 0,
        "Terminal too small: the window needs " + std::to_string(frame.columns) + " by " + std::to_string(frame.rows),
        A_BOLD);
}

void TerminalBackend::DrawMessage(Message& message) {
  const MessageRoom room = RoomForMessage(message.error);
  MessageParts parts = PartsInCells(room, message.title);
  MessageGeometry layout = LayOutInCells(message, parts);
  TakeLines(message, layout);
  const std::vector<std::string> notes = ScrollNotes(message);
  if (!notes.empty() && room.ok_row) {
    // The box is as wide as the longest note, beside the frame's corners and a blank each side.
    parts.least_content_width = std::max(parts.least_content_width, Cells(notes.front()) + 4 - 2 * room.side);
    layout = LayOutInCells(message, parts);
  }
  message.box = {layout.window.y, layout.window.x, layout.window.height, layout.window.width};
  DrawMessageFrame(message, room, colour_ ? COLOR_PAIR(kTitlePair) | A_BOLD : A_REVERSE);
  DrawMessageText(message, room, colour_ ? COLOR_PAIR(kErrorPair) | A_BOLD : A_BOLD);
  DrawMessageBottom(message, room, notes, colour_ ? COLOR_PAIR(kFocusPair) : A_REVERSE);
}

bool TerminalBackend::HandleMessageKey(Message& message, int key) {
  const int page = std::max(1, message.visible);
  const int scroll = message.scroll;
  switch (key) {
    case KEY_UP: --message.scroll; break;
    case KEY_DOWN: ++message.scroll; break;
    case KEY_PPAGE: message.scroll -= page; break;
    case KEY_NPAGE: message.scroll += page; break;
    case KEY_HOME: message.scroll = 0; break;
    case KEY_END: message.scroll = static_cast<int>(message.lines.size()); break;
    case KEY_RESIZE: return true;
    case kCtrlZ:
      Stop();
      return false;
    case KEY_MOUSE: {
      MEVENT event{};
      if (getmouse(&event) == OK && IsPress(event) && message.ok.Contains(event.y, event.x)) message.dismissed = true;
      return false;
    }
    default:
      if (IsCopyKey(key)) CopyToClipboard(message.text);
      return false;
  }
  message.scroll = std::clamp(message.scroll, 0, std::max(0, static_cast<int>(message.lines.size()) - message.visible));
  return message.scroll != scroll;
}

void TerminalBackend::RunMessage(MessageKind kind, const std::string& text) {
  Message message{title_, {}, text, kind == MessageKind::kError};
  messages_.push_back(&message);
  flushinp();  // keys typed before the message showed are not meant for it
  Draw();
  // A dismissing key waits for kRepeatGap without input after it before it counts: while one
  // waits, `dismissing` is set and `dismissed_at` is when it came. (A flag and a plain time point:
  // GCC 12 for 32-bit ARM wrongly warns that an optional time point may be read uninitialized.)
  bool dismissing = false;
  Clock::time_point dismissed_at{};
  try {
    while (!message.dismissed) {
      const Clock::time_point before = last_input_;
      const auto wait = dismissing ? std::chrono::ceil<std::chrono::milliseconds>(dismissed_at + kRepeatGap - Clock::now())
                                   : std::chrono::milliseconds(0);
      const int key = NextKey(dismissing ? std::optional(std::max(wait, std::chrono::milliseconds(0))) : std::nullopt);
      if (key == kCloseRequest) {
        CloseRequested();
        continue;
      }
      if (key == ERR) {
        if (dismissing && Clock::now() - dismissed_at >= kRepeatGap) message.dismissed = true;
        continue;
      }
      if (key != KEY_RESIZE) dismissing = false;  // input right after it: the key was held
      if (IsDismissKey(key)) {
        if (last_input_ - before >= kRepeatGap) {
          dismissing = true;
          dismissed_at = last_input_;
        }
        continue;
      }
      if (HandleMessageKey(message, key)) Draw();
    }
  } catch (...) {
    messages_.pop_back();
    throw;
  }
  messages_.pop_back();
  Draw();
}

void TerminalBackend::LeaveScreen() noexcept { RestoreTerminal(); }

void TerminalBackend::CopyToClipboard(const std::string& text) {
  static constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string sequence = "\033]52;c;";
  for (std::size_t i = 0; i < text.size(); i += 3) {
    const unsigned a = static_cast<unsigned char>(text[i]);
    const unsigned b = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    const unsigned c = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0;
    const unsigned triple = a << 16 | b << 8 | c;
    sequence += kBase64[triple >> 18 & 63];
    sequence += kBase64[triple >> 12 & 63];
    sequence += i + 1 < text.size() ? kBase64[triple >> 6 & 63] : '=';
    sequence += i + 2 < text.size() ? kBase64[triple & 63] : '=';
  }
  sequence += '\a';
  const ssize_t ignored = ::write(STDOUT_FILENO, sequence.data(), sequence.size());
  static_cast<void>(ignored);
}

}  // namespace platform::terminal

#include "TerminalBackend.h"

#include <curses.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/seam/TextLayout.h"

namespace platform {
namespace {

// The fixed mapping of a form's pixels, at 96 pixels per inch, to character cells.
constexpr int kPixelsPerColumn = 6;
constexpr int kPixelsPerRow = 16;
int ToColumns(int pixels) { return (pixels + kPixelsPerColumn / 2) / kPixelsPerColumn; }
int ToRows(int pixels) { return (pixels + kPixelsPerRow / 2) / kPixelsPerRow; }

constexpr int kCtrlC = 3;
constexpr int kCtrlQ = 17;
constexpr int kEscape = 27;
enum Pair : short { kTitlePair = 1, kErrorPair = 2, kFocusPair = 3 };

volatile std::sig_atomic_t pending_signal = 0;
void NoteSignal(int signal) { pending_signal = signal; }

// Puts the terminal back as the program found it: cursor, echo, mouse reporting, normal screen.
void RestoreTerminal() noexcept {
  if (!isendwin()) {
    mousemask(0, nullptr);
    curs_set(1);
    endwin();
  }
}

[[noreturn]] void EndBySignal(int signal) {
  RestoreTerminal();
  ::_exit(128 + signal);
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

bool IsPress(const MEVENT& event) { return (event.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED)) != 0; }

}  // namespace

std::unique_ptr<Backend> ConnectTerminalBackend(const ApplicationIdentity& identity, std::string& why) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    why = "standard input and output are not a terminal";
    return nullptr;
  }
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    const char* term = std::getenv("TERM");
    why = std::string("the terminal type \"") + (term != nullptr ? term : "") + "\" is not known";
    return nullptr;
  }
  return std::make_unique<TerminalBackend>(identity);
}

TerminalBackend::TerminalBackend(const ApplicationIdentity& identity) : title_(identity.title) {
  // The screen was opened by ConnectTerminalBackend.
  raw();  // Ctrl+C and Ctrl+Q arrive as keys; Ctrl+C still ends the program as SIGINT would
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(25);
  curs_set(0);
  mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON1_CLICKED, nullptr);
  mouseinterval(0);
  const char* no_colour = std::getenv("NO_COLOR");
  colour_ = has_colors() && (no_colour == nullptr || *no_colour == '\0');
  if (colour_) {
    start_color();
    use_default_colors();
    init_pair(kTitlePair, COLOR_WHITE, COLOR_BLUE);
    init_pair(kErrorPair, COLOR_RED, -1);
    init_pair(kFocusPair, COLOR_BLACK, COLOR_CYAN);
  }
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, &NoteSignal);
  std::set_terminate([] {
    RestoreTerminal();
    std::abort();
  });
}

TerminalBackend::~TerminalBackend() { RestoreTerminal(); }

void TerminalBackend::OpenWindow(const WindowLayout& layout) {
  layout_ = layout;
  has_window_ = true;
  focus_ = 0;
  Draw();
}

void TerminalBackend::CloseWindow() { has_window_ = false; }

int TerminalBackend::NextKey() {
  timeout(100);
  const int key = getch();
  if (pending_signal != 0) EndBySignal(pending_signal);
  if (key == kCtrlC) EndBySignal(SIGINT);
  return key;
}

void TerminalBackend::RunMessageLoop() {
  quit_ = false;
  while (!quit_) {
    const int key = NextKey();
    if (key != ERR) HandleMainKey(key);
  }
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
  refresh();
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
  }
  if (LINES < frame.rows || COLS < frame.columns)
    Put(LINES - 1, 0,
        "Terminal too small: the window needs " + std::to_string(frame.columns) + " by " + std::to_string(frame.rows),
        A_BOLD);
}

void TerminalBackend::DrawMessage(Message& message) {
  const int mark = message.error ? 4 : 0;  // room for the error mark left of the text
  const int max_width = std::max(8, COLS - 8 - mark);
  message.lines.clear();
  for (const std::string_view line : WrapText(message.text, max_width, &Cells)) message.lines.emplace_back(line);
  int text_width = 0;
  for (const auto& line : message.lines) text_width = std::max(text_width, Cells(line));
  const int columns = std::max({text_width + mark, Cells(message.title) + 6, 8}) + 4;
  const int text_rows = static_cast<int>(message.lines.size());
  const int visible = std::max(1, std::min(text_rows, LINES - 5));
  const int rows = visible + 5;  // frame, blank, text, blank, OK, frame
  message.scroll = std::clamp(message.scroll, 0, std::max(0, text_rows - visible));
  message.box = {std::max(0, (LINES - rows) / 2), std::max(0, (COLS - columns) / 2), rows, columns};

  const attr_t title = colour_ ? COLOR_PAIR(kTitlePair) | A_BOLD : A_REVERSE;
  DrawFrame(message.box, message.title, title);
  const int text_column = message.box.column + 2 + mark;
  if (message.error) Put(message.box.row + 2, message.box.column + 2, "(X)", colour_ ? COLOR_PAIR(kErrorPair) | A_BOLD : A_BOLD);
  for (int i = 0; i < visible; ++i)
    Put(message.box.row + 2 + i, text_column, message.lines[static_cast<std::size_t>(message.scroll + i)]);
  if (visible < text_rows)
    Put(message.box.row + rows - 1, message.box.column + 2,
        " lines " + std::to_string(message.scroll + 1) + "-" + std::to_string(message.scroll + visible) + " of " +
            std::to_string(text_rows) + ", arrows scroll ");
  message.ok = {message.box.row + rows - 2, message.box.column + (columns - 6) / 2, 1, 6};
  Put(message.ok.row, message.ok.column, "[ OK ]", colour_ ? COLOR_PAIR(kFocusPair) : A_REVERSE);
}

void TerminalBackend::HandleMessageKey(Message& message, int key) {
  const int page = std::max(1, message.box.rows - 5);
  switch (key) {
    case '\r':
    case '\n':
    case KEY_ENTER:
    case ' ':
    case kEscape:
      message.dismissed = true;
      break;
    case KEY_UP: --message.scroll; break;
    case KEY_DOWN: ++message.scroll; break;
    case KEY_PPAGE: message.scroll -= page; break;
    case KEY_NPAGE: message.scroll += page; break;
    case KEY_HOME: message.scroll = 0; break;
    case KEY_END: message.scroll = static_cast<int>(message.lines.size()); break;
    case KEY_MOUSE: {
      MEVENT event{};
      if (getmouse(&event) == OK && IsPress(event) && message.ok.Contains(event.y, event.x)) message.dismissed = true;
      break;
    }
    default:
      break;
  }
}

void TerminalBackend::RunMessage(MessageKind kind, const std::string& text) {
  Message message{title_, {}, text, kind == MessageKind::kError};
  messages_.push_back(&message);
  flushinp();  // keys typed before the message showed are not meant for it
  Draw();
  try {
    while (!message.dismissed) {
      const int key = NextKey();
      if (key == ERR) continue;
      HandleMessageKey(message, key);
      Draw();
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

}  // namespace platform

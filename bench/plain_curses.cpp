// The reference for the program's start in a terminal: a plain ncurses program in C++, as any
// would be written (the user's locale, for the terminal's character set; strings for its
// texts), with the same terminal setup (raw keys, no echo, keypad, no cursor, mouse reporting,
// the same colour pairs) drawing the same boxes as the terminal backend draws for the main
// window: the frame with its title and close mark, and the two buttons, the first with the
// focus. Any key ends it.
#include <curses.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace {

enum Pair : short { kTitlePair = 1, kErrorPair = 2, kFocusPair = 3 };

// The form's 435 by 300 pixels at 120 pixels per inch are 348 by 240 at 96, which the terminal
// backend maps to 58 columns by 15 rows of 6 by 16 pixels, inside a frame: 60 by 17 cells. The
// buttons (32, 16) and (120, 16), 75 by 25, are 11 cells wide at row 2, columns 5 and 17.
constexpr int kRows = 17;
constexpr int kColumns = 60;

void Put(int row, int column, const std::string& text) {
  mvaddnstr(row, column, text.data(), static_cast<int>(text.size()));
}

void DrawFrame(const std::string& caption, attr_t title) {
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) mvaddch(r, c, ' ');
  for (int c = 1; c < kColumns - 1; ++c) {
    mvaddch(0, c, ACS_HLINE);
    mvaddch(kRows - 1, c, ACS_HLINE);
  }
  for (int r = 1; r < kRows - 1; ++r) {
    mvaddch(r, 0, ACS_VLINE);
    mvaddch(r, kColumns - 1, ACS_VLINE);
  }
  mvaddch(0, 0, ACS_ULCORNER);
  mvaddch(0, kColumns - 1, ACS_URCORNER);
  mvaddch(kRows - 1, 0, ACS_LLCORNER);
  mvaddch(kRows - 1, kColumns - 1, ACS_LRCORNER);
  attron(title);
  Put(0, 2, " " + caption + " ");
  Put(0, kColumns - 5, "[X]");
  attroff(title);
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");
  if (newterm(nullptr, stdout, stdin) == nullptr) return 1;
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(25);
  curs_set(0);
  mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON1_CLICKED, nullptr);
  mouseinterval(0);
  const char* no_colour = std::getenv("NO_COLOR");
  const bool colour = has_colors() && (no_colour == nullptr || *no_colour == '\0');
  if (colour) {
    start_color();
    use_default_colors();
    init_pair(kTitlePair, COLOR_WHITE, COLOR_BLUE);
    init_pair(kErrorPair, COLOR_RED, -1);
    init_pair(kFocusPair, COLOR_BLACK, COLOR_CYAN);
  }
  erase();
  DrawFrame("Form1", colour ? COLOR_PAIR(kTitlePair) | A_BOLD : A_REVERSE);
  const std::string captions[] = {"Button1", "Button2"};
  attron(colour ? COLOR_PAIR(kFocusPair) : A_REVERSE);
  Put(2, 5, "[>" + captions[0] + "<]");
  attroff(colour ? COLOR_PAIR(kFocusPair) : A_REVERSE);
  Put(2, 17, "[ " + captions[1] + " ]");
  refresh();
  getch();
  mousemask(0, nullptr);
  curs_set(1);
  endwin();
  return 0;
}

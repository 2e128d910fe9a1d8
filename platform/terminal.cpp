// The real terminal: the text screen drawn with ncurses, keys read back as BIOS pairs.
//
// States: kOff (not taken yet), kRunning, kAway (handed to a child, or given back at the end),
// kUnusable (ncurses could not start). begin() moves kOff or kAway to kRunning. The cells last
// asked for are kept, so a resize, a child's return or a small terminal grown back repaints from
// them; `painted` is what stdscr holds, so a draw sends only the cells that changed.
#define NCURSES_WIDECHAR 1

#include "platform/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <termcap.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "platform/program.h"
#include "platform/screen.h"

namespace platform::terminal {
namespace {

constexpr int kEscDelayMs = 25;  // Esc alone is quick; Esc + letter sent at once is Alt+letter

enum class State { kOff, kRunning, kAway, kUnusable };

// BIOS colour order (blue = 1, red = 4) to curses colour numbers.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// How the 16 foreground colours are shown: all 16 colours, 8 colours with bold for 8-15, or
// (a terminal without colours) bold and reverse video.
enum class Palette { kMono, kEight, kSixteen };

constexpr std::array<std::string_view, 2> kNotice = {
    "This screen is too small: it needs 80 columns and 25 lines.", "Please enlarge the window."};

// Keys that ncurses reports as key codes, as BIOS pairs.
struct CodeKey {
  int code;
  Key key;
};

constexpr Key extended(uint8_t scan_code) { return Key{0, scan_code}; }

const CodeKey kCodeKeys[] = {
    {KEY_F(1), extended(scan::kF1)},      {KEY_F(2), extended(scan::kF1 + 1)},
    {KEY_F(3), extended(scan::kF1 + 2)},  {KEY_F(4), extended(scan::kF1 + 3)},
    {KEY_F(5), extended(scan::kF1 + 4)},  {KEY_F(6), extended(scan::kF1 + 5)},
    {KEY_F(7), extended(scan::kF1 + 6)},  {KEY_F(8), extended(scan::kF1 + 7)},
    {KEY_F(9), extended(scan::kF1 + 8)},  {KEY_F(10), extended(scan::kF10)},
    {KEY_HOME, extended(scan::kHome)},    {KEY_FIND, extended(scan::kHome)},
    {KEY_A1, extended(scan::kHome)},      {KEY_UP, extended(scan::kUp)},
    {KEY_PPAGE, extended(scan::kPgUp)},   {KEY_A3, extended(scan::kPgUp)},
    {KEY_LEFT, extended(scan::kLeft)},    {KEY_RIGHT, extended(scan::kRight)},
    {KEY_END, extended(scan::kEnd)},      {KEY_SELECT, extended(scan::kEnd)},
    {KEY_C1, extended(scan::kEnd)},       {KEY_DOWN, extended(scan::kDown)},
    {KEY_NPAGE, extended(scan::kPgDn)},   {KEY_C3, extended(scan::kPgDn)},
    {KEY_IC, extended(scan::kIns)},       {KEY_DC, extended(scan::kDel)},
    {KEY_BTAB, extended(scan::kTab)},     {KEY_BACKSPACE, Key{0x08, scan::kBackspace}},
    {KEY_ENTER, Key{0x0D, scan::kEnter}},
};

// Ctrl+cursor keys have no fixed ncurses code: they are found through their terminfo extended
// names, or, where the terminal description lacks them, through the sequence xterm sends. Home
// and End have codes, but a terminal may send other sequences for them than its description
// says (xterm-256color inside tmux or screen sends ESC [1~ and ESC [4~): those are added too.
struct NamedKey {
  const char* capability;  // nullptr: the sequence alone
  const char* xterm_sequence;
  uint8_t scan;
};

constexpr NamedKey kNamedKeys[] = {
    {"kLFT5", "\x1b[1;5D", scan::kCtrlLeft},
    {"kRIT5", "\x1b[1;5C", scan::kCtrlRight},
    {"kEND5", "\x1b[1;5F", scan::kCtrlEnd},
    {"kHOM5", "\x1b[1;5H", scan::kCtrlHome},
    {nullptr, "\x1b[1~", scan::kHome},
    {nullptr, "\x1b[4~", scan::kEnd},
    {nullptr, "\x1b[7~", scan::kHome},
    {nullptr, "\x1b[8~", scan::kEnd},
    {nullptr, "\x1b[H", scan::kHome},
    {nullptr, "\x1b[F", scan::kEnd},
    {nullptr, "\x1bOH", scan::kHome},
    {nullptr, "\x1bOF", scan::kEnd},
};

struct Terminal {
  State state = State::kOff;
  SCREEN* screen = nullptr;
  Palette palette = Palette::kMono;
  std::array<wchar_t, 256> glyphs{};
  std::vector<CodeKey> named_codes;  // codes of kNamedKeys in this terminal

  std::array<uint8_t, kScreenBytes> cells{};    // last cells asked for
  std::array<uint8_t, kScreenBytes> painted{};  // what stdscr holds (valid when painted_valid)
  bool painted_valid = false;
  int cursor_col = 0;
  int cursor_row = 0;
  bool cursor_shown = false;

  ImageRenderer image;     // shown in place of the cells while set
  std::string image_sent;  // the image bytes on the terminal (valid when painted_valid)
};

Terminal& term() {
  static Terminal t;
  return t;
}

bool validString(const char* s) { return s != nullptr && s != reinterpret_cast<const char*>(-1); }

bool utf8Locale() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

// Wide-character output needs a UTF-8 character type; other locale categories (numbers, dates)
// are left alone.
void chooseLocale() {
  std::setlocale(LC_CTYPE, "");
  if (!utf8Locale()) std::setlocale(LC_CTYPE, "C.UTF-8");
}

void buildGlyphs(Terminal& t) {
  for (int b = 0; b < 256; ++b) {
    wchar_t g = static_cast<wchar_t>(cp437ToUnicode(static_cast<uint8_t>(b)));
    // A glyph the locale would show wider or narrower than one column would shift the row.
    t.glyphs[b] = wcwidth(g) == 1 ? g : L'?';
  }
}

// Pair numbers put white on black at pair 0, the terminal's default pair (set by
// assume_default_colors), so 8 colours fit the 64 pairs of an 8-colour terminal.
short pairNumber(int fg, int bg, int fg_count) {
  int n = bg * fg_count + fg;
  if (n == 7) return 0;
  if (n == 0) return 7;
  return static_cast<short>(n);
}

void setUpColours(Terminal& t) {
  t.palette = Palette::kMono;
  if (!has_colors() || start_color() == ERR) return;
  int fg_count = 0;
  if (COLORS >= 16 && COLOR_PAIRS >= 128) {
    t.palette = Palette::kSixteen;
    fg_count = 16;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    t.palette = Palette::kEight;
    fg_count = 8;
  } else {
    return;
  }
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < fg_count; ++fg) {
      short pair = pairNumber(fg, bg, fg_count);
      if (pair == 0) continue;
      short fore = static_cast<short>(kCursesColour[fg & 7] + (fg & 8));
      init_pair(pair, fore, kCursesColour[bg]);
    }
  }
}

struct Rendition {
  attr_t attrs;
  short pair;
};

// Attribute byte (low nibble foreground, bits 4-6 background; the blink bit 7 is not shown) as
// curses attributes and colour pair.
Rendition rendition(Palette palette, uint8_t attr) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  attr_t bright = (fg & 8) ? A_BOLD : A_NORMAL;
  switch (palette) {
    case Palette::kSixteen:
      return {A_NORMAL, pairNumber(fg, bg, 16)};
    case Palette::kEight:
      return {bright, pairNumber(fg & 7, bg, 8)};
    case Palette::kMono:
      break;
  }
  return {bright | (bg != 0 ? A_REVERSE : A_NORMAL), 0};
}

void putCell(const Terminal& t, int x, int y, uint8_t ch, uint8_t attr) {
  Rendition r = rendition(t.palette, attr);
  wchar_t text[2] = {t.glyphs[ch], L'\0'};
  cchar_t cell;
  setcchar(&cell, text, r.attrs, r.pair, nullptr);
  // The bottom right cell of an 80 x 25 terminal reports ERR (the cursor cannot move on) but is
  // written.
  mvwadd_wch(stdscr, y, x, &cell);
}

bool tooSmall() { return COLS < kColumns || LINES < kRows; }

void showNotice() {
  werase(stdscr);
  wattrset(stdscr, A_NORMAL);
  int top = (LINES - static_cast<int>(kNotice.size())) / 2;
  for (size_t i = 0; i < kNotice.size(); ++i) {
    int width = std::min(static_cast<int>(kNotice[i].size()), COLS);
    int left = (COLS - width) / 2;
    mvwaddnstr(stdscr, top + static_cast<int>(i), left, kNotice[i].data(), width);
  }
  curs_set(0);
}

// Sends the image from the top left corner; ncurses keeps believing the screen holds what it
// drew, so the text screen is painted whole again once the image goes.
void paintImage(Terminal& t, bool ring) {
  std::string bytes = t.image(COLS, LINES);
  if (ring) beep();
  if (t.painted_valid && bytes == t.image_sent) {
    wrefresh(stdscr);
    return;
  }
  curs_set(0);
  wrefresh(stdscr);
  // The first image clears what the text screen left around it.
  std::fputs(t.painted_valid ? "\x1b[H" : "\x1b[H\x1b[2J", stdout);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
  t.image_sent = std::move(bytes);
  t.painted_valid = true;
}

// Brings stdscr up to the kept cells and cursor, or shows the notice, and sends it out.
void paint(Terminal& t, bool ring) {
  if (t.image && !tooSmall()) {
    paintImage(t, ring);
    return;
  }
  if (tooSmall()) {
    showNotice();
    t.painted_valid = false;
  } else {
    if (!t.painted_valid) werase(stdscr);
    for (int i = 0; i < kColumns * kRows; ++i) {
      uint8_t ch = t.cells[i * 2];
      uint8_t attr = t.cells[i * 2 + 1];
      if (t.painted_valid && t.painted[i * 2] == ch && t.painted[i * 2 + 1] == attr) continue;
      putCell(t, i % kColumns, i / kColumns, ch, attr);
    }
    t.painted = t.cells;
    t.painted_valid = true;
    bool on_screen =
        t.cursor_col >= 0 && t.cursor_col < kColumns && t.cursor_row >= 0 && t.cursor_row < kRows;
    if (t.cursor_shown && on_screen) {
      curs_set(1);
      wmove(stdscr, t.cursor_row, t.cursor_col);
    } else {
      curs_set(0);
    }
  }
  if (ring) beep();
  wrefresh(stdscr);
}

void findNamedKeys(Terminal& t) {
  t.named_codes.clear();
  int own_code = KEY_MAX + 0x1000;  // well above the codes ncurses gives extended names
  for (const NamedKey& named : kNamedKeys) {
    const char* sequence = named.capability ? tigetstr(named.capability) : nullptr;
    if (!validString(sequence)) sequence = named.xterm_sequence;
    int code = key_defined(sequence);
    if (code == 0) {
      while (keybound(own_code, 0) != nullptr) ++own_code;
      if (define_key(sequence, own_code) == OK) code = own_code++;
    }
    if (code > 0) t.named_codes.push_back({code, extended(named.scan)});
  }
}

void onResize(Terminal& t) {
  t.painted_valid = false;
  clearok(curscr, TRUE);
  paint(t, false);
}

std::optional<Key> fromCode(const Terminal& t, int code) {
  for (const CodeKey& k : kCodeKeys) {
    if (k.code == code) return k.key;
  }
  for (const CodeKey& k : t.named_codes) {
    if (k.code == code) return k.key;
  }
  return std::nullopt;
}

bool asciiLetter(wint_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A character typed: ASCII with its key's scan code; other characters as their code page 437
// byte (scan code 0, as the PC gives a character typed as Alt+number), when the code page has one.
std::optional<Key> fromChar(wint_t c) {
  if (c == 0x7F) return Key{0x08, scan::kBackspace};
  if (c < 0x80) {
    uint8_t code = asciiScan(static_cast<uint8_t>(c));
    if (code == 0) return std::nullopt;
    return Key{static_cast<uint8_t>(c), code};
  }
  int byte = unicodeToCp437(static_cast<char32_t>(c));
  if (byte < 0x80) return std::nullopt;
  return Key{static_cast<uint8_t>(byte), 0};
}

// One input unit that is already waiting (or arrives within wait_ms).
struct Input {
  int status;  // OK, KEY_CODE_YES or ERR
  wint_t value;
};

Input nextInput(int wait_ms) {
  wtimeout(stdscr, wait_ms);
  Input in{ERR, 0};
  in.status = wget_wch(stdscr, &in.value);
  return in;
}

void pushBack(const Input& in) {
  if (in.status == OK) unget_wch(static_cast<wchar_t>(in.value));
  if (in.status == KEY_CODE_YES) ungetch(static_cast<int>(in.value));
}

// After an Esc character: Esc followed at once by a letter is Alt+letter. An escape sequence
// this terminal's description does not know (a function key the PC lacks) is dropped whole
// rather than read as Esc and stray characters.
std::optional<Key> afterEscape() {
  constexpr Key kEsc{0x1B, scan::kEscape};
  Input next = nextInput(0);
  if (next.status != OK) {
    pushBack(next);
    return kEsc;
  }
  if (next.value != '[' && next.value != 'O') {
    if (asciiLetter(next.value)) return Key{0, altScan(static_cast<char>(next.value))};
    pushBack(next);
    return kEsc;
  }
  Input body = nextInput(0);
  if (body.status == ERR) {
    if (next.value == 'O') return Key{0, altScan('O')};
    pushBack(next);
    return kEsc;
  }
  if (next.value == '[') {
    // Parameter and intermediate bytes (20h-3Fh) up to the final byte (40h-7Eh).
    for (int n = 0; body.status == OK && body.value >= 0x20 && body.value < 0x40 && n < 32; ++n) {
      body = nextInput(kEscDelayMs);
    }
  }
  if (body.status == KEY_CODE_YES) pushBack(body);  // a whole key of its own, not a final byte
  return std::nullopt;
}

// The terminal has gone away (hung up, input closed).
bool inputGone() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

bool available() {
  static const bool usable = [] {
    const char* name = std::getenv("TERM");
    // Cursor addressing ("cm") is the least a terminal must offer to show the screen.
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && name != nullptr && *name != '\0' &&
           tgetent(nullptr, name) == 1 && validString(tgetstr("cm", nullptr));
  }();
  return usable && term().state != State::kUnusable;
}

void begin() {
  Terminal& t = term();
  if (t.state == State::kRunning || t.state == State::kUnusable) return;
  if (t.state == State::kAway) {
    resume();
    return;
  }
  if (!available()) {
    t.state = State::kUnusable;
    return;
  }
  chooseLocale();
  t.screen = newterm(nullptr, stdout, stdin);
  if (t.screen == nullptr) {
    t.state = State::kUnusable;
    return;
  }
  set_term(t.screen);
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  set_escdelay(kEscDelayMs);
  setUpColours(t);
  buildGlyphs(t);
  findNamedKeys(t);
  // Nothing is sent yet: the first draw clears the terminal and paints the screen at once, so a
  // child taking the terminal does not flash a blank screen over the one its parent left.
  t.state = State::kRunning;
  t.painted_valid = false;
}

bool active() { return term().state == State::kRunning; }

void draw(const unsigned char* cells, int cursor_x, int cursor_y, bool show_cursor, bool bell) {
  begin();
  Terminal& t = term();
  if (t.state != State::kRunning) return;
  std::memcpy(t.cells.data(), cells, kScreenBytes);
  t.cursor_col = cursor_x;
  t.cursor_row = cursor_y;
  t.cursor_shown = show_cursor;
  paint(t, bell);
}

std::optional<Key> read(int timeout_ms) {
  begin();
  Terminal& t = term();
  if (t.state != State::kRunning) {
    if (timeout_ms >= 0) return std::nullopt;
    // A wait for a key that no terminal can give would never end.
    const char* name = std::getenv("TERM");
    std::fprintf(stderr, "%s: cannot use this terminal (TERM=%s)\n", programName().c_str(),
                 name ? name : "");
    exitProgram(1);
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  for (;;) {
    int wait_ms = -1;
    if (timeout_ms >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      wait_ms = static_cast<int>(std::max<long long>(left.count(), 0));
    }
    Input in = nextInput(wait_ms);
    std::optional<Key> key;
    if (in.status == KEY_CODE_YES) {
      if (in.value == KEY_RESIZE) {
        onResize(t);
      } else {
        key = fromCode(t, static_cast<int>(in.value));
      }
    } else if (in.status == OK) {
      key = in.value == 0x1B ? afterEscape() : fromChar(in.value);
    } else if (timeout_ms < 0) {
      // A blocking read has no key to give: the program ends as when its terminal hangs up.
      if (inputGone()) exitProgram(128 + SIGHUP);
      // Interrupted by a signal: wait on, without spinning should it repeat.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A key typed while the enlarge notice stands would act on a screen nobody can see (a "Y"
    // to an unseen question): it is dropped.
    if (key && !tooSmall()) return key;
    if (timeout_ms >= 0 && Clock::now() >= deadline) return std::nullopt;
  }
}

std::string ask(std::string_view request, char final_byte, int timeout_ms) {
  begin();
  if (term().state != State::kRunning) return "";
  std::fwrite(request.data(), 1, request.size(), stdout);
  std::fflush(stdout);
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string answer;
  std::vector<Input> typed;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    Input in = nextInput(static_cast<int>(left.count()));
    if (in.status == ERR) continue;
    bool part = in.status == OK && in.value < 0x80 && (!answer.empty() || in.value == 0x1B);
    if (!part) {
      typed.push_back(in);
      continue;
    }
    answer += static_cast<char>(in.value);
    if (answer.size() > 2 && in.value == static_cast<wint_t>(final_byte)) break;
  }
  // Pushed back in reverse: the last pushed is read first.
  for (auto it = typed.rbegin(); it != typed.rend(); ++it) pushBack(*it);
  if (answer.size() < 3 || answer.back() != final_byte) return "";
  return answer;
}

void setImage(ImageRenderer render) {
  Terminal& t = term();
  t.image = std::move(render);
  t.painted_valid = false;
}

void clearImage() {
  Terminal& t = term();
  if (!t.image) return;
  t.image = nullptr;
  t.image_sent.clear();
  t.painted_valid = false;
  if (t.state == State::kRunning) clearok(curscr, TRUE);
}

void suspend() {
  Terminal& t = term();
  if (t.state != State::kRunning) return;
  // The terminal modes go back to the user's, but the screen stays as drawn (no switch back from
  // the alternate screen): the child starts on the screen its parent left, as on the PC.
  def_prog_mode();
  curs_set(1);
  reset_shell_mode();
  t.state = State::kAway;
}

void resume() {
  Terminal& t = term();
  if (t.state != State::kAway) return;
  reset_prog_mode();
  clearok(curscr, TRUE);
  t.painted_valid = false;
  t.state = State::kRunning;
}

void end() {
  Terminal& t = term();
  if (t.state == State::kRunning) def_prog_mode();
  if (t.state == State::kRunning || t.state == State::kAway) endwin();
  t.state = State::kAway;
}

}  // namespace platform::terminal

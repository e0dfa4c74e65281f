// The real terminal through ncurses: the cell buffer presented in full-screen mode and the
// terminal's keys turned into PC keys. Measured facts behind the key table and the colours are
// in shared/design/terminal-keys.md.
#include "platform/terminal.h"

#include <curses.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/pending_file.h"
#include "platform/sigaction.h"

namespace talveno {

// ---------------------------------------------------------------------------------------------
// Terminal-independent parts.

namespace {

struct Binding {
  const char* bytes;
  int code;   // the PC code: extended code, or the character
  bool ext;   // extended key (NUL + code) or ordinary character
};

// Byte sequences bound whatever the terminfo entry says: xterm and tmux first, then rxvt and
// the Linux console. Shifted function keys are bound only here, by their bytes.
constexpr Binding kBindings[] = {
    // F1..F12
    {"\033OP", 59, true}, {"\033OQ", 60, true}, {"\033OR", 61, true}, {"\033OS", 62, true},
    {"\033[11~", 59, true}, {"\033[12~", 60, true}, {"\033[13~", 61, true},
    {"\033[14~", 62, true}, {"\033[15~", 63, true}, {"\033[17~", 64, true},
    {"\033[18~", 65, true}, {"\033[19~", 66, true}, {"\033[20~", 67, true},
    {"\033[21~", 68, true}, {"\033[23~", 133, true}, {"\033[24~", 134, true},
    {"\033[[A", 59, true}, {"\033[[B", 60, true}, {"\033[[C", 61, true},
    {"\033[[D", 62, true}, {"\033[[E", 63, true},
    // Shift-F1..F12 (xterm), Shift-F3..F10 (Linux console)
    {"\033[1;2P", 84, true}, {"\033[1;2Q", 85, true}, {"\033[1;2R", 86, true},
    {"\033[1;2S", 87, true}, {"\033[15;2~", 88, true}, {"\033[17;2~", 89, true},
    {"\033[18;2~", 90, true}, {"\033[19;2~", 91, true}, {"\033[20;2~", 92, true},
    {"\033[21;2~", 93, true}, {"\033[23;2~", 135, true}, {"\033[24;2~", 136, true},
    {"\033[25~", 86, true}, {"\033[26~", 87, true}, {"\033[28~", 88, true},
    {"\033[29~", 89, true}, {"\033[31~", 90, true}, {"\033[32~", 91, true},
    {"\033[33~", 92, true}, {"\033[34~", 93, true},
    // Ctrl-F1..F12, Alt-F1..F12
    {"\033[1;5P", 94, true}, {"\033[1;5Q", 95, true}, {"\033[1;5R", 96, true},
    {"\033[1;5S", 97, true}, {"\033[15;5~", 98, true}, {"\033[17;5~", 99, true},
    {"\033[18;5~", 100, true}, {"\033[19;5~", 101, true}, {"\033[20;5~", 102, true},
    {"\033[21;5~", 103, true}, {"\033[23;5~", 137, true}, {"\033[24;5~", 138, true},
    {"\033[1;3P", 104, true}, {"\033[1;3Q", 105, true}, {"\033[1;3R", 106, true},
    {"\033[1;3S", 107, true}, {"\033[15;3~", 108, true}, {"\033[17;3~", 109, true},
    {"\033[18;3~", 110, true}, {"\033[19;3~", 111, true}, {"\033[20;3~", 112, true},
    {"\033[21;3~", 113, true}, {"\033[23;3~", 139, true}, {"\033[24;3~", 140, true},
    // Cursor keys in both cursor modes
    {"\033[A", 72, true}, {"\033[B", 80, true}, {"\033[C", 77, true}, {"\033[D", 75, true},
    {"\033OA", 72, true}, {"\033OB", 80, true}, {"\033OC", 77, true}, {"\033OD", 75, true},
    {"\033[H", 71, true}, {"\033[F", 79, true}, {"\033OH", 71, true}, {"\033OF", 79, true},
    {"\033[1~", 71, true}, {"\033[4~", 79, true}, {"\033[7~", 71, true},
    {"\033[8~", 79, true}, {"\033[2~", 82, true}, {"\033[3~", 83, true},
    {"\033[5~", 73, true}, {"\033[6~", 81, true}, {"\033[Z", 15, true},
    // Ctrl with cursor keys (xterm, then rxvt)
    {"\033[1;5H", 119, true}, {"\033[1;5F", 117, true}, {"\033[1;5D", 115, true},
    {"\033[1;5C", 116, true}, {"\033[1;5A", 141, true}, {"\033[1;5B", 145, true},
    {"\033[5;5~", 132, true}, {"\033[6;5~", 118, true}, {"\033[2;5~", 146, true},
    {"\033[3;5~", 147, true}, {"\033[7^", 119, true}, {"\033[8^", 117, true},
    {"\033Od", 115, true}, {"\033Oc", 116, true}, {"\033Oa", 141, true},
    {"\033Ob", 145, true}, {"\033[5^", 132, true}, {"\033[6^", 118, true},
    // The keypad in application mode: the characters on its keys
    {"\033Op", '0', false}, {"\033Oq", '1', false}, {"\033Or", '2', false},
    {"\033Os", '3', false}, {"\033Ot", '4', false}, {"\033Ou", '5', false},
    {"\033Ov", '6', false}, {"\033Ow", '7', false}, {"\033Ox", '8', false},
    {"\033Oy", '9', false}, {"\033OM", 13, false}, {"\033Oj", '*', false},
    {"\033Ok", '+', false}, {"\033Ol", ',', false}, {"\033Om", '-', false},
    {"\033On", '.', false}, {"\033Oo", '/', false}, {"\033OX", '=', false},
};

std::string PcKey(int code, bool ext) {
  return ext ? key::Ext(code) : std::string(1, static_cast<char>(code));
}

// The PC's extended code of Alt with a letter or a digit, 0 for other characters.
int AltCode(unsigned char c) {
  static constexpr const char* kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr int kFirst[] = {16, 30, 44};
  if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
  for (int r = 0; r < 3; ++r) {
    const char* hit = std::strchr(kRows[r], c);
    if (c != 0 && hit) return kFirst[r] + static_cast<int>(hit - kRows[r]);
  }
  if (c >= '1' && c <= '9') return 120 + (c - '1');
  if (c == '0') return 129;
  return 0;
}

// Curses colour of PC colour n.
constexpr int kCursesOfPc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Brightness of the PC colours as the VGA palette shows them (0.299 R + 0.587 G + 0.114 B).
int Luma(int pc) {
  static constexpr int kRgb[16][3] = {
      {0, 0, 0},      {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
      {170, 0, 0},    {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
      {85, 85, 85},   {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
      {255, 85, 85},  {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
  return 299 * kRgb[pc][0] + 587 * kRgb[pc][1] + 114 * kRgb[pc][2];
}

}  // namespace

namespace term {

std::string KeyOfBytes(std::string_view bytes) {
  if (bytes.empty()) return {};
  if (bytes.size() == 1) {
    unsigned char c = static_cast<unsigned char>(bytes[0]);
    if (c == 127) return "\b";
    return std::string(bytes);
  }
  if (bytes[0] != '\033') return {};
  for (const Binding& b : kBindings) {
    if (bytes == b.bytes) return PcKey(b.code, b.ext);
  }
  if (bytes.size() == 2) {
    int alt = AltCode(static_cast<unsigned char>(bytes[1]));
    if (alt) return key::Ext(alt);
  }
  return {};
}

Look LookOf(int pcFg, int pcBg, int colors) {
  if (pcFg < 0 || pcFg > 15) pcFg = 0;
  if (pcBg < 0 || pcBg > 15) pcBg = 0;
  Look look;
  if (colors >= 16) {
    look.fg = kCursesOfPc[pcFg];
    look.bg = kCursesOfPc[pcBg];
  } else if (colors >= 8) {
    look.fg = kCursesOfPc[pcFg & 7];
    look.bg = kCursesOfPc[pcBg & 7];
    look.bold = pcFg >= 8;
  } else {
    look.reverse = Luma(pcBg) > Luma(pcFg);
    look.bold = pcFg >= 8 && !look.reverse;
  }
  return look;
}

char Shown(char c) {
  if (c == '\0') return ' ';
  if (c >= 32 && c < 127) return c;
  return '?';
}

std::string WithoutPadding(std::string_view cap) {
  std::string out;
  out.reserve(cap.size());
  std::size_t i = 0;
  while (i < cap.size()) {
    // "$<", a delay in milliseconds (digits, at most one point), "*" and "/" in any order,
    // ">": anything else is text.
    if (cap.compare(i, 2, "$<") == 0) {
      std::size_t j = i + 2;
      bool digit = false, point = false;
      while (j < cap.size() && (std::isdigit(static_cast<unsigned char>(cap[j])) ||
                                (cap[j] == '.' && !point))) {
        if (cap[j] == '.') {
          point = true;
        } else {
          digit = true;
        }
        ++j;
      }
      while (j < cap.size() && (cap[j] == '*' || cap[j] == '/')) ++j;
      if (digit && j < cap.size() && cap[j] == '>') {
        i = j + 1;
        continue;
      }
    }
    out.push_back(cap[i++]);
  }
  return out;
}

std::string PaintedRow(const TextScreen& screen, int row, int fg, int bg,
                       const std::function<std::string(int, int)>& seqOf, int cols) {
  const std::string inForce = seqOf(fg, bg);
  int end = std::min(cols, TextScreen::kCols);
  for (; end >= 1; --end) {
    const Cell& cell = screen.At(row, end);
    if (Shown(cell.ch) != ' ' || seqOf(cell.fg, cell.bg) != inForce) break;
  }
  std::string out;
  std::string current = inForce;
  for (int c = 1; c <= end; ++c) {
    const Cell& cell = screen.At(row, c);
    std::string seq = seqOf(cell.fg, cell.bg);
    if (seq != current) {
      out += seq;
      current = std::move(seq);
    }
    out.push_back(Shown(cell.ch));
  }
  if (current != inForce) out += inForce;
  return out;
}

}  // namespace term

// ---------------------------------------------------------------------------------------------
// Restoring the terminal from a signal or std::terminate: only async-signal-safe calls.

namespace {

enum : int { kNotStarted = 0, kFullScreen = 1, kSuspended = 2 };
volatile sig_atomic_t g_mode = kNotStarted;
struct termios g_savedTermios;
bool g_haveTermios = false;
char g_exitSeq[512];
std::size_t g_exitSeqLen = 0;
char g_plainSeq[128];  // plain attributes and the terminal's own colours ("sgr0", "op")
std::size_t g_plainSeqLen = 0;
std::terminate_handler g_prevTerminate = nullptr;
pthread_t g_programThread;  // the thread that installed the handlers, the one that draws

void RestoreTerminalRaw() {
  // A program stopped in the background and ended from the shell (kill %1) writes without
  // being stopped again; the modes are the shell's then, and are left to it.
  const SignalHeld ttou(SIGTTOU);
  if (g_mode == kSuspended) {
    // A child owns the terminal and its modes; only the colours handed to it end here.
    g_mode = kNotStarted;
    ssize_t r = write(STDOUT_FILENO, g_plainSeq, g_plainSeqLen);
    (void)r;
    return;
  }
  if (g_mode != kFullScreen) return;  // normal already
  g_mode = kNotStarted;
  if (g_exitSeqLen > 0) {
    ssize_t r = write(STDOUT_FILENO, g_exitSeq, g_exitSeqLen);
    (void)r;
  }
  if (g_haveTermios && tcgetpgrp(STDIN_FILENO) == getpgrp()) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTermios);
  }
}

extern "C" void OnEndSignal(int sig) {
  int savedErrno = errno;
  // Only the program's thread draws. A signal that another thread took (a worker of the scan)
  // is passed on to it, so that the terminal is restored where nothing can draw after it.
  if (!pthread_equal(pthread_self(), g_programThread)) {
    pthread_kill(g_programThread, sig);
    errno = savedErrno;
    return;
  }
  // Ctrl-C typed to a child command reaches the whole process group: it is the child's.
  if (sig == SIGINT && g_mode == kSuspended) {
    errno = savedErrno;
    return;
  }
  RestoreTerminalRaw();
  pendingfile::RemoveNow();
  SetAction(sig, SIG_DFL);
  raise(sig);  // blocked until the handler returns, then the default action ends the process
  errno = savedErrno;
}

// Set when the process goes on after a stop: the terminal may have changed size meanwhile,
// and a process stopped in the background is told of no change.
volatile sig_atomic_t g_continued = 0;

extern "C" void OnContinue(int) { g_continued = 1; }

void OnTerminate() {
  RestoreTerminalRaw();
  if (g_prevTerminate) g_prevTerminate();
  std::abort();
}

// The terminal's string capability `name`, or null when it has none.
const char* StringCap(const char* name) {
  const char* s = tigetstr(const_cast<char*>(name));
  return s == reinterpret_cast<const char*>(-1) ? nullptr : s;
}

// The text the program writes itself for capability `name`: without padding, "" without one.
std::string CapText(const char* name) {
  const char* s = StringCap(name);
  return s != nullptr ? term::WithoutPadding(s) : std::string();
}

// Writes the plain attributes and the terminal's own colours.
void PutPlainSeq() {
  std::fwrite(g_plainSeq, 1, g_plainSeqLen, stdout);
  std::fflush(stdout);
}

void AppendExitSeq(const char* capName) {
  const std::string seq = CapText(capName);
  if (g_exitSeqLen + seq.size() > sizeof g_exitSeq) return;
  std::memcpy(g_exitSeq + g_exitSeqLen, seq.data(), seq.size());
  g_exitSeqLen += seq.size();
}

long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

constexpr int kFlushIntervalMs = 30;
// However often a scan polls for Esc, the terminal is read for keys at most once in this many
// milliseconds; a key typed meanwhile waits there, and one read already is delivered.
constexpr int kKeyReadIntervalMs = 4;
constexpr int kEscDelayMs = 30;
// Own key codes for define_key (kept below 0x10000): extended keys and ordinary characters.
constexpr int kOwnExt = 0x1000;
constexpr int kOwnChr = 0x1100;

// Extended capabilities of some terminfo entries, looked up at start-up.
struct ExtendedCap {
  const char* name;
  int code;
};
constexpr ExtendedCap kExtendedCaps[] = {{"kHOM5", 119}, {"kEND5", 117}, {"kLFT5", 115},
                                         {"kRIT5", 116}, {"kUP5", 141},  {"kDN5", 145},
                                         {"kPRV5", 132}, {"kNXT5", 118}};

std::string KeyOfCursesCode(int c) {
  if (c >= KEY_F(1) && c <= KEY_F(10)) return key::Ext(key::F1 + (c - KEY_F(1)));
  switch (c) {
    case KEY_F(11): return key::Ext(key::F11);
    case KEY_F(12): return key::Ext(key::F12);
    case KEY_HOME: case KEY_FIND: return key::Ext(key::Home);
    case KEY_END: case KEY_SELECT: return key::Ext(key::End);
    case KEY_UP: return key::Ext(key::Up);
    case KEY_DOWN: return key::Ext(key::Down);
    case KEY_LEFT: return key::Ext(key::Left);
    case KEY_RIGHT: return key::Ext(key::Right);
    case KEY_PPAGE: return key::Ext(key::PgUp);
    case KEY_NPAGE: return key::Ext(key::PgDn);
    case KEY_IC: return key::Ext(key::Ins);
    case KEY_DC: return key::Ext(key::Del);
    case KEY_BTAB: return key::Ext(15);
    case KEY_BACKSPACE: return "\b";
    case KEY_ENTER: return "\r";
    case KEY_A1: return "7";
    case KEY_A3: return "9";
    case KEY_B2: return "5";
    case KEY_C1: return "1";
    case KEY_C3: return "3";
    default: return {};
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

struct CursesTerminal::Impl {
  explicit Impl(TextScreen& s) : screen(s) {}

  TextScreen& screen;
  SCREEN* scr = nullptr;
  bool started = false;
  bool suspended = false;
  struct sigaction cursesTstp {};  // the stop key's handler, set aside while a child runs
  bool finished = false;
  // The normal screen holds the program's own output since a suspension cleared it: a
  // command's, a complaint's, and the program's screen shown above them.
  bool normalScreenOurs = false;
  std::string clearSeq;  // the terminal's "clear" ("" without one)
  std::string resumeSeq;  // its full screen's own screen and the hidden cursor ("smcup", "civis")
  bool dirty = false;       // the cells changed since the last flush
  bool repaint = true;      // the next flush redraws everything
  bool tooSmall = false;    // the notice is showing
  std::uint64_t drawnVersion = 0;
  bool drawnOnce = false;
  // Each row's version when it was last drawn: a row unchanged since is left as curses holds it.
  std::array<std::uint64_t, TextScreen::kRows> rowDrawn{};
  long long lastFlush = 0;
  long long lastKeyRead = -kKeyReadIntervalMs;
  int colors = 0;
  int escDelay = kEscDelayMs;
  short pairOf[16][16];
  bool attrKnown[16][16] = {};
  chtype attrOf[16][16] = {};
  int nextPair = 1;
  std::map<int, std::string> extraCodes;  // codes of extended caps
  std::deque<int> pending;                // codes read but not yet decoded

  void Flush(bool throttled);
  void DrawCells();
  void DrawNotice(int rows, int cols);
  chtype Attr(int fg, int bg);
  int Next(int waitMs);
  std::string Decode(int c);
  // Takes the size the terminal has now, when the curses library holds another.
  void FollowSize();
  std::string AfterEscape();
  void DropMouseReport(bool numbers);
  void BindKeys();
  bool PrintRows();
  std::string LookSeq(int fg, int bg);
  void PaintForChild();
};

chtype CursesTerminal::Impl::Attr(int fg, int bg) {
  if (fg < 0 || fg > 15) fg = 0;
  if (bg < 0 || bg > 15) bg = 0;
  if (attrKnown[fg][bg]) return attrOf[fg][bg];
  term::Look look = term::LookOf(fg, bg, colors);
  chtype a = A_NORMAL;
  if (look.fg >= 0) {
    short& pair = pairOf[look.fg][look.bg];
    if (pair < 0) {
      // COLOR_PAIR packs the pair into 8 bits of a chtype.
      if (nextPair < COLOR_PAIRS && nextPair <= 255 &&
          init_pair(static_cast<short>(nextPair), static_cast<short>(look.fg),
                    static_cast<short>(look.bg)) == OK) {
        pair = static_cast<short>(nextPair++);
      } else {
        pair = 0;
      }
    }
    a |= COLOR_PAIR(pair);
  }
  if (look.bold) a |= A_BOLD;
  if (look.reverse) a |= A_REVERSE;
  attrKnown[fg][bg] = true;
  attrOf[fg][bg] = a;
  return a;
}

void CursesTerminal::Impl::DrawCells() {
  const bool all = repaint || !drawnOnce;
  if (repaint) werase(stdscr);
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    const std::uint64_t version = screen.RowVersion(r);
    if (!all && rowDrawn[static_cast<std::size_t>(r - 1)] == version) continue;
    rowDrawn[static_cast<std::size_t>(r - 1)] = version;
    wmove(stdscr, r - 1, 0);
    for (int c = 1; c <= TextScreen::kCols; ++c) {
      const Cell& cell = screen.At(r, c);
      // The last cell of the screen answers ERR (no room to advance) but is stored.
      waddch(stdscr, static_cast<unsigned char>(term::Shown(cell.ch)) | Attr(cell.fg, cell.bg));
    }
  }
  drawnVersion = screen.Version();
  drawnOnce = true;
}

void CursesTerminal::Impl::DrawNotice(int rows, int cols) {
  werase(stdscr);
  if (rows <= 0 || cols <= 0) return;
  char need[32], have[32];
  std::snprintf(need, sizeof need, "need %dx%d,", TextScreen::kCols, TextScreen::kRows);
  std::snprintf(have, sizeof have, "have %dx%d", cols, rows);
  // One line where it fits; on a narrower terminal its parts go on lines of their own, as
  // many to a line as fit, each line cut at the edge only when a part alone is too wide.
  const std::size_t width = static_cast<std::size_t>(cols);
  std::vector<std::string> lines;
  for (const char* part : {"Terminal too small:", static_cast<const char*>(need),
                           static_cast<const char*>(have)}) {
    if (!lines.empty() && lines.back().size() + 1 + std::strlen(part) <= width) {
      lines.back().append(" ").append(part);
    } else {
      lines.emplace_back(part);
    }
  }
  const int count = static_cast<int>(lines.size());
  int y = rows / 2 - (count - 1) / 2;
  if (y < 0) y = 0;
  for (int i = 0; i < count && y + i < rows; ++i) {
    const int len = std::min(static_cast<int>(lines[static_cast<std::size_t>(i)].size()), cols);
    mvwaddnstr(stdscr, y + i, (cols - len) / 2, lines[static_cast<std::size_t>(i)].c_str(), len);
  }
}

void CursesTerminal::Impl::Flush(bool throttled) {
  if (!started || suspended) return;
  if (g_continued) {
    g_continued = 0;
    // A stop the program did not see coming (SIGSTOP) left the terminal as the shell and the
    // commands run meanwhile left it: raw input and no echo are set again, and the full
    // screen's own screen and the hidden cursor.
    reset_prog_mode();
    std::fputs(resumeSeq.c_str(), stdout);
    std::fflush(stdout);
    FollowSize();
    repaint = true;
  }
  if (!dirty && !repaint) return;
  long long now = NowMs();
  if (throttled && !repaint && now - lastFlush < kFlushIntervalMs) return;
  int rows = 0, cols = 0;
  getmaxyx(stdscr, rows, cols);
  bool small = rows < TextScreen::kRows || cols < TextScreen::kCols;
  if (small) {
    if (!tooSmall || repaint) DrawNotice(rows, cols);
  } else {
    if (tooSmall) repaint = true;
    if (repaint || !drawnOnce || drawnVersion != screen.Version()) DrawCells();
  }
  tooSmall = small;
  if (repaint) clearok(curscr, TRUE);
  wrefresh(stdscr);
  repaint = false;
  dirty = false;
  lastFlush = now;
}

int CursesTerminal::Impl::Next(int waitMs) {
  if (!pending.empty()) {
    int c = pending.front();
    pending.pop_front();
    return c;
  }
  wtimeout(stdscr, waitMs);
  const int c = wgetch(stdscr);
  // A terminal that hung up (its window closed, the connection lost) reads as no key at
  // once, for ever. The hang-up signal usually ends the program first; when it does not
  // come (ignored, or this is not the controlling terminal), the program ends here instead
  // of asking again without a pause.
  if (c == ERR) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, 0) == 1) {
      if ((in.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        throw std::runtime_error("the terminal hung up");
      // Keys waiting that cannot be read: another group has the terminal and this one has no
      // shell to stop it. The wait is kept, so that asking again burns no processor.
      if (tcgetpgrp(STDIN_FILENO) != getpgrp() && waitMs > 0) poll(nullptr, 0, waitMs);
    }
  }
  return c;
}

// The bytes after an ESC that ncurses could not match: a lone Esc, Alt with a key, a sequence
// bound in the table, or a sequence of no known key, which is dropped whole.
std::string CursesTerminal::Impl::AfterEscape() {
  std::string seq = "\033";
  int c = Next(0);
  if (c == ERR) return seq;
  if (c < 0 || c > 255 || c == 27) {
    pending.push_front(c);
    return seq;
  }
  seq.push_back(static_cast<char>(c));
  if (c == '[') {
    // Read up to the final byte however long the sequence is, so that no part of it arrives as
    // keys; one longer than any key's is dropped whole.
    constexpr std::size_t kLongestKey = 24;
    bool overlong = false;
    for (;;) {
      int d = Next(escDelay);
      if (d == ERR) break;
      if (d < 0 || d > 255) {
        pending.push_front(d);
        break;
      }
      if (seq.size() < kLongestKey) {
        seq.push_back(static_cast<char>(d));
      } else {
        overlong = true;
      }
      if (seq == "\033[[") continue;                   // Linux console F1..F5
      if ((d >= 0x40 && d <= 0x7E) || d == '$') break;  // final byte
    }
    if (overlong) return {};
    if (seq == "\033[M") {
      DropMouseReport(false);
      return {};
    }
  } else if (c == 'O') {
    int d = Next(escDelay);
    if (d >= 0 && d <= 255) {
      seq.push_back(static_cast<char>(d));
    } else if (d != ERR) {
      pending.push_front(d);
    }
  }
  return term::KeyOfBytes(seq);
}

void CursesTerminal::Impl::FollowSize() {
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
      (ws.ws_row != LINES || ws.ws_col != COLS)) {
    resizeterm(ws.ws_row, ws.ws_col);
  }
}

// The rest of a mouse report, which a command may have left a terminal sending: three bytes of
// button, column and row after "ESC [ M", or numbers up to a final M or m after "ESC [ <".
// They are no keys.
void CursesTerminal::Impl::DropMouseReport(bool numbers) {
  for (int i = 0; i < (numbers ? 32 : 3); ++i) {
    int d = Next(escDelay);
    if (d == ERR) return;
    if (d < 0 || d > 255) {
      pending.push_front(d);
      return;
    }
    if (numbers && (d == 'M' || d == 'm')) return;
  }
}

std::string CursesTerminal::Impl::Decode(int c) {
  if (c == KEY_RESIZE) {
    // While LINES or COLUMNS are in the environment the curses library keeps its old size,
    // even told to ignore them: the size is asked of the terminal here.
    FollowSize();
    repaint = true;
    Flush(false);
    return {};
  }
  if (c >= kOwnExt && c < kOwnExt + 256) return key::Ext(c - kOwnExt);
  if (c >= kOwnChr && c < kOwnChr + 256) return std::string(1, static_cast<char>(c - kOwnChr));
  if (c == 27) return AfterEscape();
  if (c >= 0 && c < 256) return term::KeyOfBytes(std::string(1, static_cast<char>(c)));
  if (c == KEY_MOUSE) {  // the terminal's mouse prefix, as the curses library matched it
    const char* prefix = StringCap("kmous");
    DropMouseReport(prefix != nullptr && std::string_view(prefix).ends_with('<'));
    return {};
  }
  auto it = extraCodes.find(c);
  if (it != extraCodes.end()) return it->second;
  return KeyOfCursesCode(c);
}

void CursesTerminal::Impl::BindKeys() {
  for (const Binding& b : kBindings) {
    define_key(b.bytes, (b.ext ? kOwnExt : kOwnChr) + b.code);
  }
  for (const ExtendedCap& cap : kExtendedCaps) {
    const char* s = StringCap(cap.name);
    if (s == nullptr) continue;
    int code = key_defined(s);
    if (code > 0 && !(code >= kOwnExt && code < kOwnChr + 256)) {
      extraCodes[code] = key::Ext(cap.code);
    }
  }
}

// Prints the cell buffer's rows from its first to its last non-blank row with plain output,
// trailing blanks trimmed. False when there was no row to print.
bool CursesTerminal::Impl::PrintRows() {
  std::string rows[TextScreen::kRows];
  int first = -1, last = -1;
  for (int r = 0; r < TextScreen::kRows; ++r) {
    std::string& line = rows[r];
    for (int c = 1; c <= TextScreen::kCols; ++c) line.push_back(term::Shown(screen.At(r + 1, c).ch));
    line.erase(line.find_last_not_of(' ') + 1);
    if (!line.empty()) {
      if (first < 0) first = r;
      last = r;
    }
  }
  if (last >= 0) {
    for (int r = first; r <= last; ++r) {
      std::fputs(rows[r].c_str(), stdout);
      std::fputc('\n', stdout);
    }
  }
  std::fflush(stdout);
  return last >= 0;
}

// ---------------------------------------------------------------------------------------------

// The terminal's own setting for PC colours fg on bg, as the full screen shows them: plain
// attributes, then the colours, or bold and reverse video where the terminal has no colours.
std::string CursesTerminal::Impl::LookSeq(int fg, int bg) {
  const term::Look look = term::LookOf(fg, bg, colors);
  std::string seq = CapText("sgr0");
  const char* setaf = StringCap("setaf");
  const char* setab = StringCap("setab");
  if (look.fg >= 0 && setaf != nullptr && setab != nullptr) {
    // tiparm's result lives in one buffer until its next call.
    for (const auto& [set, colour] : {std::pair{setaf, look.fg}, std::pair{setab, look.bg}}) {
      const char* text = tiparm(set, colour);
      if (text != nullptr) seq += term::WithoutPadding(text);
    }
  }
  if (look.bold) seq += CapText("bold");
  if (look.reverse) seq += CapText("rev");
  return seq;
}

// Hands the normal screen to a child as a DOS screen is handed over: cleared in the colours in
// force, the program's last screen on it in its colours, the cursor where the program's stands,
// and the colours in force left set, so that the child writes and scrolls in them until it
// sets its own.
void CursesTerminal::Impl::PaintForChild() {
  std::map<std::pair<int, int>, std::string> seqs;
  auto seqOf = [&](int fg, int bg) -> std::string {
    auto [it, added] = seqs.try_emplace({fg, bg});
    if (added) it->second = LookSeq(fg, bg);
    return it->second;
  };
  const char* cup = StringCap("cup");  // there is one: full-screen mode needs it
  auto moveTo = [&](int row, int col) {
    const char* text = tiparm(cup, row - 1, col - 1);
    return text != nullptr ? term::WithoutPadding(text) : std::string();
  };
  // On a terminal that wraps at once after its last column, the cell in its bottom right corner
  // would scroll the screen.
  const bool cornerScrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
  std::string out = seqOf(screen.Fg(), screen.Bg()) + clearSeq;
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    const int cols = cornerScrolls && r == LINES && COLS <= TextScreen::kCols ? COLS - 1 : COLS;
    const std::string row = term::PaintedRow(screen, r, screen.Fg(), screen.Bg(), seqOf, cols);
    if (!row.empty()) out += moveTo(r, 1) + row;
  }
  out += moveTo(screen.CursorRow(), std::min(screen.CursorCol(), TextScreen::kCols));
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

CursesTerminal::CursesTerminal(TextScreen& screen) : impl_(new Impl(screen)) {
  for (auto& row : impl_->pairOf)
    for (short& p : row) p = -1;
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_savedTermios) == 0) g_haveTermios = true;
  g_programThread = pthread_self();
  // The signals that end a process by default and that a user sends by name or key.
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    SetAction(sig, OnEndSignal, SA_RESTART);  // a wait for a child goes on after an ignored Ctrl-C
  }
  SetAction(SIGCONT, OnContinue, SA_RESTART);
  g_prevTerminate = std::set_terminate(OnTerminate);
}

CursesTerminal::~CursesTerminal() {
  Finish();
  delete impl_;
}

namespace {

// newterm on a thread with a stack of its own, 1 MiB, which the call waits for: it reads the
// terminal's description into a buffer of some 70 KB on the stack, more than the program's
// own stack may hold. On the program's own thread where no thread can be made.
SCREEN* NewTermOnLargeStack() {
  SCREEN* scr = nullptr;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return newterm(nullptr, stdout, stdin);
  pthread_t thread;
  const bool made =
      pthread_attr_setstacksize(&attr, std::size_t{1} << 20) == 0 &&
      pthread_create(
          &thread, &attr,
          [](void* out) -> void* {
            *static_cast<SCREEN**>(out) = newterm(nullptr, stdout, stdin);
            return nullptr;
          },
          &scr) == 0;
  pthread_attr_destroy(&attr);
  if (!made) return newterm(nullptr, stdout, stdin);
  pthread_join(thread, nullptr);
  return scr;
}

}  // namespace

void CursesTerminal::Start() {
  Impl& m = *impl_;
  if (m.started || m.finished) return;
  if (!isatty(STDIN_FILENO)) throw std::runtime_error("standard input is not a terminal");
  if (!isatty(STDOUT_FILENO)) throw std::runtime_error("standard output is not a terminal");
  const char* termName = std::getenv("TERM");
  if (termName == nullptr || *termName == '\0') throw std::runtime_error("TERM is not set");
  std::fflush(stdout);
  // The size is the terminal's own, asked at the start and at each change of size (see
  // FollowSize): LINES and COLUMNS left in the environment by a shell or a terminal of another
  // size would fix it for the whole run.
  use_env(FALSE);
  use_tioctl(TRUE);
  m.scr = NewTermOnLargeStack();
  if (m.scr == nullptr) {
    throw std::runtime_error(std::string("unknown terminal type \"") + termName + "\"");
  }
  set_term(m.scr);
  // The screen is drawn by moving the cursor; a terminal that cannot would run it together.
  if (StringCap("cup") == nullptr) {
    endwin();
    delscreen(m.scr);
    m.scr = nullptr;
    throw std::runtime_error(std::string("terminal type \"") + termName +
                             "\" cannot move the cursor");
  }
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  leaveok(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  if (std::getenv("ESCDELAY") == nullptr) set_escdelay(kEscDelayMs);
  m.escDelay = get_escdelay();
  curs_set(0);
  if (has_colors() && start_color() == OK) {
    m.colors = COLORS >= 16 ? 16 : (COLORS >= 8 ? 8 : 0);
  }
  m.BindKeys();
  g_exitSeqLen = 0;
  // Plain attributes again after the full screen's own screen is left: leaving it gives back
  // the attributes in force when it was entered, which a child may have entered it with.
  for (const char* cap : {"sgr0", "op", "cnorm", "rmkx", "rmcup", "sgr0", "op"}) AppendExitSeq(cap);
  m.clearSeq = CapText("clear");
  m.resumeSeq = CapText("smcup") + CapText("civis");
  const std::string plain = CapText("sgr0") + CapText("op");
  g_plainSeqLen = std::min(plain.size(), sizeof g_plainSeq);
  std::memcpy(g_plainSeq, plain.data(), g_plainSeqLen);
  m.started = true;
  m.repaint = true;
  g_mode = kFullScreen;
}

void CursesTerminal::Console(std::string_view text, bool lineEnd) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (lineEnd) std::fputc('\n', stdout);
  std::fflush(stdout);
}

void CursesTerminal::Changed() { impl_->dirty = true; }

void CursesTerminal::Suspend() {
  Impl& m = *impl_;
  if (!m.started || m.suspended || m.finished) return;
  m.Flush(false);
  def_prog_mode();
  endwin();
  m.suspended = true;
  g_mode = kSuspended;
  // The stop key stops the child and the program together; the handler of the full screen
  // would take the terminal back from the child when both go on.
  SetAction(SIGTSTP, SIG_DFL, 0, &m.cursesTstp);
  // The alternate screen is gone: show the program's last screen on the normal one.
  m.normalScreenOurs = true;
  m.PaintForChild();
}

void CursesTerminal::Resume() {
  Impl& m = *impl_;
  if (!m.started || !m.suspended || m.finished) return;
  sigaction(SIGTSTP, &m.cursesTstp, nullptr);
  // The colours handed to the command are set aside first: the full screen's own screen keeps
  // the attributes in force when it is entered and gives them back at the end.
  PutPlainSeq();
  reset_prog_mode();
  m.suspended = false;
  g_mode = kFullScreen;
  m.FollowSize();
  flushinp();
  m.pending.clear();
  curs_set(0);
  m.repaint = true;
  m.Flush(false);
}

std::string CursesTerminal::Poll() {
  Impl& m = *impl_;
  if (!m.started || m.suspended || m.finished) return {};
  m.Flush(true);
  if (m.pending.empty()) {
    const long long now = NowMs();
    if (now - m.lastKeyRead < kKeyReadIntervalMs) return {};
    m.lastKeyRead = now;
  }
  for (;;) {
    int c = m.Next(0);
    if (c == ERR) return {};
    std::string k = m.Decode(c);
    if (!k.empty()) return k;
  }
}

void CursesTerminal::Idle(int ms) {
  Impl& m = *impl_;
  if (ms < 0) ms = 0;
  if (!m.started || m.suspended || m.finished) {
    if (ms > 0) poll(nullptr, 0, ms);
    return;
  }
  m.Flush(false);
  if (!m.pending.empty()) return;
  int c = m.Next(ms);
  if (c == ERR) return;
  if (c == KEY_RESIZE) {
    m.Decode(c);
    return;
  }
  m.pending.push_back(c);  // delivered by the next Poll
}

void CursesTerminal::Finish() {
  Impl& m = *impl_;
  if (m.finished) return;
  m.finished = true;
  if (!m.started) return;
  if (!m.suspended) {
    m.Flush(false);
    endwin();
  }
  g_mode = kNotStarted;
  delscreen(m.scr);
  m.scr = nullptr;
  if (g_haveTermios) tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTermios);
  // Leaving the full screen's own screen gave back the attributes it was entered with; a child
  // that entered it and died there left its colours in them.
  PutPlainSeq();
  // A blank last screen (a confirmed exit clears it) is shown as a clear normal screen when
  // that screen holds the program's own output, as there is one screen to clear in DOS.
  if (!m.PrintRows() && m.normalScreenOurs) {
    std::fputs(m.clearSeq.c_str(), stdout);
    std::fflush(stdout);
  }
}

}  // namespace talveno

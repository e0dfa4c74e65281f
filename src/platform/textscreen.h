// The 80x25 PC text screen as a cell buffer. The program paints only this buffer; a Presenter
// shows it on a real terminal. Lines written before the first screen operation (clear or cursor
// move) are console lines: they go to the presenter's plain output, not into the cells.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace talveno {

struct Cell {
  char ch = ' ';
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class TextScreen;

// What shows the cell buffer to the user. The real one is the curses terminal; tests use none.
class Presenter {
 public:
  virtual ~Presenter() = default;
  // Full-screen mode is needed from now on (first clear or cursor move).
  virtual void Start() = 0;
  // Plain output before full-screen mode: the text, then a line end when asked.
  virtual void Console(std::string_view text, bool lineEnd) = 0;
  // The cells changed; show them when the presenter sees fit (it throttles).
  virtual void Changed() {}
  // Before a child command runs: leave full-screen mode with the last screen visible.
  virtual void Suspend() {}
  // After it returned: full-screen mode again, repainted in full, keys typed meanwhile dropped.
  virtual void Resume() {}
};

class TextScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  TextScreen();

  void SetPresenter(Presenter* presenter) { presenter_ = presenter; }

  // Selects the colours of every later write and clear.
  void Color(int fg, int bg) {
    fg_ = fg;
    bg_ = bg;
  }
  // Moves the cursor to (row, column), both counted from 1.
  void Locate(int row, int col) {
    EnterFullScreen();
    row_ = row < 1 ? 1 : (row > kRows ? kRows : row);
    col_ = col < 1 ? 1 : (col > kCols + 1 ? kCols + 1 : col);
  }
  // Writes a text at the cursor; the cursor stays after the last character. Characters past
  // column 80 are dropped: a text never wraps or scrolls.
  void Print(std::string_view text);
  // Writes a text, then moves the cursor to column 1 of the next row; below row 25 the screen
  // scrolls up one row.
  void PrintLine(std::string_view text = {});
  // Every cell becomes a blank in the current colours; the cursor goes to row 1, column 1.
  void Cls();
  // What Locate(row, col), Print of `text` padded with blanks to `width` characters (or cut to
  // them) and Locate to the cell after the text do. The field is kept aside and made in the
  // cells when the screen is next looked at or written otherwise: of a field written again and
  // again only the last text reaches the cells.
  void Field(int row, int col, int width, std::string_view text);

  const Cell& At(int row, int col) const {
    SettleRow(row);
    return cells_[Index(row, col)];
  }
  // The 80 characters of a row.
  std::string RowText(int row) const;
  int CursorRow() const { return row_; }
  int CursorCol() const { return col_; }
  int Fg() const { return fg_; }
  int Bg() const { return bg_; }
  bool FullScreen() const { return fullScreen_; }
  // Everything written as console lines so far (tests read it; the presenter prints it).
  const std::string& ConsoleOutput() const { return console_; }
  // Grows on every change of the cells, so a presenter can skip unchanged frames. No two
  // screens share a version, so a version names what the cells held at that moment.
  std::uint64_t Version() const {
    Settle();
    return version_;
  }
  // The same for one row: it grows on every change of that row's cells and is drawn from the
  // same counter, so a writer of one row can tell that the row still holds what it wrote while
  // other rows change.
  std::uint64_t RowVersion(int row) const {
    SettleRow(row);
    return rowVersion_[static_cast<std::size_t>(row - 1)];
  }

 private:
  static int Index(int row, int col) { return (row - 1) * kCols + (col - 1); }
  // Starts the full-screen mode on the first call.
  void EnterFullScreen() {
    if (!fullScreen_) StartFullScreen();
  }
  void StartFullScreen();
  // Writes `n` characters of `text` in colours fg and bg from (row, col), which they fit in
  // from there; a change of the cells counts as one.
  void PutCells(int row, int col, const char* text, std::size_t n, std::uint8_t fg,
                std::uint8_t bg) const;
  // A change of the cells of one row / of every row.
  void Touch(int row) const;
  void TouchAll();
  // Makes the field kept aside, if any (on `row`), in the cells.
  void Settle() const {
    if (pending_.active) SettleField();
  }
  void SettleRow(int row) const {
    if (pending_.active && pending_.row == row) SettleField();
  }
  void SettleField() const;

  // The field kept aside: its place, width and colours, and its text.
  struct PendingField {
    bool active = false;
    int askedRow = 0, askedCol = 0, askedWidth = 0;  // as Field was called
    int row = 0, col = 0, width = 0, n = 0;           // within the screen
    std::uint8_t fg = 0, bg = 0;
    char text[kCols];
  };

  // Mutable, as looking at the screen makes a field kept aside first.
  mutable std::array<Cell, kRows * kCols> cells_{};
  mutable PendingField pending_;
  int row_ = 1;
  int col_ = 1;
  int fg_ = 7;
  int bg_ = 0;
  bool fullScreen_ = false;
  std::string console_;
  mutable std::uint64_t version_ = 0;
  mutable std::array<std::uint64_t, kRows> rowVersion_{};
  Presenter* presenter_ = nullptr;
};

}  // namespace talveno

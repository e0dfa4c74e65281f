// The 80x25 PC text screen as a cell buffer, and the console lines before the first screen
// operation.
#include "platform/textscreen.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "base/bytes.h"

namespace talveno {

static_assert(sizeof(Cell) == 3 && std::is_trivially_copyable_v<Cell> &&
                  offsetof(Cell, ch) == 0 && offsetof(Cell, fg) == 1 && offsetof(Cell, bg) == 2,
              "cells are compared and copied as bytes");

namespace {
// Versions are drawn from one counter for all screens, so a version names one state of one
// screen: a writer that remembers the version after its write knows the cells still hold it.
std::atomic<std::uint64_t> g_lastVersion{0};
std::uint64_t NewVersion() { return g_lastVersion.fetch_add(1, std::memory_order_relaxed) + 1; }

// Writes the n cells (character, fg, bg) of a text to `out`, which has 8 bytes of room past
// the last cell. On a little-endian machine two cells go out in one 8-byte store whose last
// two bytes the next store overwrites.
void BuildCells(unsigned char* out, const char* text, std::size_t n, std::uint8_t fg,
                std::uint8_t bg) {
  if constexpr (std::endian::native == std::endian::little) {
    const std::uint64_t attr = (std::uint64_t{fg} << 8) | (std::uint64_t{bg} << 16);
    const std::uint64_t attrPair = attr | (attr << 24);
    std::size_t i = 0;
#pragma GCC unroll 4
    for (; i + 2 <= n; i += 2) {
      const std::uint64_t c0 = static_cast<unsigned char>(text[i]);
      const std::uint64_t c1 = static_cast<unsigned char>(text[i + 1]);
      const std::uint64_t v = c0 | (c1 << 24) | attrPair;
      std::memcpy(out + 3 * i, &v, sizeof v);
    }
    if (i < n) {
      const std::uint64_t v = static_cast<unsigned char>(text[i]) | attr;
      std::memcpy(out + 3 * i, &v, sizeof v);
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      out[3 * i] = static_cast<unsigned char>(text[i]);
      out[3 * i + 1] = fg;
      out[3 * i + 2] = bg;
    }
  }
}
}  // namespace

TextScreen::TextScreen() : version_(NewVersion()) {
  cells_.fill(Cell{});
  rowVersion_.fill(version_);
}

void TextScreen::StartFullScreen() {
  fullScreen_ = true;
  if (presenter_) presenter_->Start();
}

void TextScreen::Touch(int row) const {
  version_ = NewVersion();
  rowVersion_[static_cast<std::size_t>(row - 1)] = version_;
  if (presenter_ && fullScreen_) presenter_->Changed();
}

void TextScreen::TouchAll() {
  version_ = NewVersion();
  rowVersion_.fill(version_);
  if (presenter_ && fullScreen_) presenter_->Changed();
}

void TextScreen::Print(std::string_view text) {
  Settle();
  if (!fullScreen_) {
    console_.append(text);
    if (presenter_) presenter_->Console(text, false);
    return;
  }
  const std::size_t room = col_ > kCols ? 0 : static_cast<std::size_t>(kCols - col_ + 1);
  const std::size_t n = std::min(text.size(), room);
  PutCells(row_, col_ > kCols ? kCols : col_, text.data(), n, static_cast<std::uint8_t>(fg_ & 0xFF),
           static_cast<std::uint8_t>(bg_ & 0xFF));
  col_ += static_cast<int>(n);
}

void TextScreen::PutCells(int row, int col, const char* text, std::size_t n, std::uint8_t fg,
                          std::uint8_t bg) const {
  // Only a real change counts as one: the cells wanted are built first and compared with the
  // row's as bytes (a cell has no padding); a row left as it was is not touched.
  if (n == 0) return;
  Cell* cell = &cells_[Index(row, col)];
  unsigned char want[kCols * sizeof(Cell) + 8];
  BuildCells(want, text, n, fg, bg);
  if (std::memcmp(cell, want, n * sizeof(Cell)) == 0) return;
  std::memcpy(cell, want, n * sizeof(Cell));
  Touch(row);
}

void TextScreen::PrintLine(std::string_view text) {
  Settle();
  if (!fullScreen_) {
    console_.append(text);
    console_.push_back('\n');
    if (presenter_) presenter_->Console(text, true);
    return;
  }
  Print(text);
  col_ = 1;
  if (row_ < kRows) {
    ++row_;
    return;
  }
  // Scroll up one row; the new bottom row is blank in the current colours.
  std::move(cells_.begin() + kCols, cells_.end(), cells_.begin());
  Cell blank{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
  std::fill(cells_.end() - kCols, cells_.end(), blank);
  TouchAll();
}

void TextScreen::Cls() {
  pending_.active = false;  // every cell is written over
  EnterFullScreen();
  Cell blank{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
  cells_.fill(blank);
  row_ = 1;
  col_ = 1;
  TouchAll();
}

void TextScreen::Field(int row, int col, int width, std::string_view text) {
  PendingField& f = pending_;
  // A field over the same cells as the one kept aside writes all of them again: it takes
  // that one's place. Any other is made after the one kept aside is.
  if (!f.active || f.askedRow != row || f.askedCol != col || f.askedWidth != width) {
    Settle();
    Locate(row, col);
    f.askedRow = row;
    f.askedCol = col;
    f.askedWidth = width;
    f.row = row_;
    f.col = col_;
    f.width = std::clamp(width, 0, kCols + 1 - col_);
    f.active = true;
    if (presenter_) presenter_->Changed();  // it looks, and so makes the field, when it draws
  }
  const int n = static_cast<int>(std::min(text.size(), static_cast<std::size_t>(f.width)));
  f.n = n;
  f.fg = static_cast<std::uint8_t>(fg_ & 0xFF);
  f.bg = static_cast<std::uint8_t>(bg_ & 0xFF);
  CopyText(f.text, text.data(), static_cast<std::size_t>(n));
  row_ = f.row;
  col_ = f.col + n;
}

void TextScreen::SettleField() const {
  PendingField& f = pending_;
  f.active = false;
  const auto width = static_cast<std::size_t>(f.width);
  char padded[kCols];
  std::memcpy(padded, f.text, static_cast<std::size_t>(f.n));
  std::memset(padded + f.n, ' ', width - static_cast<std::size_t>(f.n));
  PutCells(f.row, f.col, padded, width, f.fg, f.bg);
}

std::string TextScreen::RowText(int row) const {
  SettleRow(row);
  std::string out;
  out.reserve(kCols);
  for (int c = 1; c <= kCols; ++c) out.push_back(At(row, c).ch);
  return out;
}

}  // namespace talveno

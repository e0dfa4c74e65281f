// The built-in data: colour items, switch names and sort names.
#pragma once

#include <array>
#include <string_view>

namespace talveno {

struct BuiltinColorItem {
  int Row, Col, Fg, Bg;
  std::string_view Label;
  int MarkRow, MarkCol;
};

// In each row the mark stands three columns left of the label, 20 against 23, and the foreground
// differs from the background, as EditConfigFile also demands of pairs from the file.
inline constexpr std::array<BuiltinColorItem, 9> kBuiltinColors{{
    {6, 23, 7, 0, "Column Headings", 6, 20},
    {7, 23, 0, 7, "Highlight Bar", 7, 20},
    {8, 23, 7, 0, "Top and Bottom Line", 8, 20},
    {9, 23, 7, 0, "Main Text", 9, 20},
    {10, 23, 14, 0, "Help Text", 10, 20},
    {11, 23, 7, 0, "Message Line", 11, 20},
    {12, 23, 7, 0, "File Spec", 12, 20},
    {13, 23, 7, 0, "Drive Letter", 13, 20},
    {14, 23, 7, 0, "Sort", 14, 20},
}};

inline constexpr std::array<std::string_view, 3> kBuiltinSwitchNames{"NF", "NP", "CF"};

// The place, counted from 1, is the criterion's number: "Size Descending" is 6, the value the
// configuration file stores.
inline constexpr std::array<std::string_view, 6> kBuiltinSortNames{
    "Name Ascending", "Name Descending", "Date Ascending",
    "Date Descending", "Size Ascending", "Size Descending"};

}  // namespace talveno

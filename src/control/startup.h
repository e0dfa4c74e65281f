// The main program's start-up sequence, and the program's tables: made at start-up and grown
// as a scan fills them.
#pragma once

#include <string_view>

#include "control/state.h"

namespace talveno {

// The main program: steps 1 to 11 of start-up, then the main key loop, which never returns.
// Ends only by throwing ProgramEnd.
void Talveno(State& s, std::string_view commandTail);

// Step 2: the fixed-size tables.
void CreateFixedTables(State& s);
// Loads the built-in colour items, switch names and sort names.
void ReadData(State& s);
// Step 6: the tables limited by MaxNbFiles and MaxNbPaths, empty (element 0 alone): they grow
// as a scan fills them.
void CreateSizedTables(State& s);
// The directory table grown to hold rows up to `rows`; the entry tables (the listing's and
// the file table) up to entry `entries`; the display list up to record `records`. Rows and
// entries held stay as they are; new ones are empty. Out of memory ends the program with the
// tables report of the rows or entries wanted.
void GrowPathTables(State& s, int rows);
// The same for the columns the walk and the file pass fill, the others (DirSubCnt and the
// percentages, made from those) left as they are until the roll-up grows them.
void GrowWalkTables(State& s, int rows);
void GrowFetchTables(State& s, std::vector<ShortText<12>>& names, std::vector<FileInfoRec>& infos,
                     int entries);
void GrowFileTables(State& s, int entries);
void GrowListTable(State& s, int records);
// The end when memory runs out: "Not enough memory for tables of" the entries and paths the
// tables were to hold (at least those they hold), "TALVENO aborted", exit code 1. Talveno
// ends so on a want of memory anywhere in the run.
[[noreturn]] void TablesOutOfMemory(State& s, long long entries, long long paths);
// Empties the per-directory tables before a re-read.
void Initialization(State& s);
// Clears the screen and paints the top line, the column headings and the bottom line.
void InitialScreen(State& s);

}  // namespace talveno

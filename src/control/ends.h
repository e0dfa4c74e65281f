// The program's ends: the exit question, the start-up error trap and the DOS error report.
#pragma once

#include "control/state.h"

namespace talveno {

// Ends the process with `code` (thrown to main, which restores the terminal).
[[noreturn]] void EndProgram(int code);

// Asks "Y = Exit  ESC = Resume"; returns when the user resumes, else restores the start-up
// drive and directory, clears the screen in 7 on 0 and ends with exit code 0.
void ExitPgm(State& s);
// The start-up error trap, entered with the failure's code: 53 while CurrentModule is
// "TALVENO" sets CfgMissing and returns; any other code clears the screen, prints the two-line
// report and ends the program.
void ErrorHandler(State& s, int code);
// Fetches the extended error of the last failed DOS call into DosErrCode, DosErrClass and
// DosErrAction.
void CaptureDosError(State& s);
// Prints the three lines of the DOS error report and ends the program.
[[noreturn]] void OtptDOSError(State& s);
// Clears the screen in 7 on 0, prints three lines from the top-left corner and ends (exit 1):
// the full-table messages.
[[noreturn]] void TableFull(State& s, const std::string& line1);

}  // namespace talveno

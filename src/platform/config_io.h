// Reading and replacing files in host directories, the configuration file among them: reads
// with a limit that answer in the start-up error trap's codes, and saves that leave the old
// file as it was when they fail, answering 0 or the errno of the failure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/fd.h"

namespace talveno {

// The start-up error trap's code for a failure on the way to a file.
int TrapOnTheWay(int err);
// At most `maxBytes` of file `f` (opened for reading) into `bytes`: 0 or the trap's code.
int ReadOpened(const Fd& f, std::size_t maxBytes, std::string& bytes);
// The same for the file at host path `path`, read through a symbolic link.
int ReadHostFile(const std::string& path, std::size_t maxBytes, std::string& bytes);

// Sets `why` to the report of a failed save of the file shown as `shown`; false.
bool WriteFailed(const std::string& shown, int err, std::string& why);
// Where file `name` of directory `dir` leads: while it is a symbolic link, its target's
// directory and name instead, so that a save replaces the target and the link stays. A link
// that leads nowhere leads to the file it names. 0, or the errno of the failure (ELOOP after
// 40 links).
int FollowLinks(Fd& dir, std::string& name);
// Replaces file `host` of directory `dir` with `bytes`, `tempCounter` numbering the temporary
// files: 0 or the errno of the failure. A temporary file beside it, given the old file's
// owner, group and mode, is renamed over it, so that a failed write leaves the old file as it
// was. Where that cannot keep the file as it was (the directory is not writable, the owner
// cannot be given, the file has other names), the file is written where it is. Past the limit
// on file size the write fails as any other.
int ReplaceAt(int dir, const std::string& host, std::string_view bytes, unsigned& tempCounter);
// Replaces the file at host path `path`, through its symbolic links, its directory made first
// where it is missing: 0 or the errno of the failure.
int ReplaceHostFile(const std::string& path, std::string_view bytes, unsigned& tempCounter);

}  // namespace talveno

// Reading and replacing files in host directories: the configuration file's bytes read with a
// limit, and saved through a temporary file renamed over the old one (or written in place
// where a rename cannot keep the file as it was), following symbolic links to their target,
// with the file-size signal caught meanwhile.
#include "platform/config_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos.h"
#include "platform/pending_file.h"
#include "platform/sigaction.h"

namespace talveno {

namespace {

extern "C" void OnFileSizeSignal(int) {}

// Past the limit on file size (ulimit -f) a write raises SIGXFSZ, which by default ends the
// process there and then, the terminal still in full-screen mode. While it is caught, the write
// fails with EFBIG instead, as any other failed write. An ignored signal is left ignored.
class FileSizeSignalCaught {
 public:
  FileSizeSignalCaught() {
    set_ = sigaction(SIGXFSZ, nullptr, &old_) == 0 && old_.sa_handler == SIG_DFL &&
           SetAction(SIGXFSZ, OnFileSizeSignal);
  }
  ~FileSizeSignalCaught() {
    if (set_) sigaction(SIGXFSZ, &old_, nullptr);
  }
  FileSizeSignalCaught(const FileSizeSignalCaught&) = delete;
  FileSizeSignalCaught& operator=(const FileSizeSignalCaught&) = delete;

 private:
  struct sigaction old_ {};
  bool set_ = false;
};

// The start-up error trap's code for a failure of the file itself.
int TrapOfFile(int err) {
  switch (err) {
    case ENOENT: return trapcode::FileNotFound;
    case EACCES: case EPERM: return trapcode::PermissionDenied;
    case EISDIR: case ELOOP: case ENXIO: case ENODEV: case ETXTBSY: return trapcode::PathFileAccess;
    case EMFILE: case ENFILE: return trapcode::TooManyFiles;
    case EIO: return trapcode::IoError;
    default: return trapcode::BadFileName;
  }
}

// The temporary file of a save: removed when the save does not rename it, also when a signal
// ends the program meanwhile.
struct TempFile {
  explicit TempFile(int d) : dir(d) {}
  ~TempFile() { Remove(); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  // The name tried next; set before the file is made, so that no signal finds it unset.
  void Name(std::string n) {
    name = std::move(n);
    pendingfile::Set(dir, name);
  }
  void Remove() {
    if (made) unlinkat(dir, name.c_str(), 0);
    Clear();
  }
  void Clear() {
    made = false;
    pendingfile::Clear();
  }
  int dir;
  std::string name;
  bool made = false;
};

// Writes `bytes` to file `fd` from its start (with `at` offsets: over what it holds), then
// flushes it: 0 or the errno of the failure.
int WriteAll(int fd, std::string_view bytes, bool at) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = at ? ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(done))
                         : ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  if (at && ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return errno;
  return fsync(fd) != 0 ? errno : 0;
}

// Writes `bytes` over file `host` of directory `dir` where it is, keeping its owner, group,
// mode and other names: the whole content, the length cut to it, flushed. 0 or the errno of
// the failure.
int WriteInPlace(int dir, const std::string& host, std::string_view bytes) {
  Fd out(openat(dir, host.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!out) return errno;
  struct stat st;
  if (fstat(out.get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  FileSizeSignalCaught sizeLimit;
  if (const int err = WriteAll(out.get(), bytes, true); err != 0) return err;
  if (::close(out.Release()) != 0) return errno;
  return 0;
}

}  // namespace

int TrapOnTheWay(int err) {
  switch (err) {
    case ENOENT: case ENOTDIR: case ELOOP: case ENAMETOOLONG: return trapcode::PathNotFound;
    case EACCES: case EPERM: return trapcode::PermissionDenied;
    case EMFILE: case ENFILE: return trapcode::TooManyFiles;
    case EIO: return trapcode::IoError;
    default: return trapcode::BadFileName;
  }
}

int ReadOpened(const Fd& f, std::size_t maxBytes, std::string& bytes) {
  if (!f) return TrapOfFile(errno);
  struct stat st;
  if (fstat(f.get(), &st) != 0) return TrapOfFile(errno);
  if (!S_ISREG(st.st_mode)) return trapcode::PathFileAccess;
  bytes.resize(std::min<std::size_t>(maxBytes, 8192));
  std::size_t got = 0;
  while (got < maxBytes) {
    if (got == bytes.size()) bytes.resize(std::min(maxBytes, bytes.size() * 2));
    ssize_t n = ::read(f.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      bytes.clear();
      return e == EIO ? trapcode::IoError : trapcode::BadFileName;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return 0;
}

int ReadHostFile(const std::string& path, std::size_t maxBytes, std::string& bytes) {
  Fd f(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!f && errno == ENOTDIR) return trapcode::PathNotFound;
  return ReadOpened(f, maxBytes, bytes);
}

bool WriteFailed(const std::string& shown, int err, std::string& why) {
  why = "cannot write " + shown + ": " + std::strerror(err);
  return false;
}

int FollowLinks(Fd& dir, std::string& name) {
  for (int links = 0; links <= 40; ++links) {
    struct stat st;
    if (fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(st.st_mode)) return 0;
    std::string target(static_cast<std::size_t>(st.st_size) + 256, '\0');
    const ssize_t n = readlinkat(dir.get(), name.c_str(), target.data(), target.size());
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) >= target.size()) return ENAMETOOLONG;
    target.resize(static_cast<std::size_t>(n));
    const std::size_t slash = target.rfind('/');
    name = target.substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.empty() || name == "." || name == "..") return EISDIR;
    if (slash == std::string::npos) continue;  // beside the link
    const std::string up = slash == 0 ? "/" : target.substr(0, slash);
    Fd next(openat(dir.get(), up.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!next) return errno;
    dir = std::move(next);
  }
  return ELOOP;
}

int ReplaceAt(int dir, const std::string& host, std::string_view bytes, unsigned& tempCounter) {
  struct stat old;
  const bool replacing = fstatat(dir, host.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (replacing && S_ISDIR(old.st_mode)) return EISDIR;
  const bool keep = replacing && S_ISREG(old.st_mode);
  // A file DOS lists as read-only, or one this user may not write, is not replaced: the
  // rename needs only the directory's permission and would pass over the file's.
  if (keep && !(old.st_mode & S_IWUSR)) return EACCES;
  if (keep && faccessat(dir, host.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  if (keep && old.st_nlink > 1) return WriteInPlace(dir, host, bytes);

  TempFile temp(dir);
  Fd out;
  for (int tries = 0; tries < 100 && !out; ++tries) {
    temp.Name(".talveno-" + std::to_string(::getpid()) + "-" + std::to_string(++tempCounter) +
              ".tmp");
    out = Fd(openat(dir, temp.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    keep ? 0600 : 0644));
    if (!out && errno != EEXIST) break;
  }
  if (!out) {
    const int err = errno;
    temp.Clear();
    if (keep && (err == EACCES || err == EPERM)) return WriteInPlace(dir, host, bytes);
    return err;
  }
  temp.made = true;
  if (keep) {
    struct stat made;
    if (fstat(out.get(), &made) != 0) return errno;
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        fchown(out.get(), old.st_uid, old.st_gid) != 0) {
      out.Reset();
      temp.Remove();
      return WriteInPlace(dir, host, bytes);
    }
    if (fchmod(out.get(), old.st_mode & 07777) != 0) return errno;
  }
  FileSizeSignalCaught sizeLimit;
  if (const int err = WriteAll(out.get(), bytes, false); err != 0) return err;
  if (::close(out.Release()) != 0) return errno;
  if (renameat(dir, temp.name.c_str(), dir, host.c_str()) != 0) return errno;
  temp.Clear();
  Fd sync(openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (sync) fsync(sync.get());  // the rename itself made durable; a failure here loses nothing
  return 0;
}

int ReplaceHostFile(const std::string& path, std::string_view bytes, unsigned& tempCounter) {
  const std::size_t slash = path.rfind('/');
  std::string name = path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return EISDIR;
  const std::string dirPath =
      slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  for (std::size_t at = 1; at <= dirPath.size(); ++at) {
    if (at < dirPath.size() && dirPath[at] != '/') continue;
    if (::mkdir(dirPath.substr(0, at).c_str(), 0777) != 0 && errno != EEXIST)
      return errno;
  }
  Fd dir(::open(dirPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return errno;
  if (const int e = FollowLinks(dir, name); e != 0) return e;
  return ReplaceAt(dir.get(), name, bytes, tempCounter);
}

}  // namespace talveno

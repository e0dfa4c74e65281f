// The extended error triple of each host failure.
#include "platform/host_errors.h"

#include <cerrno>

namespace talveno {

DosError ErrorOf(int err) {
  switch (err) {
    case ENOENT: return {doserr::FileNotFound, 8, 3};
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return kPathNotFound;
    case EMFILE: case ENFILE: return {doserr::TooManyFiles, 1, 4};
    case EACCES: case EPERM: return {doserr::AccessDenied, 3, 3};
    case ENOMEM: return {doserr::OutOfMemory, 1, 4};
    default: return {doserr::GeneralFailure, 13, 4};
  }
}

}  // namespace talveno

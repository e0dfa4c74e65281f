// The Dos facade over host directories: drive letters stand for host directories (their roots),
// DOS names and stable ~N aliases for host names, listings with attribute bits, packed dates
// and times, masks, the extended error triple, capacities and the configuration file's I/O.
//
// A directory that cannot be read, that vanished since its parent was listed, or that is the
// mount point of another file system lists as fully empty (no "." and ".." either): find
// first fails with "no more files". "." and ".." are matched against the mask like every
// other name, as DOS does. Where two names differ only in case, a DOS path takes the one
// spelled exactly so, else the first in byte order of the host names.
//
// How a search travels from FindFirst to the directory read, file by file:
//   hostdos.cpp      FindFirst hands a search during a scan to DirSearch first (below);
//                    otherwise it takes the search text apart (dos_names) into a drive, a DOS
//                    directory path ("." and ".." applied) and a mask, and DirSearch::Find
//                    answers it. During a scan, the first search makes its drive the scanned
//                    one.
//   dir_search.cpp   During a scan, ScanSearch resolves a text of plain components to a known
//                    directory (scan_listings) and answers it from the scan's listing of that
//                    directory (dos_snapshot) or from its read-ahead (readahead), else reads it
//                    at its known host path (open_beneath). Find answers a directory path
//                    the drive's known directories hold from the scan's listing or read-ahead
//                    in the same way.
//   path_walk.cpp    Otherwise the DOS path is resolved: OpenDir opens the host directory
//                    beneath the drive's root, never through a link: at once by its host path
//                    where the drive's known directories (known_dirs) hold the whole path,
//                    else a component at a time, each taken from the known directories or
//                    looked up in its directory's name table, cached in name_cache.
//   dos_listing.cpp  ReadHostDirectory reads the directory opened: its name table (name_table,
//                    with DOS names and ~N aliases from dos_names) and the entries the mask
//                    and attribute admit, with their attributes, sizes, dates and times
//                    (dos_dates).
//   dir_search.cpp   Accept turns the read into the search's answer. During a scan the full
//                    listing is kept in the scan's snapshot, and the sub-directories it names
//                    become known directories queued for the read-ahead pool (scan_listings).
//                    The entries go into the find record one at a time (host_search), find
//                    next handing out the rest.
// Failures become DOS error triples in host_errors; the configuration file is read and saved
// by config_io.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/dos.h"

namespace talveno {

// The size of the scan's read-ahead pool for a TALVENO_SCAN_THREADS of `text` (may be null):
// a whole number from 1 (everything read on the calling thread) up to 256, else the number of
// cores.
unsigned ScanThreadsOf(const char* text);

// Grows the process's table of descriptors to what the scan's pool may hold open (up to 1,024,
// within the limit on open files). To be called while the process has one thread: grown later,
// with threads running, each growth waits until every thread has passed a quiescent point.
void ReserveDescriptorTable();

class HostDos : public Dos {
 public:
  // `roots`: drive letter ('A'..'Z') to host directory. `workingDir`: the host working
  // directory at start-up, which decides the start-up drive and directory.
  HostDos(std::map<char, std::string> roots, std::string workingDir);
  ~HostDos() override;
  // Roots from TALVENO_DRIVE_C ... TALVENO_DRIVE_Z; without any, C: is the working directory.
  // TALVENO_CONFIG, when set, is the configuration file's host path.
  static std::unique_ptr<HostDos> FromEnvironment();

  bool FindFirst(std::string_view spec, int attr, FindRecord& rec) override;
  bool FindNext(FindRecord& rec) override;
  DosError ExtendedError() const override;
  bool CurrentDrive(int& drive) override;
  bool CurrentDir(int drive, std::string& dir) override;
  bool Capacity(int drive, double& bytes) override;
  bool SetCurrentDrive(int drive) override;
  bool ChangeDir(std::string_view path) override;
  std::string HostCurrentDir() override;
  int OpenHostCurrentDir() override;
  int ReadFile(std::string_view path, std::size_t maxBytes, std::string& bytes) override;
  bool ReplaceFile(std::string_view path, std::string_view bytes, std::string& why) override;
  // The configuration file: the one at the host path SetConfigFile named, else the start-up
  // directory's, in the host directory the program started in, whatever its DOS path names
  // since. It is read through a symbolic link, and a save replaces the link's target, beside
  // it, so that the link stays; a link that leads nowhere is a file not found.
  int ReadConfigFile(std::string_view path, std::size_t maxBytes, std::string& bytes) override;
  bool ReplaceConfigFile(std::string_view path, std::string_view bytes, std::string& why) override;
  std::string ConfigFileName(std::string_view path) override;
  // The host path of the configuration file (absolute); its directory is made on a save where
  // it is missing. Empty: the start-up directory's talveno.cfg.
  void SetConfigFile(std::string hostPath);

  // During a scan, full listings are kept for the file pass and the directories they name
  // are read ahead on a pool of threads; ScanEnd (or the destructor) stops the pool.
  void ScanBegin() override;
  void ScanEnd() override;
  bool FilesOf(std::string_view spec, int attr, DirFiles& out) override;
  bool SubDirsOf(std::string_view spec, int attr, DirSubDirs& out) override;
  void ScanFiles(std::string_view tail, int attr) override;
  // The pool's size for later scans: 1 reads everything on the calling thread; 0 (the
  // default) takes TALVENO_SCAN_THREADS, else the number of cores.
  void SetScanThreads(unsigned threads);
  // How far past the directory being listed the pool reads ahead (0: the usual window).
  void SetReadAheadWindow(std::size_t directories);
  // How many entries of listings without a file result (those with hard links) a scan keeps
  // for its file pass at most; the file pass reads the others again.
  void SetKeptEntriesLimit(std::size_t entries);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace talveno

// An in-memory DOS tree for tests that need a chosen listing order or a failing DOS call:
// entries are listed in the order they were added, "." and ".." first except at a root, with
// the same masks and search attribute as the host layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos.h"

namespace talveno {

class MemoryDos : public Dos {
 public:
  // Drive C: with an empty root, current; its current directory the root; capacity 100 MB.
  MemoryDos();
  ~MemoryDos() override;

  // Adds a drive with an empty root (nothing when it is there already).
  void AddDrive(char letter);
  // Adds directory `path` ("C:\DOS"); missing parents are added first, dated like it.
  void AddDir(std::string_view path, std::uint16_t date = 0, std::uint16_t time = 0,
              std::uint8_t attr = dosattr::Directory);
  // Adds file `path` ("C:\DOS\A.EXE"); missing parent directories are added first.
  void AddFile(std::string_view path, std::uint64_t size, std::uint16_t date = 0,
               std::uint16_t time = 0, std::uint8_t attr = dosattr::Archive);
  // Gives file `path` the identity `id` (not 0) of a file with more than one name: every file
  // linked to the same `id` is one file listed under several names.
  void Link(std::string_view path, std::uint64_t id);
  // A file with contents, for ReadFile; its size is the contents' length.
  void SetContent(std::string_view path, std::string_view bytes);
  // The contents of file `path` (empty when there is none).
  std::string Content(std::string_view path) const;
  void SetCapacity(char drive, double bytes);

  // Searches of directory `dir` (such as "C:\DOS", "C:\" for the root) fail with `err`: find
  // first when `after` is 0, else the find next that would return entry `after` + 1.
  void FailSearch(std::string_view dir, DosError err, int after = 0);
  enum class Call { CurrentDrive, CurrentDir, Capacity };
  void FailCall(Call call, DosError err);
  // ReadFile returns `code` for every path from now on.
  void FailRead(int code);
  // ReplaceFile fails with `why` from now on.
  void FailReplace(std::string why);

  bool FindFirst(std::string_view spec, int attr, FindRecord& rec) override;
  bool FindNext(FindRecord& rec) override;
  DosError ExtendedError() const override;
  bool CurrentDrive(int& drive) override;
  bool CurrentDir(int drive, std::string& dir) override;
  bool Capacity(int drive, double& bytes) override;
  bool SetCurrentDrive(int drive) override;
  bool ChangeDir(std::string_view path) override;
  // The current drive and directory in DOS form, such as C:\DOS (there is no host directory).
  std::string HostCurrentDir() override;
  int ReadFile(std::string_view path, std::size_t maxBytes, std::string& bytes) override;
  bool ReplaceFile(std::string_view path, std::string_view bytes, std::string& why) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace talveno

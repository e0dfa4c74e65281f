// Scans one host directory tree as drive C: with the two passes of the program (the directory
// pass and the file pass with sizes and percentages), through the real host DOS layer, on a
// screen that nobody shows and a keyboard that nobody presses. Prints what it found and the
// time each pass took.
//
//   scan_bench [--snapshot] <tree root> [files limit] [paths limit]
//
// --snapshot replays the first pass's listings in the second, filtered by the mask, instead of
// reading every directory again: an estimate of what a per-scan listing snapshot in the DOS
// layer would save. The figures must come out the same.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "control/ends.h"
#include "control/startup.h"
#include "control/state.h"
#include "platform/dos_names.h"
#include "platform/hostdos.h"
#include "scan/scan.h"

using namespace talveno;

namespace {

// Records every "*.*" listing of an inner DOS layer and, once replaying, answers the searches
// of recorded directories from the record.
class SnapshotDos : public Dos {
 public:
  explicit SnapshotDos(Dos& inner) : inner_(inner) {}
  bool replay = false;

  bool FindFirst(std::string_view spec, int attr, FindRecord& rec) override {
    const std::size_t cut = spec.rfind('\\');
    const std::string dir(spec.substr(0, cut + 1));
    const std::string_view mask = spec.substr(cut + 1);
    auto search = std::make_shared<Replay>();
    if (auto it = listings_.find(dir); replay && it != listings_.end()) {
      for (const FindRecord& e : it->second) {
        if (dosnames::MatchMask(mask, e.name)) search->entries.push_back(e);
      }
    } else {
      FindRecord r;
      if (!inner_.FindFirst(spec, attr, r)) {
        last_ = inner_.ExtendedError();
        if (last_.code == doserr::NoMoreFiles && mask == "*.*") listings_[dir];
        return false;
      }
      do {
        FindRecord copy = r;
        copy.search.reset();
        search->entries.push_back(std::move(copy));
      } while (inner_.FindNext(r));
      if (mask == "*.*") listings_[dir] = search->entries;
    }
    if (search->entries.empty()) {
      last_ = {doserr::NoMoreFiles, 1, 4};
      return false;
    }
    rec.search = search;
    return FindNext(rec);
  }
  bool FindNext(FindRecord& rec) override {
    auto search = std::static_pointer_cast<Replay>(rec.search);
    if (!search || search->next >= search->entries.size()) {
      last_ = {doserr::NoMoreFiles, 1, 4};
      return false;
    }
    const FindRecord& e = search->entries[search->next++];
    rec.attr = e.attr;
    rec.time = e.time;
    rec.date = e.date;
    rec.size = e.size;
    rec.name = e.name;
    return true;
  }
  DosError ExtendedError() const override { return last_; }
  bool CurrentDrive(int& drive) override { return inner_.CurrentDrive(drive); }
  bool CurrentDir(int drive, std::string& dir) override { return inner_.CurrentDir(drive, dir); }
  bool Capacity(int drive, double& bytes) override { return inner_.Capacity(drive, bytes); }
  bool SetCurrentDrive(int drive) override { return inner_.SetCurrentDrive(drive); }
  bool ChangeDir(std::string_view path) override { return inner_.ChangeDir(path); }
  std::string HostCurrentDir() override { return inner_.HostCurrentDir(); }
  int ReadFile(std::string_view path, std::size_t maxBytes, std::string& bytes) override {
    return inner_.ReadFile(path, maxBytes, bytes);
  }
  bool ReplaceFile(std::string_view path, std::string_view bytes, std::string& why) override {
    return inner_.ReplaceFile(path, bytes, why);
  }

 private:
  struct Replay {
    std::vector<FindRecord> entries;
    std::size_t next = 0;
  };
  Dos& inner_;
  std::map<std::string, std::vector<FindRecord>> listings_;
  DosError last_;
};

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// CPU time of the calling thread, user and system: the program's own share of a pass, less
// disturbed by other load on the machine than the elapsed time.
double ThreadCpuSeconds() {
  struct rusage ru;
  getrusage(RUSAGE_THREAD, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  int a = 1;
  const bool snapshot = argc > a && std::string(argv[a]) == "--snapshot";
  if (snapshot) ++a;
  if (argc <= a) {
    std::fprintf(stderr, "usage: %s [--snapshot] <tree root> [files limit] [paths limit]\n",
                 argv[0]);
    return 2;
  }
  const std::string root = argv[a];
  TextScreen screen;
  ScriptedKeyboard keys;
  SystemClock clock;
  RecordingInterpreter interp;
  HostDos host({{'C', root}}, root);
  SnapshotDos snap(host);
  Dos& dos = snapshot ? static_cast<Dos&>(snap) : host;
  State s(Services{screen, keys, clock, dos, interp});

  s.CurrentModule = "TALVENO";
  CreateFixedTables(s);
  ReadData(s);
  s.MaxNbFiles = argc > a + 1 ? std::atoi(argv[a + 1]) : 5000;
  s.MaxNbPaths = argc > a + 2 ? std::atoi(argv[a + 2]) : 32000;
  CreateSizedTables(s);
  s.StartDrvNb = 2;
  s.StartDrv = "C:";
  s.StartDir = "\\";
  s.StartPath = "C:\\";
  s.SortCriterion = 1;
  s.FileMask = s.DirMask;
  s.SlcdDrv = s.StartDrv;

  double pass1 = 0, pass2 = 0, cpu1 = 0, cpu2 = 0;
  try {
    auto start = std::chrono::steady_clock::now();
    double cpu = ThreadCpuSeconds();
    GetDirInfo(s);
    pass1 = Seconds(start);
    cpu1 = ThreadCpuSeconds() - cpu;
    snap.replay = true;
    start = std::chrono::steady_clock::now();
    cpu = ThreadCpuSeconds();
    GetFileInfo(s);
    pass2 = Seconds(start);
    cpu2 = ThreadCpuSeconds() - cpu;
  } catch (const ProgramEnd& end) {
    for (int r = 1; r <= TextScreen::kRows; ++r) {
      std::string row = screen.RowText(r);
      row.erase(row.find_last_not_of(' ') + 1);
      if (!row.empty()) std::fprintf(stderr, "%s\n", row.c_str());
    }
    return end.code;
  }
  std::printf("directories %d files %d bytes %.0f; scan %.3f s = %.3f + %.3f; main thread CPU "
              "%.3f s = %.3f + %.3f\n",
              s.DirTotal, s.DirFileCnt[1], static_cast<double>(s.DirBytes[1]), pass1 + pass2,
              pass1, pass2, cpu1 + cpu2, cpu1, cpu2);
  return 0;
}

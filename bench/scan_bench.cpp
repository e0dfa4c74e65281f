// Scans one host directory tree as drive C: with the two passes of the program (the directory
// pass and the file pass with sizes and percentages), through the real host DOS layer, on a
// screen that nobody shows and a keyboard that nobody presses. Prints what it found and the
// time each pass took; with TIMED=1 in the environment also the time spent in the DOS
// layer's searches, the system time of the directory pass, the main thread's page faults and
// how often it waited in the directory pass.
//
//   scan_bench <tree root> [files limit] [paths limit]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/resource.h>

#include "control/ends.h"
#include "control/state.h"
#include "platform/hostdos.h"
#include "scan/scan.h"
#include "support/testenv.h"

using namespace talveno;

namespace {

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

double SecondsOf(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}
rusage ThreadUsage() {
  rusage ru;
  getrusage(RUSAGE_THREAD, &ru);
  return ru;
}
// CPU time of the calling thread, user and system: the program's own share of a pass, less
// disturbed by other load on the machine than the elapsed time.
double ThreadCpuSeconds() {
  const rusage ru = ThreadUsage();
  return SecondsOf(ru.ru_utime) + SecondsOf(ru.ru_stime);
}
// The system share of it.
double ThreadSystemSeconds() { return SecondsOf(ThreadUsage().ru_stime); }
// Page faults of the calling thread so far: each first touch of a fresh page costs one.
long ThreadFaults() { return ThreadUsage().ru_minflt; }
// Times the calling thread gave up its processor to wait (for a read, or for a lock).
long ThreadWaits() { return ThreadUsage().ru_nvcsw; }

// Passes every call on to the host DOS layer and adds up the time spent in its searches, so
// that the program's own share of a pass can be told from the DOS layer's.
class TimedDos : public Dos {
 public:
  explicit TimedDos(Dos& inner) : in_(inner) {}
  bool FindFirst(std::string_view spec, int attr, FindRecord& rec) override {
    return Timed([&] { return in_.FindFirst(spec, attr, rec); });
  }
  bool FindNext(FindRecord& rec) override {
    return Timed([&] { return in_.FindNext(rec); });
  }
  DosError ExtendedError() const override { return in_.ExtendedError(); }
  bool CurrentDrive(int& drive) override { return in_.CurrentDrive(drive); }
  bool CurrentDir(int drive, std::string& dir) override { return in_.CurrentDir(drive, dir); }
  bool Capacity(int drive, double& bytes) override { return in_.Capacity(drive, bytes); }
  bool SetCurrentDrive(int drive) override { return in_.SetCurrentDrive(drive); }
  bool ChangeDir(std::string_view path) override { return in_.ChangeDir(path); }
  std::string HostCurrentDir() override { return in_.HostCurrentDir(); }
  int ReadFile(std::string_view path, std::size_t maxBytes, std::string& bytes) override {
    return in_.ReadFile(path, maxBytes, bytes);
  }
  bool ReplaceFile(std::string_view path, std::string_view bytes, std::string& why) override {
    return in_.ReplaceFile(path, bytes, why);
  }
  void ScanBegin() override { in_.ScanBegin(); }
  void ScanEnd() override { in_.ScanEnd(); }
  void ScanFiles(std::string_view tail, int attr) override { in_.ScanFiles(tail, attr); }
  // The searches a pass takes in one step, so that the program takes the same way as untimed.
  bool FilesOf(std::string_view spec, int attr, DirFiles& out) override {
    return Timed([&] { return in_.FilesOf(spec, attr, out); });
  }
  bool SubDirsOf(std::string_view spec, int attr, DirSubDirs& out) override {
    return Timed([&] { return in_.SubDirsOf(spec, attr, out); });
  }

  double spent = 0;  // seconds in the searches

 private:
  template <class Call>
  bool Timed(Call call) {
    const auto t = std::chrono::steady_clock::now();
    const bool ok = call();
    spent += Seconds(t);
    return ok;
  }

  Dos& in_;
};

}  // namespace

int main(int argc, char** argv) {
  const int a = 1;
  if (argc <= a) {
    std::fprintf(stderr, "usage: %s <tree root> [files limit] [paths limit]\n", argv[0]);
    return 2;
  }
  const std::string root = argv[a];
  TextScreen screen;
  ScriptedKeyboard keys;
  SystemClock clock;
  RecordingInterpreter interp;
  HostDos hostDos({{'C', root}}, root);
  // Timing every search costs two clock reads per entry; TIMED=1 asks for it.
  const bool timed = std::getenv("TIMED") != nullptr;
  TimedDos timedDos(hostDos);
  Dos& host = timed ? static_cast<Dos&>(timedDos) : hostDos;
  State s(Services{screen, keys, clock, host, interp});

  testing::PrepareTables(s, argc > a + 1 ? std::atoi(argv[a + 1]) : 5000,
                         argc > a + 2 ? std::atoi(argv[a + 2]) : 32000);

  double pass1 = 0, pass2 = 0, cpu1 = 0, cpu2 = 0, dos1 = 0, sys1 = 0;
  long faults1 = 0, faults2 = 0, waits1 = 0;
  try {
    auto start = std::chrono::steady_clock::now();
    double cpu = ThreadCpuSeconds();
    const double sys = ThreadSystemSeconds();
    long faults = ThreadFaults();
    const long waits = ThreadWaits();
    GetDirInfo(s);
    faults1 = ThreadFaults() - faults;
    waits1 = ThreadWaits() - waits;
    pass1 = Seconds(start);
    dos1 = timedDos.spent;
    cpu1 = ThreadCpuSeconds() - cpu;
    sys1 = ThreadSystemSeconds() - sys;
    start = std::chrono::steady_clock::now();
    cpu = ThreadCpuSeconds();
    faults = ThreadFaults();
    GetFileInfo(s);
    pass2 = Seconds(start);
    cpu2 = ThreadCpuSeconds() - cpu;
    faults2 = ThreadFaults() - faults;
  } catch (const ProgramEnd& end) {
    for (int r = 1; r <= TextScreen::kRows; ++r) {
      std::string row = screen.RowText(r);
      row.erase(row.find_last_not_of(' ') + 1);
      if (!row.empty()) std::fprintf(stderr, "%s\n", row.c_str());
    }
    return end.code;
  }
  std::printf("directories %d files %lld bytes %.0f; scan %.3f s = %.3f + %.3f; main thread CPU "
              "%.3f s = %.3f + %.3f\n",
              s.DirTotal, static_cast<long long>(s.DirFileCnt[1]),
              static_cast<double>(s.DirBytes[1]), pass1 + pass2, pass1, pass2, cpu1 + cpu2, cpu1,
              cpu2);
  if (timed) {
    std::printf("system share of the directory pass %.3f s\n", sys1);
    std::printf("in DOS searches %.3f s = %.3f + %.3f\n", timedDos.spent, dos1,
                timedDos.spent - dos1);
    std::printf("page faults of the main thread %ld + %ld\n", faults1, faults2);
    std::printf("waits of the main thread in the directory pass %ld\n", waits1);
  }
  return 0;
}

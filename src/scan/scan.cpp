// A scan of the drive SlcdDrv in two passes. The directory pass walks the tree breadth-first,
// using the directory table itself as the queue. The file pass lists every row again with the
// file mask, totals each directory's own files, rolls the figures up into the ancestors and
// works out the two percentages.
#include "scan/scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/kept_texts.h"
#include "control/ends.h"
#include "control/startup.h"
#include "drvinfo/drvinfo.h"
#include "keyhit/keyhit.h"
#include "screen/lines.h"

namespace talveno {

namespace {

// Esc, looked at once per directory, abandons the scan and the program.
void CheckEsc(State& s) {
  KeyHit(s, s.KeyPressed, s.KeyChr1, s.KeyChr2);
  if (s.KeyPressed && s.KeyChr1 == "\x1b") {
    s.Scr.Cls();
    s.Scr.Locate(1, 1);
    s.Scr.PrintLine("TALVENO aborted");
    EndProgram(1);
  }
}

// The first non-blank character of a fixed text is a dot.
bool BeginsWithDot(std::string_view text) {
  const std::size_t at = text.find_first_not_of(' ');
  return at != std::string_view::npos && text[at] == '.';
}

// Ends the DOS layer's scan (its kept listings and its read-ahead) when a pass ends or is
// abandoned; the directory pass keeps it open for the file pass when it ends normally.
class ScanHint {
 public:
  explicit ScanHint(Dos& dos) : dos_(dos) {}
  ScanHint(const ScanHint&) = delete;
  ScanHint& operator=(const ScanHint&) = delete;
  ~ScanHint() {
    if (!keep_) dos_.ScanEnd();
  }
  void KeepOpen() { keep_ = true; }

 private:
  Dos& dos_;
  bool keep_ = false;
};

// Sets SrchSpec to the search text of `path` on `drive` ("C:" when empty) with SrchMask, and
// SrchAttr to "?"; returns SrchSpec.
const std::string& SetSearch(State& s, std::string& drive, const std::string& path) {
  if (drive.empty()) drive = "C:";
  std::string& spec = s.SrchSpec;
  spec.clear();
  spec.append(drive).append(path).append(s.SrchMask);
  s.SrchAttr = "?";
  return spec;
}

// The path texts of the rows whose sub-directories come later, kept while a pass takes the
// rows in order. The walk records a row's sub-directories after every row before it, so the
// parent of each row is the parent of the row before or one after it: the texts kept before a
// row's parent are no longer needed, and a row's path is its parent's text and its own name.
class ParentPaths {
 public:
  // The path of row `dir` (above 1) into `out`: its parent's text kept here and its name, else
  // formed from the parents' indexes.
  void Form(const State& s, int dir, std::string& out) {
    std::string_view parent;
    if (!kept_.Find(s.DirParent[static_cast<std::size_t>(dir)], parent)) {
      out = DirPathText(s, dir);
      return;
    }
    out.assign(parent).append(std::string_view(s.DirNm[static_cast<std::size_t>(dir)]));
  }
  // Keeps `path` as the path of row `dir`, taken after every row kept before.
  void Keep(int dir, std::string_view path) { kept_.Keep(dir, path); }

 private:
  KeptTexts kept_;
};

// Row `n` of the file table: the entry `name` listed with `info`.
void KeepFileRow(State& s, int n, std::string_view name, const FileInfoRec& info) {
  const auto nn = static_cast<std::size_t>(n);
  s.FileNm[nn] = name;
  s.FileSize[nn] = info.Size;
  AssembleThisFileDate(s, info);
  s.CurrentModule = "DrvInfo";
  s.FileDate[nn] = s.FileDateTxt;
  AssembleThisFileTime(s, info);
  s.CurrentModule = "DrvInfo";
  s.FileTime[nn] = s.FileTimeTxt;
  s.FileAttr[nn] = info.AttrTxt;
  s.FileLink[nn] = FileLinkId{info.linkDev, info.linkIno};
}

// The directory pass's listing of directory CurrPath with SrchMask in one step, where the DOS
// layer has it as one result: the file table gets the rows of its sub-directories, which are
// all SaveDirNames takes of it, and the listing ends as DrvInfo's ends (a listing of more
// entries than the files table holds ends the program with its report, the DOS error fields
// are left as the last find next leaves them). False, with nothing done, where the layer has
// no such result.
bool SubDirsAtOnce(State& s, DirSubDirs& found) {
  s.CurrentModule = "DrvInfo";
  const std::string& spec = SetSearch(s, s.SlcdDrv, s.CurrPath);
  OtptTopLine(s);
  s.CurrentModule = "DrvInfo";
  if (!s.DosSvc.SubDirsOf(spec, static_cast<unsigned char>(s.SrchAttr.At(1)), found)) return false;
  if (found.entries > static_cast<std::int64_t>(s.MaxNbFiles)) FilesExceeded(s);
  CaptureDosError(s);
  if (found.entries == 0) s.DosErrCode = 0;
  OtptTopLine(s);
  s.CurrentModule = "DrvInfo";
  GrowFileTables(s, static_cast<int>(found.dirs.size()));
  int n = 0;
  FileInfoRec info;
  for (const FindRecord& rec : found.dirs) {
    const std::string_view name = UpToNul(rec.name);
    if (!name.empty() && name[0] == '.') continue;
    FetchInfoOf(rec, info);
    if (info.Size < 0) continue;
    KeepFileRow(s, ++n, name.substr(0, 12), info);
  }
  s.FileCnt = n;
  return true;
}

}  // namespace

// --- The tree walk ---

void DrvInfo(State& s, std::string& drive, const std::string& path, int& fileCnt,
             bool dirsOnly) {
  s.CurrentModule = "DrvInfo";
  const std::string& spec = SetSearch(s, drive, path);
  OtptTopLine(s);
  s.CurrentModule = "DrvInfo";
  DirFetch(s, spec, s.SrchAttr.str(), s.FetchNm, s.FetchInfo, s.FetchCnt);
  s.CurrentModule = "DrvInfo";
  OtptTopLine(s);
  s.CurrentModule = "DrvInfo";
  if (!dirsOnly) GrowFileTables(s, s.FetchCnt);
  int n = 0;
  for (int j = 1; j <= s.FetchCnt; ++j) {
    const auto jj = static_cast<std::size_t>(j);
    const std::string_view name = s.FetchNm[jj];
    if (!name.empty() && name[0] == '.') continue;
    OtptTopLine(s);
    s.CurrentModule = "DrvInfo";
    const FileInfoRec& info = s.FetchInfo[jj];
    if (info.Size < 0) continue;
    if (dirsOnly && info.AttrTxt.At(2) != 'D') continue;
    ++n;
    if (static_cast<std::size_t>(n) >= s.FileNm.size()) GrowFileTables(s, n);
    KeepFileRow(s, n, name, info);
  }
  fileCnt = n;
}

void AssembleThisFileDate(State& s, const FileInfoRec& info) {
  s.CurrentModule = "AssembleThisFileDate";
  // The year as it is (5 for 2005, 100 for 2100), month and day in two digits.
  char buf[48];
  char* out = buf;
  if (info.Year >= 0 && info.Year < 10) {
    *out++ = static_cast<char>('0' + info.Year);
  } else {
    out = TwoDigits(out, info.Year);
  }
  *out++ = '-';
  out = TwoDigits(out, info.Month);
  *out++ = '-';
  out = TwoDigits(out, info.Day);
  AssignText(s.FileDateTxt, std::string_view(buf, static_cast<std::size_t>(out - buf)));
}

void AssembleThisFileTime(State& s, const FileInfoRec& info) {
  s.CurrentModule = "AssembleThisFileTime";
  char buf[48];
  char* out = TwoDigits(buf, info.Hour);
  *out++ = ':';
  out = TwoDigits(out, info.Minute);
  *out++ = ':';
  out = TwoDigits(out, info.Second);
  AssignText(s.FileTimeTxt, std::string_view(buf, static_cast<std::size_t>(out - buf)));
}

void SaveDirNames(State& s) {
  s.CurrentModule = "SaveDirNames";
  for (int i = 1; i <= s.FileCnt; ++i) {
    const auto ii = static_cast<std::size_t>(i);
    // Directories only (most entries are files, and the attribute is one look); then not
    // "." and "..".
    if (s.FileAttr[ii].At(2) != 'D') continue;
    const std::string_view name = TrimView(s.FileNm[ii].str());
    if (!name.empty() && name[0] == '.') continue;
    if (s.DirCnt >= s.MaxNbPaths) {
      TableFull(s, "Number of paths exceeded" + NumberItem(s.MaxNbPaths) +
                       "- Use /NP: to expand internal table size");
    }
    ++s.DirCnt;
    GrowWalkTables(s, s.DirCnt);
    const auto d = static_cast<std::size_t>(s.DirCnt);
    char dirNm[13] = {'\\'};
    const std::size_t n = std::min<std::size_t>(name.size(), 12);
    std::memcpy(dirNm + 1, name.data(), n);
    s.DirNm[d].assign(std::string_view(dirNm, n + 1));
    s.DirDate[d] = s.FileDate[ii];
    s.DirTime[d] = s.FileTime[ii];
    s.DirAttr[d] = s.FileAttr[ii];
    s.DirParent[d] = s.CurrDirNb;
  }
}

void ProcessDirs(State& s, DirSubDirs& found) {
  s.CurrentModule = "ProcessDirs";
  if (!SubDirsAtOnce(s, found)) DrvInfo(s, s.SlcdDrv, s.CurrPath, s.FileCnt, true);
  SaveDirNames(s);
}

void GetDirInfo(State& s) {
  s.CurrentModule = "GetDirInfo";
  s.DosSvc.ScanBegin();
  s.DosSvc.ScanFiles(s.FileMask, '?');
  ScanHint scan(s.DosSvc);
  s.SrchMask = s.DirMask;
  s.SrchAttr = "?";
  DirSubDirs found;
  if (!SubDirsAtOnce(s, found)) DrvInfo(s, s.SlcdDrv, s.CurrPath, s.FileCnt, true);
  s.CurrentModule = "GetDirInfo";
  OtptTopLine(s);
  s.CurrentModule = "GetDirInfo";
  s.DirCnt = 1;
  s.CurrDirNb = 1;
  GrowWalkTables(s, 1);
  s.DirNm[1] = "\\";
  SaveDirNames(s);
  s.CurrentModule = "GetDirInfo";
  ParentPaths paths;
  paths.Keep(1, {});
  s.CurrDirNb = 2;
  while (s.CurrDirNb <= s.DirCnt) {
    CheckEsc(s);
    s.CurrentModule = "GetDirInfo";
    paths.Form(s, s.CurrDirNb, s.CurrPath);
    // The directory about to be listed, at row 25 from column 31 over the 50 blanks.
    SelectColor(s, State::ColorTopBotLine);
    OtptField25(s, TrimView(s.CurrPath));
    OtptTopLine(s);
    s.CurrentModule = "GetDirInfo";
    const int rows = s.DirCnt;
    ProcessDirs(s, found);
    if (s.DirCnt > rows) paths.Keep(s.CurrDirNb, s.CurrPath);
    s.CurrentModule = "GetDirInfo";
    ++s.CurrDirNb;
    OtptTopLine(s);
    s.CurrentModule = "GetDirInfo";
  }
  s.DirTotal = s.CurrDirNb - 1;
  scan.KeepOpen();
}

// --- The directory table's paths ---

std::string DirPathText(const State& s, int dir) {
  if (dir <= 1) return std::string(1, '\\');
  // The length first, then each name from `dir` up to the root's child, filled in from the end.
  std::size_t length = 0;
  for (int d = dir; d > 1; d = s.DirParent[static_cast<std::size_t>(d)])
    length += s.DirNm[static_cast<std::size_t>(d)].size();
  std::string path(length, '\\');
  for (int d = dir; d > 1; d = s.DirParent[static_cast<std::size_t>(d)]) {
    const std::string_view name = s.DirNm[static_cast<std::size_t>(d)];
    length -= name.size();
    std::memcpy(path.data() + length, name.data(), name.size());
  }
  return path;
}

std::string DirParentPathText(const State& s, int dir) {
  if (dir <= 1) return {};
  return DirPathText(s, s.DirParent[static_cast<std::size_t>(dir)]);
}

std::pair<int, int> ChildRows(const State& s, int parent) {
  const int total = std::min(s.DirTotal, static_cast<int>(s.DirParent.size()) - 1);
  if (total < 1) return {1, 1};
  const auto first = s.DirParent.begin() + 1;
  const auto last = s.DirParent.begin() + 1 + total;
  const auto [lo, hi] = std::equal_range(first, last, parent);
  return {static_cast<int>(lo - s.DirParent.begin()), static_cast<int>(hi - s.DirParent.begin())};
}

int DirNbOfPath(const State& s, std::string_view path) {
  if (path.empty()) return 0;
  if (path[0] != '\\' || s.DirTotal < 1) return -1;
  int dir = 1;
  // Name by name from the root, each with the backslash before it, as DirNm holds it.
  for (std::size_t at = path.size() == 1 ? 1 : 0; at < path.size();) {
    const std::size_t end = std::min(path.find('\\', at + 1), path.size());
    const std::string_view name = path.substr(at, end - at);
    if (name.size() < 2) return -1;
    const auto [first, last] = ChildRows(s, dir);
    int found = -1;
    for (int i = first; i < last && found < 0; ++i)
      if (s.DirNm[static_cast<std::size_t>(i)] == name) found = i;
    if (found < 0) return -1;
    dir = found;
    at = end;
  }
  return dir;
}

// --- Sizes, counts and percentages ---

namespace {

// The files of directory CurrDirNb (path CurrPath) summed in one step where the DOS layer
// has them as one result: the figures, and the last file's name at row 25, that listing and
// summing entry by entry give. False, with nothing done, where it has none, or where the
// listing would overflow the files table (which then ends the scan as it does).
bool SumFilesAtOnce(State& s) {
  const std::string& spec = SetSearch(s, s.SlcdDrv, s.CurrPath);
  DirFiles files;
  if (!s.DosSvc.FilesOf(spec, static_cast<unsigned char>(s.SrchAttr.At(1)), files) ||
      files.entries > static_cast<std::int64_t>(s.MaxNbFiles))
    return false;
  OtptTopLine(s);
  if (files.files > 0) {
    SelectColor(s, State::ColorTopBotLine);
    OtptField25(s, TrimView(files.lastName));
  }
  s.FileCnt = files.files;
  s.SumFiles = files.files;
  s.SumBytes = files.bytes;
  const auto d = static_cast<std::size_t>(s.CurrDirNb);
  s.DirFileCnt[d] += s.SumFiles;
  s.DirBytes[d] = s.DirBytes[d] + s.SumBytes;
  return true;
}

}  // namespace

void GetFileInfo(State& s) {
  s.CurrentModule = "GetFileInfo";
  ScanHint scan(s.DosSvc);
  s.SrchMask = s.FileMask;
  s.SrchAttr = "?";
  s.CurrPath.clear();
  s.LinksCounted.clear();
  s.CurrDirNb = 1;
  if (!SumFilesAtOnce(s)) {
    DrvInfo(s, s.SlcdDrv, s.CurrPath, s.FileCnt);
    OtptTopLine(s);
    SumFileSizes(s);
  }
  ParentPaths paths;
  paths.Keep(1, {});
  s.CurrDirNb = 2;
  while (s.CurrDirNb <= s.DirTotal) {
    CheckEsc(s);
    OtptTopLine(s);
    paths.Form(s, s.CurrDirNb, s.CurrPath);
    ProcessFiles(s);
    if (const auto [first, end] = ChildRows(s, s.CurrDirNb); first < end)
      paths.Keep(s.CurrDirNb, s.CurrPath);
    ++s.CurrDirNb;
    OtptTopLine(s);
  }
  s.DirTotal = s.CurrDirNb - 1;
  std::unordered_set<FileLinkId, FileLinkIdHash>().swap(s.LinksCounted);
  s.DosSvc.ScanEnd();
  // The roll-up's columns are made only now, when the scan's own memory is given back.
  GrowPathTables(s, s.DirTotal);
  DiskCapacity(s);
  ComputeDirSize(s);
  ComputePctDisk(s);
}

void ProcessFiles(State& s) {
  s.CurrentModule = "ProcessFiles";
  if (SumFilesAtOnce(s)) return;
  DrvInfo(s, s.SlcdDrv, s.CurrPath, s.FileCnt);
  SumFileSizes(s);
}

void SumFileSizes(State& s) {
  s.CurrentModule = "SumFileSizes";
  s.SumBytes = 0;
  s.SumFiles = 0;
  for (int i = 1; i <= s.FileCnt; ++i) {
    const auto ii = static_cast<std::size_t>(i);
    if (BeginsWithDot(s.FileNm[ii].str()) || s.FileAttr[ii].At(2) != ' ') continue;
    OtptCurrFileNm(s, i);
    ++s.SumFiles;
    // A file of several names counts its bytes at the first of them this scan meets.
    const FileLinkId& link = s.FileLink[ii];
    if (link.Linked() && !s.LinksCounted.insert(link).second) continue;
    // The exact sum, rounded once to single precision.
    s.SumBytes = static_cast<float>(static_cast<double>(s.SumBytes) +
                                    static_cast<double>(s.FileSize[ii]));
  }
  const auto d = static_cast<std::size_t>(s.CurrDirNb);
  s.DirFileCnt[d] += s.SumFiles;
  s.DirBytes[d] = s.DirBytes[d] + s.SumBytes;
}

void ComputeDirSize(State& s) {
  s.CurrentModule = "ComputeDirSize";
  s.BottomLineMsg = "Computing Directory Sizes";
  OtptBottomLine(s);
  const int total = s.DirTotal;
  // The children of a row are the rows the walk recorded side by side with it in DirParent,
  // in increasing order. Every row below a directory has a higher index, so going from the
  // last row up finishes the children before their parent; they are added in increasing
  // order, one by one in single precision, so the totals are the same bit for bit as a search
  // of the whole table for them.
  for (int i = total; i >= 2; --i) {
    const auto ii = static_cast<std::size_t>(i);
    const auto [first, last] = ChildRows(s, i);
    for (int j = first; j < last; ++j) {
      const auto jj = static_cast<std::size_t>(j);
      s.DirBytes[ii] = s.DirBytes[ii] + s.DirBytes[jj];
      s.DirFileCnt[ii] += s.DirFileCnt[jj];
      s.DirSubCnt[ii] += 1;
    }
    for (int j = first; j < last; ++j) s.DirSubCnt[ii] += s.DirSubCnt[static_cast<std::size_t>(j)];
  }
  if (total >= 1) {
    const auto [first, last] = ChildRows(s, 1);
    for (int j = first; j < last; ++j) {
      const auto jj = static_cast<std::size_t>(j);
      s.DirBytes[1] = s.DirBytes[1] + s.DirBytes[jj];
      s.DirFileCnt[1] += s.DirFileCnt[jj];
    }
    s.DirSubCnt[1] = total - 1;
  }
}

void ComputePctDisk(State& s) {
  s.CurrentModule = "ComputePctDisk";
  const double rootBytes = s.DirTotal >= 1 ? s.DirBytes[1] : 0.0;
  for (int i = 1; i <= s.DirTotal; ++i) {
    const auto ii = static_cast<std::size_t>(i);
    const double bytes = s.DirBytes[ii];
    // Nothing to divide by (no file matched, or a file system that reports no size): 0.
    s.DirPctUsed[ii] = rootBytes == 0 ? 0.0f : static_cast<float>(bytes / rootBytes * 100.0);
    s.DirPctDisk[ii] = s.DiskCap == 0 ? 0.0f : static_cast<float>(bytes * 100.0 / s.DiskCap);
  }
}

}  // namespace talveno

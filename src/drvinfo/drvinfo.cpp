// The module DRVINFO: one directory listing at a time through find first / find next, the
// capacity of the drive being scanned, and the drive and directory current at start-up.
#include "drvinfo/drvinfo.h"

#include <string_view>

#include "control/ends.h"
#include "control/startup.h"

namespace talveno {

namespace {

// A failed listing call: the search text, the caller's line, then the DOS report.
[[noreturn]] void ListingFailed(State& s, const char* what) {
  s.Scr.PrintLine("FSpCopy$ = " + s.FSpCopy);
  s.Scr.PrintLine(what);
  OtptDOSError(s);
}

}  // namespace

void DecodeDosDate(std::uint16_t d, FileInfoRec& info) {
  int year = ((d & 0x7FFF) / 512) + 80;
  if (d & 0x8000) year += 64;
  if (year > 99) year -= 100;
  info.Year = year;
  info.Month = ((d & 0x7FFF) / 32) & 15;
  info.Day = d & 31;
}

void DecodeDosTime(std::uint16_t t, FileInfoRec& info) {
  info.Hour = (t & 0x7FFF) / 2048 + ((t & 0x8000) ? 16 : 0);
  info.Minute = ((t & 0x7FFF) / 32) & 63;
  info.Second = (t & 31) * 2;
}

namespace {

// The six attribute letters, a blank where a bit is clear, for each of the 64 combinations of
// the six bits.
struct AttrTable {
  char text[64][6];
  constexpr AttrTable() : text() {
    constexpr struct {
      std::uint8_t bit;
      char letter;
    } kLetters[6] = {{dosattr::Archive, 'A'}, {dosattr::Directory, 'D'}, {dosattr::Hidden, 'H'},
                     {dosattr::ReadOnly, 'R'}, {dosattr::System, 'S'}, {dosattr::Volume, 'V'}};
    for (int a = 0; a < 64; ++a)
      for (int k = 0; k < 6; ++k) text[a][k] = (a & kLetters[k].bit) ? kLetters[k].letter : ' ';
  }
};
constexpr AttrTable kAttrLetters;

// The letters of `attr`, a view into the table.
std::string_view Letters(std::uint8_t attr) { return {kAttrLetters.text[attr & 0x3F], 6}; }

}  // namespace

std::string AttrLetters(std::uint8_t attr) { return std::string(Letters(attr)); }

void FilesExceeded(State& s) {
  TableFull(s, "Number of files exceeded" + NumberItem(s.MaxNbFiles) +
                   "- Use /NF: to expand internal table size");
}

void FetchInfoOf(const FindRecord& rec, FileInfoRec& info) {
  // 64 bits from the listing on, so files of 2 GiB and more count at their size.
  info.Size = static_cast<std::int64_t>(rec.size);
  info.AttrTxt = Letters(rec.attr);
  DecodeDosDate(rec.date, info);
  DecodeDosTime(rec.time, info);
  info.linkDev = rec.linkDev;
  info.linkIno = rec.linkIno;
}

void DirFetch(State& s, const std::string& FSp, std::string_view SrchAttrTxt,
              std::vector<ShortText<12>>& FetchNm, std::vector<FileInfoRec>& FetchInfo,
              int& FetchCnt) {
  s.CurrentModule = "DirFetch";
  s.FSpCopy = FSp;
  // The find record is this call's own: the Dos interface hands each search its record, so
  // there is no transfer address to point and that step cannot fail here.
  FindRecord rec;
  const int attr = SrchAttrTxt.empty() ? 0 : static_cast<unsigned char>(SrchAttrTxt[0]);
  // The Dos layer reads the search text up to its first NUL, as DOS does; the message
  // shows it without one.
  if (!s.DosSvc.FindFirst(s.FSpCopy, attr, rec)) {
    CaptureDosError(s);
    if (s.DosErrCode == doserr::NoMoreFiles) {
      s.DosErrCode = 0;
      FetchCnt = 0;
      return;
    }
    ListingFailed(s, "DOS call to get first file match failed");
  }
  FetchCnt = 0;
  s.DosErrCode = 0;
  const int last = s.MaxNbFiles;  // the files limit
  for (;;) {
    if (FetchCnt >= last) FilesExceeded(s);
    ++FetchCnt;
    const auto i = static_cast<std::size_t>(FetchCnt);
    if (i >= FetchNm.size() || i >= FetchInfo.size()) GrowFetchTables(s, FetchNm, FetchInfo, FetchCnt);
    FetchNm[i].assign(UpToNul(rec.name));
    FetchInfoOf(rec, FetchInfo[i]);
    if (!s.DosSvc.FindNext(rec)) {
      CaptureDosError(s);
      if (s.DosErrCode == doserr::NoMoreFiles) return;
      ListingFailed(s, "DOS call to get next file match failed");
    }
  }
}

void DiskCapacity(State& s) {
  s.CurrentModule = "DiskCapacity";
  // The drive being scanned (0 = A), as the percentages of total space are for that drive.
  int drive = 2;  // C:, as DrvInfo takes an empty drive text
  if (!s.SlcdDrv.empty()) drive = static_cast<unsigned char>(UpperAscii(s.SlcdDrv)[0]) - 'A';
  double bytes = 0;
  if (!s.DosSvc.Capacity(drive, bytes)) {
    CaptureDosError(s);
    s.Scr.PrintLine("DOS call to get current drive capacity failed");
    OtptDOSError(s);
  }
  s.DiskCap = bytes;
}

void GetStartDrv(State& s) {
  int drive = 0;
  if (!s.DosSvc.CurrentDrive(drive)) {
    CaptureDosError(s);
    s.Scr.PrintLine("DOS call to get default drive failed");
    OtptDOSError(s);
  }
  s.StartDrvNb = drive;
  s.StartDrv = std::string(1, static_cast<char>('A' + drive)) + ":";
}

void GetStartDir(State& s) {
  s.DirBuf = std::string(65, ' ');
  std::string dir;
  if (!s.DosSvc.CurrentDir(s.StartDrvNb + 1, dir)) {
    CaptureDosError(s);
    s.Scr.PrintLine("DOS call to get current directory failed");
    OtptDOSError(s);
  }
  s.DirBuf = UpToNul(dir);
  s.StartDir = "\\" + s.DirBuf;
  s.StartPath = s.StartDrv + s.StartDir;
  if (s.StartPath.back() != '\\') s.StartPath += '\\';
}

}  // namespace talveno

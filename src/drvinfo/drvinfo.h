// The module DRVINFO: directory listings, the drive capacity, and the start-up drive and
// directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "control/state.h"

namespace talveno {

// Lists the entries matching `FSp` (drive + path + mask) into FetchNm/FetchInfo 1..FetchCnt.
void DirFetch(State& s, const std::string& FSp, std::string_view SrchAttrTxt,
              std::vector<ShortText<12>>& FetchNm, std::vector<FileInfoRec>& FetchInfo,
              int& FetchCnt);
// The record of one listed entry as DirFetch keeps it in FetchInfo.
void FetchInfoOf(const FindRecord& rec, FileInfoRec& info);
// Ends the program with the report of a listing of more than MaxNbFiles entries.
[[noreturn]] void FilesExceeded(State& s);
// Sets DiskCap to the capacity in bytes of the drive being scanned (SlcdDrv).
void DiskCapacity(State& s);
// Sets StartDrvNb and StartDrv.
void GetStartDrv(State& s);
// Sets DirBuf, StartDir and StartPath.
void GetStartDir(State& s);

// Decodes packed DOS date and time words into a FileInfoRec's fields.
void DecodeDosDate(std::uint16_t d, FileInfoRec& info);
void DecodeDosTime(std::uint16_t t, FileInfoRec& info);
// The six attribute letters of an attribute byte.
std::string AttrLetters(std::uint8_t attr);

}  // namespace talveno

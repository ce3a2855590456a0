// Where one file's stamp goes on Windows, call by call, beside what a folder listing costs per
// file: run under Wine by scripts/windows-start-bench.sh over a synthetic set's folder. Each way
// is timed over the same files (at most 500 of the folder), in turn, for a few rounds; prints
// the median microseconds per file of each. Usage: stamp_parts FOLDER [rounds]
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/read_only_file.h"
#include "platform/text.h"

namespace {

double nowUs() {
  LARGE_INTEGER f, t;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * 1e6 / static_cast<double>(f.QuadPart);
}

HANDLE openForStamp(const std::wstring& path) {
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

using QueryInformationFile = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG,
                                              FILE_INFORMATION_CLASS);

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: stamp_parts FOLDER [rounds]\n");
    return 2;
  }
  const std::wstring folder = argv[1];
  const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 5;
  std::vector<std::wstring> files;
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return 1;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      files.push_back(folder + L"\\" + found.cFileName);
  } while (FindNextFileW(find, &found) && files.size() < 500);
  FindClose(find);
  if (files.empty()) return 1;
  const auto query = reinterpret_cast<QueryInformationFile>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile"));

  // Each way: its name, and what it does for one file (the listings do their folder's share).
  const std::vector<std::pair<const char*, std::function<void(const std::wstring&)>>> ways = {
      {"open and close", [](const std::wstring& p) { CloseHandle(openForStamp(p)); }},
      {"  + standard, basic, internal information",
       [&](const std::wstring& p) {
         HANDLE h = openForStamp(p);
         FILE_STANDARD_INFO standard;
         FILE_BASIC_INFO basic;
         FILE_INTERNAL_INFORMATION internal;
         IO_STATUS_BLOCK io;
         GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard);
         GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic);
         query(h, &io, &internal, sizeof internal, FileInternalInformation);
         CloseHandle(h);
       }},
      {"  + GetFileInformationByHandle, basic",
       [](const std::wstring& p) {
         HANDLE h = openForStamp(p);
         BY_HANDLE_FILE_INFORMATION info;
         FILE_BASIC_INFO basic;
         GetFileInformationByHandle(h, &info);
         GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic);
         CloseHandle(h);
       }},
      {"  + the volume's serial alone",
       [](const std::wstring& p) {
         HANDLE h = openForStamp(p);
         DWORD serial;
         GetVolumeInformationByHandleW(h, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0);
         CloseHandle(h);
       }},
      {"platform::StampOf",
       [](const std::wstring& p) { (void)platform::StampOf(platform::Narrow(p)); }},
      {"GetFileAttributesExW (no file id)",
       [](const std::wstring& p) {
         WIN32_FILE_ATTRIBUTE_DATA data;
         GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &data);
       }},
  };
  std::vector<std::vector<double>> perFile(ways.size() + 1);
  for (int r = 0; r < rounds; ++r) {
    for (size_t k = 0; k < ways.size(); ++k) {
      const double t0 = nowUs();
      for (const std::wstring& path : files) ways[k].second(path);
      perFile[k].push_back((nowUs() - t0) / static_cast<double>(files.size()));
    }
    // The whole folder's file information (sizes, all four times, file ids) in one listing.
    const double t0 = nowUs();
    HANDLE dir = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    std::vector<char> buffer(256 * 1024);
    size_t entries = 0;
    // (bounded: a listing that started again and again would never end)
    for (FILE_INFO_BY_HANDLE_CLASS what = FileIdBothDirectoryRestartInfo;
         entries < 1000000 &&
         GetFileInformationByHandleEx(dir, what, buffer.data(), static_cast<DWORD>(buffer.size()));
         what = FileIdBothDirectoryInfo) {
      for (size_t at = 0;;) {
        const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
        ++entries;
        if (entry->NextEntryOffset == 0) break;
        at += entry->NextEntryOffset;
      }
    }
    CloseHandle(dir);
    perFile[ways.size()].push_back((nowUs() - t0) /
                                   static_cast<double>(std::max<size_t>(entries, 1)));
  }
  std::printf("%zu files of %ls, %d rounds, median microseconds per file:\n", files.size(),
              folder.c_str(), rounds);
  for (size_t k = 0; k <= ways.size(); ++k) {
    std::vector<double>& xs = perFile[k];
    std::sort(xs.begin(), xs.end());
    std::printf("  %-45s %8.1f\n",
                k < ways.size() ? ways[k].first : "folder listing (FileIdBothDirectoryInfo)",
                xs[xs.size() / 2]);
  }
  return 0;
}

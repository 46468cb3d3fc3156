// Prints what an executable's resources say about it: the fixed version,
// every string of its version record with the translation, and its icon.
//   verinfo <file.exe>
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

// Dumps an executable's version record and icon group as text lines on standard output. The
// version record is copied into one buffer, and the pointers VerQueryValueA hands back point into
// it, so the buffer must outlive the prints. The translation pair has to be read before the
// strings, because it names the table they sit in. The icon part then maps the same file as data
// and is skipped, with the exit code still 0, when no group is found.
const char* kStrings[] = {"CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
                          "LegalTrademarks", "OriginalFilename", "ProductName", "ProductVersion", "Comments"};

#pragma pack(push, 2)
// Matches one 14-byte entry of the icon group resource. The 2-byte packing matters: default
// alignment would round the size up to 16, and e[1] onwards would be read from the wrong place.
struct GroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bits;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

// Stores the language through the pointer passed as out. Returning FALSE ends the enumeration, so
// a later language cannot overwrite the first.
BOOL CALLBACK FirstLanguage(HMODULE, LPCSTR, LPCSTR, WORD lang, LONG_PTR out) {
  *reinterpret_cast<WORD*>(out) = lang;
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  DWORD handle = 0, size = GetFileVersionInfoSizeA(argv[1], &handle);
  if (!size) return 1;
  std::vector<char> data(size);
  if (!GetFileVersionInfoA(argv[1], 0, size, data.data())) return 1;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &len);
  std::printf("FixedFileVersion=%u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
              HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
  std::printf("FixedProductVersion=%u.%u.%u.%u\n", HIWORD(fixed->dwProductVersionMS),
              LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS));
  std::printf("FileFlagsMask=0x%lX\nFileFlags=%lu\nFileOS=%lu\nFileType=%lu\nFileSubtype=%lu\n",
              fixed->dwFileFlagsMask, fixed->dwFileFlags, fixed->dwFileOS, fixed->dwFileType, fixed->dwFileSubtype);
  WORD* trans = nullptr;
  VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&trans), &len);
  char table[16];
  // Two words become eight hex digits: 0x0409 and 0x04E4 give 040904E4, the table name that the
  // queries below need.
  std::snprintf(table, sizeof table, "%04X%04X", trans[0], trans[1]);
  std::printf("StringTable=%s\n", table);
  for (const char* name : kStrings) {
    char query[128];
    std::snprintf(query, sizeof query, "\\StringFileInfo\\%s\\%s", table, name);
    char* value = nullptr;
    // A string that the table lacks prints no line.
    if (VerQueryValueA(data.data(), query, reinterpret_cast<void**>(&value), &len)) std::printf("%s=%s\n", name, value);
  }
  std::printf("Translation=0x%04X 0x%04X\n", trans[0], trans[1]);

  HMODULE m = LoadLibraryExA(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
  HRSRC group = m ? FindResourceA(m, "MAINICON", MAKEINTRESOURCEA(14)) : nullptr;  // RT_GROUP_ICON
  if (group) {
    const BYTE* g = static_cast<const BYTE*>(LockResource(LoadResource(m, group)));
    // The group starts with three words, the last being the count, so the entries begin at byte 6.
    WORD count = *reinterpret_cast<const WORD*>(g + 4);
    const GroupEntry* e = reinterpret_cast<const GroupEntry*>(g + 6);
    std::printf("IconImages=%u\n", count);
    for (WORD i = 0; i < count; ++i)
      std::printf("Icon=%ux%u %u bits %u colours\n", e[i].width, e[i].height, e[i].bits, e[i].colours);
    WORD language = 0;
    EnumResourceLanguagesA(m, MAKEINTRESOURCEA(14), "MAINICON", FirstLanguage, reinterpret_cast<LONG_PTR>(&language));
    std::printf("IconLanguage=0x%04X\n", language);
  }
  return 0;
}

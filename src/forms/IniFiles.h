// TIniFile: reads values from an initialization file; never writes it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

class TIniFile {
 public:
  // Only records the path: the file need not exist. It is read when a
  // value is first asked for, and once.
  explicit TIniFile(const std::string& FileName);
  ~TIniFile();
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  // The stored value, or Default when the file, section or key is absent;
  // a key present with an empty value gives "".
  std::string ReadString(const std::string& Section, const std::string& Ident,
                         const std::string& Default) const;
  // The value converted as StrToIntDef does, or Default.
  std::int32_t ReadInteger(const std::string& Section, const std::string& Ident,
                           std::int32_t Default) const;

 private:
  plat::ProfileId FProfile;
};

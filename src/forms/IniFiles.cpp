#include "forms/IniFiles.h"

#include "forms/SysUtils.h"
#include "platform/platform.h"

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) const {
  return plat::ReadProfileString(Section, Ident, Default, FFileName);
}

std::int32_t TIniFile::ReadInteger(const std::string& Section, const std::string& Ident,
                                   std::int32_t Default) const {
  return StrToIntDef(ReadString(Section, Ident, ""), Default);
}

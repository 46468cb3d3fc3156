/*
 * Reads settings through a platform profile held from constructor to destructor, with each value
 * looked up by section and key.
 */
#include "forms/IniFiles.h"

#include "forms/SysUtils.h"

TIniFile::TIniFile(const std::string& FileName) : FProfile(plat::OpenProfile(FileName)) {}

TIniFile::~TIniFile() { plat::CloseProfile(FProfile); }

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) const {
  return plat::ReadProfileString(FProfile, Section, Ident, Default);
}

std::int32_t TIniFile::ReadInteger(const std::string& Section, const std::string& Ident,
                                   std::int32_t Default) const {
  // The empty text stands in for an absent key and is no number, so Default results.
  return StrToIntDef(ReadString(Section, Ident, ""), Default);
}

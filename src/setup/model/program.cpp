/*
 * Finds the program beside the running command and accepts it only if a version record inside its
 * ELF file carries both this build's title and its version. FindProgram builds the path,
 * IsThisProgram asks ReadElfSection for the record's bytes, and ReadSection walks the section
 * headers in the 32-bit or 64-bit layout. A file that cannot be parsed counts as not being the
 * program.
 */
#include "setup/model/program.h"

#include <elf.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "identity.h"

namespace setup {
namespace {

constexpr char kRecordSection[] = ".vornhale.version";

template <typename Ehdr, typename Shdr>
bool ReadSection(std::ifstream& in, const std::string& name, std::string& bytes) {
  Ehdr eh;
  if (!in.seekg(0) || !in.read(reinterpret_cast<char*>(&eh), sizeof eh)) return false;
  // The headers are read straight into Shdr, so the file's entry size must match it; a file with
  // no sections fails here too, since no index is below 0.
  if (eh.e_shentsize != sizeof(Shdr) || eh.e_shstrndx >= eh.e_shnum || eh.e_shnum > 4096) return false;
  auto header = [&](unsigned i, Shdr& sh) {
    return static_cast<bool>(in.seekg(static_cast<std::streamoff>(eh.e_shoff + i * sizeof(Shdr))) &&
                             in.read(reinterpret_cast<char*>(&sh), sizeof sh));
  };
  auto read = [&](std::uint64_t offset, std::uint64_t size, std::string& out) {
    if (size > (1u << 20)) return false;  // a version record is small
    out.resize(size);
    return static_cast<bool>(in.seekg(static_cast<std::streamoff>(offset)) && in.read(&out[0], size));
  };
  Shdr names;
  std::string table;
  if (!header(eh.e_shstrndx, names) || !read(names.sh_offset, names.sh_size, table)) return false;
  for (unsigned i = 0; i < eh.e_shnum; ++i) {
    Shdr sh;
    if (!header(i, sh)) return false;
    // The offset into the name table is checked first, and std::string's closing NUL stops strcmp
    // even if the table itself lacks one.
    if (sh.sh_name >= table.size() || std::strcmp(table.c_str() + sh.sh_name, name.c_str()) != 0) continue;
    // A NOBITS section takes up no bytes in the file, so there is nothing to read at its offset.
    return sh.sh_type != SHT_NOBITS && read(sh.sh_offset, sh.sh_size, bytes);
  }
  return false;
}

}  // namespace

bool ReadElfSection(const std::string& file, const std::string& name, std::string& bytes) {
  std::ifstream in(file, std::ios::binary);
  unsigned char ident[EI_NIDENT];
  // Header fields are used as read, without byte swapping, so big-endian files are turned away.
  if (!in.read(reinterpret_cast<char*>(ident), sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0 ||
      ident[EI_DATA] != ELFDATA2LSB)
    return false;
  if (ident[EI_CLASS] == ELFCLASS64) return ReadSection<Elf64_Ehdr, Elf64_Shdr>(in, name, bytes);
  if (ident[EI_CLASS] == ELFCLASS32) return ReadSection<Elf32_Ehdr, Elf32_Shdr>(in, name, bytes);
  return false;
}

bool IsThisProgram(const std::string& file) {
  // The record is "Key=Value" strings, each ended by a NUL.
  std::string record;
  if (!ReadElfSection(file, kRecordSection, record)) return false;
  bool title = false, version = false;
  // For A=1 NUL B=2 NUL the fields are cut at 0 to 3 and 4 to 7, and at 8 the loop ends; a last
  // field without a NUL runs to the end.
  for (std::size_t at = 0; at < record.size();) {
    std::size_t end = record.find('\0', at);
    if (end == std::string::npos) end = record.size();
    const std::string field = record.substr(at, end - at);
    title = title || field == std::string("InternalName=") + VORNHALE_TITLE;
    version = version || field == std::string("FileVersion=") + VORNHALE_VERSION;
    at = end + 1;
  }
  return title && version;
}

Status FindProgram(const std::string& self_file, std::string& found) {
  // Our own file, links resolved: a link to this command elsewhere must
  // not make whatever sits beside the link the program.
  char self[PATH_MAX];
  if (!realpath(self_file.c_str(), self)) return Failed("cannot find this command's own file");
  const std::string own = self;
  const std::string program = own.substr(0, own.rfind('/') + 1) + "vornhale";
  if (access(program.c_str(), X_OK) != 0)
    return Failed("cannot find the vornhale program beside this command (" + program + ")");
  if (!IsThisProgram(program))
    return Failed(program + " is not the vornhale program " VORNHALE_VERSION
                            " (its version record says otherwise): reinstall the package");
  found = program;
  return Done();
}

}  // namespace setup

#include "setup/model/unicode.h"

#include <locale.h>
#include <wchar.h>
#include <wctype.h>

namespace setup {
namespace {

// Made once (making a locale reads its files, and a log has thousands of
// cells), and kept: vornhale-setup's one piece of process-wide state.
locale_t Utf8() {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return utf8;
}

}  // namespace

bool IsLetterOrDigit(long cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
  const locale_t utf8 = Utf8();
  return utf8 && iswalnum_l(static_cast<wint_t>(cp), utf8);
}

int ColumnsOf(long cp) {
  const locale_t utf8 = Utf8();
  if (!utf8) return cp >= 0x20 && cp < 0x7F ? 1 : -1;
  const locale_t before = uselocale(utf8);
  const int columns = wcwidth(static_cast<wchar_t>(cp));
  uselocale(before);
  return columns;
}

}  // namespace setup

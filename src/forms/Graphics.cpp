/*
 * Turns the colours and font settings of a window description into what the platform draws with.
 * System colours stay symbolic until ColorToRGB looks them up, and TFont holds plain settings from
 * which Handle makes a platform font when one is needed.
 */
#include "forms/Graphics.h"

#include "forms/FormReader.h"
#include "forms/SysUtils.h"

plat::Color ColorToRGB(TColor color) {
  // All eight top bits must be set; the low byte is then the index. clBtnFace, index 15, is served
  // by the default, as is any index not listed.
  if ((color & clSystemColor) == clSystemColor) {
    switch (color & 0xFF) {
      case 8: return plat::SysColor(plat::SystemColor::WindowText);
      case 9: return plat::SysColor(plat::SystemColor::CaptionText);
      default: return plat::SysColor(plat::SystemColor::BtnFace);
    }
  }
  return static_cast<plat::Color>(color) & 0xFFFFFF;
}

TColor ColorFromValue(const DfmValue& value) {
  if (value.kind == DfmValue::Kind::Integer) return static_cast<TColor>(value.integer);
  const std::string name = value.AsIdent();
  static const struct {
    const char* name;
    TColor color;
  } names[] = {{"clWindowText", clWindowText}, {"clCaptionText", clCaptionText},
               {"clBtnFace", clBtnFace},       {"clBlack", clBlack},
               {"clWhite", clWhite}};
  for (const auto& n : names)
    if (name == n.name) return n.color;
  throw ReadErrorAt(value.line, "unknown colour " + name);
}

bool TFont::SetProperty(const std::string& sub, const DfmValue& value) {
  if (sub == "Name") {
    Name = value.AsString();
  } else if (sub == "Height") {
    Height = value.AsInt();
  } else if (sub == "Color") {
    Color = ColorFromValue(value);
  } else if (sub == "Charset") {
    // Any value other than the two names must pass as an integer; AsInt is called for that check
    // alone.
    if (value.kind != DfmValue::Kind::Identifier || (value.text != "DEFAULT_CHARSET" && value.text != "ANSI_CHARSET"))
      value.AsInt();
  } else if (sub == "Style") {
    if (value.kind != DfmValue::Kind::Set)
      throw ReadErrorAt(value.line, "a set of styles was expected");
    // The set replaces the former style, so an empty one turns bold off.
    Bold = false;
    for (const std::string& s : value.set) {
      if (s == "fsBold") Bold = true;
      else throw ReadErrorAt(value.line, "unsupported font style " + s);
    }
  } else {
    return false;
  }
  return true;
}

plat::FontId TFont::Handle() {
  // Color is not compared, because the platform font does not depend on it. A handle of 0 is asked
  // for again at the next call.
  if (!FHandle || FHandleName != Name || FHandleHeight != Height || FHandleBold != Bold) {
    FHandle = plat::CreateFont(Name, Height, Bold);
    FHandleName = Name;
    FHandleHeight = Height;
    FHandleBold = Bold;
  }
  return FHandle;
}

void TFont::TextExtent(const std::string& text, int& width, int& height) {
  plat::TextExtent(Handle(), text, width, height);
}

#include "forms/Graphics.h"

#include <cctype>

#include "forms/FormReader.h"
#include "forms/JPEG.h"
#include "forms/SysUtils.h"

plat::Color ColorToRGB(TColor color) {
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
  throw EReadError("line " + std::to_string(value.line) + ": unknown colour " + name);
}

bool TFont::SetProperty(const std::string& sub, const DfmValue& value) {
  if (sub == "Name") {
    Name = value.AsString();
  } else if (sub == "Height") {
    Height = value.AsInt();
  } else if (sub == "Color") {
    Color = ColorFromValue(value);
  } else if (sub == "Charset") {
    if (value.kind == DfmValue::Kind::Identifier && value.text == "DEFAULT_CHARSET") Charset = 1;
    else if (value.kind == DfmValue::Kind::Identifier && value.text == "ANSI_CHARSET") Charset = 0;
    else Charset = value.AsInt();
  } else if (sub == "Style") {
    if (value.kind != DfmValue::Kind::Set)
      throw EReadError("line " + std::to_string(value.line) + ": a set of styles was expected");
    Bold = false;
    for (const std::string& s : value.set) {
      if (s == "fsBold") Bold = true;
      else throw EReadError("line " + std::to_string(value.line) + ": unsupported font style " + s);
    }
  } else {
    return false;
  }
  return true;
}

plat::FontId TFont::Handle() {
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

void TPicture::LoadFromResource(const std::string& name) {
  std::string_view data = plat::Resource(name.c_str());
  if (data.empty()) throw EInvalidGraphic("Picture " + name + " is not in the executable");
  std::string ext;
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos)
    for (char c : name.substr(dot)) ext.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  std::unique_ptr<TGraphic> g;
  if (ext == ".jpg" || ext == ".jpeg") g = std::make_unique<TJPEGImage>();
  else throw EInvalidGraphic("Unknown picture file extension (" + ext + ")");
  g->LoadFromData(data);
  FGraphic = std::move(g);
}

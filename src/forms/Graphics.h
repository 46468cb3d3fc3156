// Colours, fonts and pictures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

struct DfmValue;

// 0x00BBGGRR, or a system colour: clSystemColor with the colour's index.
using TColor = std::int32_t;
constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000);
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

plat::Color ColorToRGB(TColor color);
// clBtnFace and the like, or an integer; throws EReadError otherwise.
TColor ColorFromValue(const DfmValue& value);

class TFont {
 public:
  std::string Name = "MS Sans Serif";
  int Height = -11;  // negative: character height in pixels
  bool Bold = false;
  TColor Color = clWindowText;

  // Handles "Name", "Height", "Style", "Color", "Charset" (checked, then
  // left to the font matcher, which picks by name); false for others.
  bool SetProperty(const std::string& sub, const DfmValue& value);
  // The platform font, made on first use and whenever the font changed.
  plat::FontId Handle();
  void TextExtent(const std::string& text, int& width, int& height);

 private:
  plat::FontId FHandle = 0;
  std::string FHandleName;
  int FHandleHeight = 0;
  bool FHandleBold = false;
};

class TGraphic {
 public:
  virtual ~TGraphic() = default;
  virtual void LoadFromData(std::string_view data) = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Draws at natural size with the top-left at x, y, clipped to clip.
  virtual void Draw(plat::WindowId window, int x, int y, plat::Rect clip) = 0;
};

/*
 * Loads a picture by resource name, with the extension choosing the decoder.
 */
#include "forms/Picture.h"

#include <cctype>

#include "forms/JPEG.h"
#include "forms/SysUtils.h"

void TPicture::LoadFromResource(const std::string& name) {
  std::string_view data = plat::Resource(name.c_str());
  if (data.empty()) throw EInvalidGraphic("Picture " + name + " is not in the executable");
  std::string ext;
  std::size_t dot = name.rfind('.');
  // Lower-cased, so ".JPG" and ".jpg" are alike; a name without a dot is refused below.
  if (dot != std::string::npos)
    for (char c : name.substr(dot)) ext.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  std::unique_ptr<TGraphic> g;
  if (ext == ".jpg" || ext == ".jpeg") g = std::make_unique<TJPEGImage>();
  else throw EInvalidGraphic("Unknown picture file extension (" + ext + ")");
  g->LoadFromData(data);
  // Comes last, so a failed load keeps the former picture.
  FGraphic = std::move(g);
}

// Build-time helper: turns the icon, kept as a text image (XPM), into the
// forms the desktops want: a PNG for the icon theme, the window icon's
// pixels (width, height, then ARGB words, all 32-bit little-endian), and
// a Windows .ico with the one image in 16 colours. The larger icons are
// not made from it: they are drawn from res/vornhale.svg at their own size.
//
//   xpm_convert icon.xpm icon.png icon.argb icon.ico
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns one XPM image into a PNG, a raw ARGB dump and a 16-colour icon. Read parses the text into
// an Image, whose argb holds width * height words, row by row from the top, with alpha in the high
// byte. The three writers take that Image unchanged, and each lays out the bytes in the order its
// own format wants. Problems found on the way go to Die, which ends the process, so no function
// here returns an error to its caller.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint32_t> argb;
};

// Exits with 1 so that the calling build step can see the failure. Because it never returns, the
// code after a check can rely on what was checked.
[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "xpm_convert: %s\n", what.c_str());
  std::exit(1);
}

// The quoted strings of the file, in order.
std::vector<std::string> Strings(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"') continue;
    std::size_t end = text.find('"', i + 1);
    if (end == std::string::npos) Die("unterminated string");
    out.push_back(text.substr(i + 1, end - i - 1));
    // Moves to the closing quote, so that it is not taken as the opening of another string.
    i = end;
  }
  return out;
}

// String 0 is the header, the next colours strings define the palette, and the next height strings
// are the pixel rows. Strings after those are ignored.
Image Read(const char* path) {
  std::ifstream in(path);
  if (!in) Die(std::string("cannot read ") + path);
  std::stringstream ss;
  ss << in.rdbuf();
  std::vector<std::string> s = Strings(ss.str());
  if (s.empty()) Die("no header");
  Image img;
  int colours = 0, cpp = 0;
  if (std::sscanf(s[0].c_str(), "%d %d %d %d", &img.width, &img.height, &colours, &cpp) != 4 || cpp < 1 ||
      img.width <= 0 || img.height <= 0 || s.size() < static_cast<std::size_t>(1 + colours + img.height))
    Die("bad header");
  std::map<std::string, std::uint32_t> table;
  for (int i = 0; i < colours; ++i) {
    const std::string& line = s[static_cast<std::size_t>(1 + i)];
    // The key is cut by length, not split at blanks, since a space can itself be a pixel key.
    std::string key = line.substr(0, static_cast<std::size_t>(cpp));
    std::istringstream words(line.substr(static_cast<std::size_t>(cpp)));
    // Looks for the word c and takes the word after it. Without one, value stays empty and the
    // line is refused below.
    std::string word, value;
    while (words >> word)
      if (word == "c" && words >> value) break;
    // None becomes 0, fully transparent, while #FF8000 becomes 0xFFFF8000, fully opaque.
    if (value == "None") table[key] = 0;
    else if (value.size() == 7 && value[0] == '#') table[key] = 0xFF000000u | std::stoul(value.substr(1), nullptr, 16);
    else Die("colour not understood: " + line);
  }
  for (int y = 0; y < img.height; ++y) {
    const std::string& row = s[static_cast<std::size_t>(1 + colours + y)];
    // With cpp 2 and width 16 a row must be 32 characters, which keeps the substr calls below
    // inside it.
    if (row.size() != static_cast<std::size_t>(img.width * cpp)) Die("row " + std::to_string(y) + " has the wrong width");
    for (int x = 0; x < img.width; ++x) {
      auto it = table.find(row.substr(static_cast<std::size_t>(x * cpp), static_cast<std::size_t>(cpp)));
      if (it == table.end()) Die("unknown colour in row " + std::to_string(y));
      img.argb.push_back(it->second);
    }
  }
  return img;
}

void WritePng(const Image& img, const char* path) {
  FILE* f = std::fopen(path, "wb");
  if (!f) Die(std::string("cannot write ") + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point, so it has to be set before the writing
  // calls below.
  if (setjmp(png_jmpbuf(png))) Die("PNG error");
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(img.width), static_cast<png_uint_32>(img.height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<std::size_t>(img.width) * 4);
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      std::uint32_t p = img.argb[static_cast<std::size_t>(y * img.width + x)];
      png_byte* o = &row[static_cast<std::size_t>(x) * 4];
      // PNG wants the bytes as R, G, B, A: 0xFFFF8000 becomes FF 80 00 FF.
      o[0] = static_cast<png_byte>(p >> 16);
      o[1] = static_cast<png_byte>(p >> 8);
      o[2] = static_cast<png_byte>(p);
      o[3] = static_cast<png_byte>(p >> 24);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

void WriteArgb(const Image& img, const char* path) {
  std::ofstream out(path, std::ios::binary);
  auto put = [&](std::uint32_t v) {
    // Shifting makes the file little-endian whatever the host's byte order: 32 is written as 20 00
    // 00 00.
    char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    out.write(b, 4);
  };
  put(static_cast<std::uint32_t>(img.width));
  put(static_cast<std::uint32_t>(img.height));
  for (std::uint32_t p : img.argb) put(p);
  // A failed open leaves the stream in its error state and the puts do not clear it, so it still
  // shows here.
  if (!out) Die(std::string("cannot write ") + path);
}

// An icon file with one 4-bit image: header, directory entry, bitmap header,
// 16-entry palette, colour rows bottom-up, then the 1-bit transparency mask.
void WriteIco(const Image& img, const char* path) {
  // Distinct visible colours in order of first appearance. Pixels with alpha 0 take no slot.
  std::vector<std::uint32_t> palette;
  for (std::uint32_t p : img.argb)
    if ((p >> 24) && std::find(palette.begin(), palette.end(), p) == palette.end()) palette.push_back(p);
  if (palette.size() > 16) Die("more than 16 colours for a 4-bit icon");
  // The headers below announce 16 entries, so unused slots are filled with black.
  palette.resize(16, 0xFF000000u);
  const std::uint32_t w = static_cast<std::uint32_t>(img.width), h = static_cast<std::uint32_t>(img.height);
  // Both kinds of row are padded to whole 4-byte units. A 32 by 32 image has 16 bytes of colour
  // and 4 of mask per row, so image_size is 40 + 64 + 20 * 32 = 744.
  const std::uint32_t xor_stride = ((w * 4 + 31) / 32) * 4, and_stride = ((w + 31) / 32) * 4;
  const std::uint32_t image_size = 40 + 16 * 4 + (xor_stride + and_stride) * h;
  std::string out;
  auto u8 = [&](std::uint32_t v) { out.push_back(static_cast<char>(v)); };
  auto u16 = [&](std::uint32_t v) { u8(v & 0xFF); u8(v >> 8 & 0xFF); };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  u16(0); u16(1); u16(1);                         // icon file, one image
  // A size byte cannot hold 256, which the icon format writes as 0.
  u8(w < 256 ? w : 0); u8(h < 256 ? h : 0); u8(16); u8(0);
  u16(1); u16(4); u32(image_size); u32(6 + 16);   // planes, bits, size, offset
  u32(40); u32(w); u32(h * 2); u16(1); u16(4);    // BITMAPINFOHEADER: colour and mask
  u32(0); u32((xor_stride + and_stride) * h); u32(0); u32(0); u32(16); u32(0);
  for (std::uint32_t c : palette) { u8(c & 0xFF); u8(c >> 8 & 0xFF); u8(c >> 16 & 0xFF); u8(0); }
  // Testing before decrementing lets the unsigned y reach row 0 and stop there.
  for (std::uint32_t y = h; y-- > 0;) {
    std::string row(xor_stride, '\0');
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint32_t p = img.argb[y * w + x];
      std::size_t index = (p >> 24) ? static_cast<std::size_t>(std::find(palette.begin(), palette.end(), p) - palette.begin()) : 0;
      // Two pixels share a byte, the left one in the high half: indexes 3 and 5 give 0x35.
      row[x / 2] = static_cast<char>(row[x / 2] | (x % 2 ? index : index << 4));
    }
    out += row;
  }
  for (std::uint32_t y = h; y-- > 0;) {
    // Here the leftmost pixel is the top bit: a transparent pixel at x = 10 sets 0x20 in byte 1.
    std::string row(and_stride, '\0');
    for (std::uint32_t x = 0; x < w; ++x)
      if (!(img.argb[y * w + x] >> 24)) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
    out += row;
  }
  std::ofstream(path, std::ios::binary) << out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) Die("usage: xpm_convert icon.xpm icon.png icon.argb icon.ico");
  // Read ends the process on input it refuses, so no output file is opened before the whole image
  // has parsed.
  Image img = Read(argv[1]);
  WritePng(img, argv[2]);
  WriteArgb(img, argv[3]);
  WriteIco(img, argv[4]);
  return 0;
}

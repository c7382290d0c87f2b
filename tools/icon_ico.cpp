// Writes the program's icon as a Windows icon file of several sizes, each image of 4 bits per
// pixel (16 colours from a palette of the picture's own colours) with its AND mask for the
// transparent pixels, the classic form that every Windows version shows; Windows picks the size
// it draws at (16 in lists, 24, 32, 48 on the taskbar, 256 in Explorer's large icons) and so
// never blurs or blocks one size into another. The resource compiler puts it into arrays.exe as
// MAINICON; the XPMs stay the pictures of the icon.
// Usage: icon_ico OUTPUT.ico INPUT.xpm FACTOR [INPUT.xpm FACTOR]...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/RgbaImage.h"
#include "XpmConversion.h"

namespace {

constexpr int kPaletteSize = 16;
constexpr std::uint32_t kOpaqueBlack = 0xff000000U;

bool Transparent(std::uint32_t argb) { return (argb >> 24) < 0x80; }

void PutLittleEndian(std::vector<unsigned char>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// The picture's opaque colours in order of first appearance, and black for the transparent
// pixels: where the AND mask lets the screen through, the colour bits must be 0 so that the
// screen is drawn unchanged.
std::vector<std::uint32_t> Palette(const platform::RgbaImage& image, const std::string& name) {
  std::vector<std::uint32_t> palette;
  bool any_transparent = false;
  for (const std::uint32_t argb : image.pixels) {
    if (Transparent(argb)) {
      any_transparent = true;
      continue;
    }
    const std::uint32_t opaque = argb | 0xff000000U;
    if (std::find(palette.begin(), palette.end(), opaque) == palette.end()) palette.push_back(opaque);
  }
  if (any_transparent && std::find(palette.begin(), palette.end(), kOpaqueBlack) == palette.end())
    palette.push_back(kOpaqueBlack);
  if (palette.size() > kPaletteSize)
    throw Exception(AnsiString(name.c_str()) + ": the picture has " + AnsiString(std::to_string(palette.size()).c_str()) +
                    " colours (counting black for the transparent pixels); an icon of 4 bits per pixel holds 16");
  palette.resize(kPaletteSize, kOpaqueBlack);
  return palette;
}

// One image of the file: its bitmap header, palette, colour bits and mask.
std::vector<unsigned char> EncodeBitmap(const platform::RgbaImage& image, const std::string& name) {
  if (image.width > 256 || image.height > 256 || image.width % 8 != 0)
    throw Exception(AnsiString(name.c_str()) + ": an icon is at most 256 by 256 pixels, its width a multiple of 8");
  const std::vector<std::uint32_t> palette = Palette(image, name);
  const auto index_of = [&](std::uint32_t argb) {
    if (Transparent(argb)) return static_cast<int>(std::find(palette.begin(), palette.end(), kOpaqueBlack) - palette.begin());
    return static_cast<int>(std::find(palette.begin(), palette.end(), argb | 0xff000000U) - palette.begin());
  };

  // Rows of a device-independent bitmap are padded to 4 bytes and stored bottom up.
  const int colour_row = ((image.width * 4 + 31) / 32) * 4;
  const int mask_row = ((image.width + 31) / 32) * 4;
  std::vector<unsigned char> colour_bits;
  std::vector<unsigned char> mask_bits;
  for (int y = image.height - 1; y >= 0; --y) {
    std::vector<unsigned char> colours(static_cast<std::size_t>(colour_row), 0);
    std::vector<unsigned char> mask(static_cast<std::size_t>(mask_row), 0);
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t argb = image.pixels[static_cast<std::size_t>(y * image.width + x)];
      const auto index = static_cast<unsigned char>(index_of(argb));
      colours[static_cast<std::size_t>(x / 2)] |= x % 2 == 0 ? static_cast<unsigned char>(index << 4) : index;
      if (Transparent(argb)) mask[static_cast<std::size_t>(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
    colour_bits.insert(colour_bits.end(), colours.begin(), colours.end());
    mask_bits.insert(mask_bits.end(), mask.begin(), mask.end());
  }

  std::vector<unsigned char> bitmap;
  PutLittleEndian(bitmap, 40, 4);                 // BITMAPINFOHEADER size
  PutLittleEndian(bitmap, static_cast<std::uint32_t>(image.width), 4);
  PutLittleEndian(bitmap, static_cast<std::uint32_t>(image.height * 2), 4);  // colour bits and mask
  PutLittleEndian(bitmap, 1, 2);                  // planes
  PutLittleEndian(bitmap, 4, 2);                  // bits per pixel
  PutLittleEndian(bitmap, 0, 4);                  // no compression
  PutLittleEndian(bitmap, static_cast<std::uint32_t>(colour_bits.size() + mask_bits.size()), 4);
  PutLittleEndian(bitmap, 0, 4);                  // pixels per metre: unused in icons
  PutLittleEndian(bitmap, 0, 4);
  PutLittleEndian(bitmap, kPaletteSize, 4);       // colours used
  PutLittleEndian(bitmap, 0, 4);                  // colours important: all
  for (const std::uint32_t argb : palette) PutLittleEndian(bitmap, argb & 0x00ffffffU, 4);  // B, G, R, 0
  bitmap.insert(bitmap.end(), colour_bits.begin(), colour_bits.end());
  bitmap.insert(bitmap.end(), mask_bits.begin(), mask_bits.end());

  return bitmap;
}

std::vector<unsigned char> EncodeIco(const std::vector<IconImage>& images) {
  std::vector<std::vector<unsigned char>> bitmaps;
  for (const IconImage& icon : images) bitmaps.push_back(EncodeBitmap(icon.image, icon.origin));
  std::vector<unsigned char> ico;
  PutLittleEndian(ico, 0, 2);  // reserved
  PutLittleEndian(ico, 1, 2);  // an icon, not a cursor
  PutLittleEndian(ico, static_cast<std::uint32_t>(images.size()), 2);
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());  // the images follow the directory
  for (std::size_t i = 0; i < images.size(); ++i) {
    const platform::RgbaImage& image = images[i].image;
    ico.push_back(static_cast<unsigned char>(image.width % 256));  // 0 means 256
    ico.push_back(static_cast<unsigned char>(image.height % 256));
    ico.push_back(kPaletteSize);
    ico.push_back(0);
    PutLittleEndian(ico, 1, 2);  // planes
    PutLittleEndian(ico, 4, 2);  // bits per pixel
    PutLittleEndian(ico, static_cast<std::uint32_t>(bitmaps[i].size()), 4);
    PutLittleEndian(ico, offset, 4);
    offset += static_cast<std::uint32_t>(bitmaps[i].size());
  }
  for (const std::vector<unsigned char>& bitmap : bitmaps) ico.insert(ico.end(), bitmap.begin(), bitmap.end());
  return ico;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc % 2 != 0) {
    std::fprintf(stderr, "usage: icon_ico OUTPUT.ico INPUT.xpm FACTOR [INPUT.xpm FACTOR]...\n");
    return 2;
  }
  try {
    std::vector<IconImage> images;
    for (int i = 2; i < argc; i += 2) images.push_back(ReadIconImage(argv[i], argv[i + 1]));
    WriteIconFile(argv[1], EncodeIco(images));
  } catch (const Exception& failure) {
    std::fprintf(stderr, "icon_ico: %s\n", failure.what());
    return 1;
  }
  return 0;
}

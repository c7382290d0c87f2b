#include "ProgramIcon.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace platform::win32 {
namespace {

// An icon with an alpha channel, and the AND mask for systems that draw without it.
HICON FromPicture(const RgbaImage& picture) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height))
    return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = picture.width;
  header.bV5Height = -picture.height;  // top-down, as the picture's rows are
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00ff0000;
  header.bV5GreenMask = 0x0000ff00;
  header.bV5BlueMask = 0x000000ff;
  header.bV5AlphaMask = 0xff000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (colour == nullptr) return nullptr;
  // 0xAARRGGBB in memory order B, G, R, A: the DIB's own layout.
  std::memcpy(bits, picture.pixels.data(), picture.pixels.size() * sizeof(std::uint32_t));
  GdiFlush();

  const int row_bytes = ((picture.width + 15) / 16) * 2;  // monochrome rows are word aligned
  std::vector<unsigned char> mask(static_cast<std::size_t>(row_bytes * picture.height), 0);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      if ((picture.pixels[static_cast<std::size_t>(y * picture.width + x)] >> 24) < 0x80)
        mask[static_cast<std::size_t>(y * row_bytes + x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
  HBITMAP and_mask = CreateBitmap(picture.width, picture.height, 1, 1, mask.data());

  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour;
  info.hbmMask = and_mask;
  HICON icon = and_mask != nullptr ? CreateIconIndirect(&info) : nullptr;
  DeleteObject(colour);
  if (and_mask != nullptr) DeleteObject(and_mask);
  return icon;
}

}  // namespace

ProgramIcon::ProgramIcon(const RgbaImage& picture) {
  HINSTANCE module = GetModuleHandleW(nullptr);
  // The 32 by 32 image of the resource, which holds the icon at every size from 16 to 256: the
  // window shows the icon as it was drawn at 32, and the system scales it where it needs another
  // size. (Asked for no size, a resource of several images gives its first, the 16-pixel one.)
  large_ = static_cast<HICON>(LoadImageW(module, L"MAINICON", IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
  if (large_ == nullptr) {
    large_ = FromPicture(picture);
    return;
  }
  small_ = static_cast<HICON>(LoadImageW(module, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                         GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
}

ProgramIcon::~ProgramIcon() {
  // Loaded without LR_SHARED or made here: this object's to destroy.
  if (small_ != nullptr) DestroyIcon(small_);
  if (large_ != nullptr) DestroyIcon(large_);
}

}  // namespace platform::win32

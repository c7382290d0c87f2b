#include "CaptionFont.h"

#include <cstdlib>
#include <cwchar>
#include <utility>

#include "WideText.h"

namespace platform {
namespace {

HFONT Make(const wchar_t* face, int character_pixels) {
  // A negative height asks for the character height, as the description gives it.
  return CreateFontW(-character_pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
}

// The character height Windows gives `font` when it is realised: a bitmap font's nearest size.
int RealisedCharacterHeight(HFONT font) {
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return 0;
  const HGDIOBJ previous = SelectObject(screen, font);
  TEXTMETRICW metrics{};
  const bool measured = GetTextMetricsW(screen, &metrics) != FALSE;
  SelectObject(screen, previous);
  ReleaseDC(nullptr, screen);
  return measured ? static_cast<int>(metrics.tmHeight - metrics.tmInternalLeading) : 0;
}

// Whether a face of that name is installed as an outline (TrueType or OpenType) font.
int CALLBACK NoteOutline(const LOGFONTW*, const TEXTMETRICW*, DWORD type, LPARAM found) {
  if ((type & TRUETYPE_FONTTYPE) != 0) *reinterpret_cast<bool*>(found) = true;
  return 1;
}

bool IsOutlineFaceInstalled(const wchar_t* face) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
  bool found = false;
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return false;
  EnumFontFamiliesExW(screen, &wanted, &NoteOutline, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}

// The outline twin of a bitmap face that Windows has.
const wchar_t* OutlineTwin(const std::wstring& face) {
  if (_wcsicmp(face.c_str(), L"MS Sans Serif") == 0) return L"Microsoft Sans Serif";
  if (_wcsicmp(face.c_str(), L"MS Serif") == 0) return L"Times New Roman";
  if (_wcsicmp(face.c_str(), L"Courier") == 0) return L"Courier New";
  return nullptr;
}

}  // namespace

CaptionFont::CaptionFont(const std::string& face, int character_pixels) {
  const std::wstring named = Widen(face);
  font_ = Make(named.c_str(), character_pixels);
  if (font_ == nullptr || RealisedCharacterHeight(font_) == character_pixels) return;
  // The named face cannot be had at this size: a bitmap font.
  const wchar_t* twin = OutlineTwin(named);
  const wchar_t* outline = twin != nullptr && IsOutlineFaceInstalled(twin) ? twin : L"MS Shell Dlg 2";
  HFONT scalable = Make(outline, character_pixels);
  if (scalable == nullptr) return;
  const int off_by = std::abs(RealisedCharacterHeight(font_) - character_pixels);
  if (std::abs(RealisedCharacterHeight(scalable) - character_pixels) < off_by) std::swap(font_, scalable);
  DeleteObject(scalable);
}

CaptionFont::~CaptionFont() {
  if (font_ != nullptr) DeleteObject(font_);
}

CaptionFont::CaptionFont(CaptionFont&& other) noexcept : font_(std::exchange(other.font_, nullptr)) {}

CaptionFont& CaptionFont::operator=(CaptionFont&& other) noexcept {
  if (this != &other) {
    if (font_ != nullptr) DeleteObject(font_);
    font_ = std::exchange(other.font_, nullptr);
  }
  return *this;
}

}  // namespace platform

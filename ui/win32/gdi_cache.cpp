/*
 * Makes GDI fonts and brushes on first request and returns the same handle for equal keys later.
 * Font keys hold the scaled height, so one designed font has a separate entry for each height it
 * is shown at. The destructor deletes the stored handles, so callers must neither delete them nor
 * use them after the cache is gone.
 */
#include "ui/win32/gdi_cache.h"

#include "platform/base/wide_text_windows.h"
#include "ui/win32/dpi.h"

namespace ui::win32 {

GdiCache::~GdiCache() {
  for (const auto& [key, font] : fonts_) DeleteObject(font);
  for (const auto& [key, brush] : brushes_) DeleteObject(brush);
}

HFONT GdiCache::FontFor(const Font& font, UINT dpi) {
  const int height = Scaled(font.height_px > 0 ? font.height_px : 11, dpi);
  const auto key = std::make_pair(font.face, height);
  if (const auto found = fonts_.find(key); found != fonts_.end()) return found->second;
  const std::wstring face = platform::WideFromUtf8(font.face).value_or(L"");
  // A negative height asks for the character height, as the windows were designed.
  HFONT made = CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, face.substr(0, LF_FACESIZE - 1).c_str());
  // The stock font is not stored, so a later request tries to make the real one again.
  if (!made)
    made = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  else
    fonts_[key] = made;
  return made;
}

HBRUSH GdiCache::BrushFor(const Color& color) {
  const auto key = std::make_tuple(int{color.r}, int{color.g}, int{color.b});
  if (const auto found = brushes_.find(key); found != brushes_.end()) return found->second;
  HBRUSH made = CreateSolidBrush(ToColorRef(color));
  brushes_[key] = made;
  return made;
}

}  // namespace ui::win32

#pragma once

#include <map>
#include <string>
#include <tuple>

#include "ui/types.h"
#include "ui/win32/windows_api.h"

namespace ui::win32 {

// The fonts and brushes of the windows, made once each and kept until the backend goes.
class GdiCache {
 public:
  GdiCache() = default;
  ~GdiCache();
  GdiCache(const GdiCache&) = delete;
  GdiCache& operator=(const GdiCache&) = delete;

  // The font by its face name (the windows' faces exist on every Windows system), its
  // designed height shown at dpi.
  HFONT FontFor(const Font& font, UINT dpi);
  HBRUSH BrushFor(const Color& color);

 private:
  std::map<std::pair<std::string, int>, HFONT> fonts_;
  std::map<std::tuple<int, int, int>, HBRUSH> brushes_;
};

inline COLORREF ToColorRef(const Color& color) { return RGB(color.r, color.g, color.b); }

}  // namespace ui::win32

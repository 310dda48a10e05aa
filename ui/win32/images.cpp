/*
 * Looks a picture name up in a fixed table and loads the matching icon resource, square at the
 * given size; a failed load returns nullptr just as an unknown name does.
 */
#include "ui/win32/images.h"

#include <map>

#include "resources/resource_ids.h"

namespace ui::win32 {

HICON PictureIcon(const std::string& name, int size_px) {
  static const std::map<std::string, int> ids = {
      {"vesmo", kProgramIconId},
      {"tray_idle", kTrayIdleIconId},
      {"tray_running", kTrayRunningIconId},
  };
  const auto found = ids.find(name);
  if (found == ids.end()) return nullptr;
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(found->second),
                                       IMAGE_ICON, size_px, size_px, LR_SHARED));
}

}  // namespace ui::win32

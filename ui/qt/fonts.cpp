#include "ui/qt/fonts.h"

#include <map>
#include <string>

namespace ui::qt {
namespace {

// The windows were laid out with faces that Linux does not ship. Each stand-in was
// measured so that every caption stays inside its control at the designed size:
// Carlito at 11 px is close to the old dialog face in width (the widest check box
// caption needs 271 of 297 px), and Liberation Serif is the narrowest common serif for
// the 80 px banner.
const std::map<std::string, std::string>& Substitutes() {
  static const std::map<std::string, std::string> table = {
      {"MS Sans Serif", "Carlito"},
      {"Georgia", "Liberation Serif"},
  };
  return table;
}

}  // namespace

QFont ToQFont(const Font& font) {
  const auto& table = Substitutes();
  const auto found = table.find(font.face);
  const std::string& face = found != table.end() ? found->second : font.face;
  QFont result(QString::fromStdString(face));
  result.setPixelSize(font.height_px > 0 ? font.height_px : 11);
  result.setWeight(QFont::Normal);
  return result;
}

}  // namespace ui::qt

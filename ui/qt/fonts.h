#pragma once

#include <QFont>

#include "ui/types.h"

namespace ui::qt {

// The Qt font for a font of the model, with a stand-in for faces Linux does not have.
QFont ToQFont(const Font& font);

}  // namespace ui::qt

#pragma once

namespace ui::qt {

// Loads the pictures the style draws from Qt's own resources into Qt's pixmap cache, with
// the built-in image readers alone, so that drawing the windows loads no image format
// plugin. Call once the application object exists.
void PreloadStylePictures();

}  // namespace ui::qt

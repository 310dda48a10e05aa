// The style's pictures preloaded without image format plugins: a group box (the one control
// whose frame Fusion draws from a picture file) is drawn without loading any plugin, and
// looks exactly as when the style loads the picture itself. Each case runs in a process of
// its own, so that no plugin loaded by another case is still there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QPixmapCache>
#include <QStyleFactory>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ui/qt/style_pictures.h"

namespace {

bool ImagePluginLoaded() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("/imageformats/") != std::string::npos) return true;
  }
  return false;
}

bool ImagePluginsInstalled() {
  for (const QString& folder : QCoreApplication::libraryPaths()) {
    if (!QDir(folder + "/imageformats").entryList(QDir::Files).isEmpty()) return true;
  }
  return false;
}

QImage DrawGroupBox() {
  QGroupBox box(QStringLiteral("Options"));
  box.resize(200, 120);
  return box.grab().toImage();
}

class StylePicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "qt_style_pictures_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);  // one per process: each case runs alone
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (!ImagePluginsInstalled()) GTEST_SKIP() << "no image format plugin is installed";
  }
  void TearDown() override { delete app_; }
  QApplication* app_ = nullptr;
};

TEST_F(StylePicturesTest, WithoutThePreloadDrawingAGroupBoxLoadsImagePlugins) {
  // What the preload is for; this also shows that the check below sees a loaded plugin.
  ASSERT_FALSE(ImagePluginLoaded());
  DrawGroupBox();
  EXPECT_TRUE(ImagePluginLoaded());
}

TEST_F(StylePicturesTest, PreloadedGroupBoxIsDrawnWithoutPluginsAndLooksTheSame) {
  ui::qt::PreloadStylePictures();
  const QImage preloaded = DrawGroupBox();
  EXPECT_FALSE(ImagePluginLoaded());

  // The style loads the picture itself once the cache has forgotten it.
  QPixmapCache::clear();
  const QImage loaded_by_style = DrawGroupBox();
  ASSERT_TRUE(ImagePluginLoaded());
  EXPECT_EQ(preloaded, loaded_by_style);
}

}  // namespace

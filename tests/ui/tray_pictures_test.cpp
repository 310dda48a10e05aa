// The two tray pictures as drawn: 16 x 16, pure red and black with a one-bit mask, the
// bar on row 7 broken just left of the middle while idle and whole during a run.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "resources/tray_idle.xpm"
#include "resources/tray_running.xpm"

namespace {

enum class Pixel { Clear, Red, Black };

struct Picture {
  std::vector<std::vector<Pixel>> rows;
  Pixel At(int x, int y) const { return rows[y][x]; }
};

// Reads an XPM of one character per pixel; fails the test on anything but the three
// allowed colours.
Picture Read(const char* const* xpm) {
  std::istringstream header(xpm[0]);
  int width = 0, height = 0, colours = 0, chars = 0;
  header >> width >> height >> colours >> chars;
  EXPECT_EQ(width, 16);
  EXPECT_EQ(height, 16);
  EXPECT_EQ(chars, 1);
  std::map<char, Pixel> palette;
  for (int i = 1; i <= colours; ++i) {
    const std::string line = xpm[i];
    const std::string colour = line.substr(line.find(" c ") + 3);
    if (colour == "None") {
      palette[line[0]] = Pixel::Clear;
    } else if (colour == "#FF0000") {
      palette[line[0]] = Pixel::Red;
    } else if (colour == "#000000") {
      palette[line[0]] = Pixel::Black;
    } else {
      ADD_FAILURE() << "colour " << colour << " is neither pure red, black nor clear";
    }
  }
  Picture picture;
  for (int y = 0; y < height; ++y) {
    const std::string row = xpm[1 + colours + y];
    EXPECT_EQ(static_cast<int>(row.size()), width);
    std::vector<Pixel> pixels;
    for (char c : row) {
      EXPECT_TRUE(palette.count(c)) << "unknown pixel " << c;
      pixels.push_back(palette.count(c) ? palette[c] : Pixel::Clear);
    }
    picture.rows.push_back(pixels);
  }
  return picture;
}

std::set<int> RowsWith(const Picture& picture, Pixel pixel, int except_row = -1) {
  std::set<int> rows;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      if (y != except_row && picture.At(x, y) == pixel) rows.insert(y);
    }
  }
  return rows;
}

bool Within(const std::set<int>& rows, const std::set<int>& allowed) {
  for (int row : rows) {
    if (!allowed.count(row)) return false;
  }
  return true;
}

const std::set<int> kMarkRows{4, 5, 6, 8, 9, 10};  // the small black marks by the bar

TEST(TrayPictures, IdleIsLetteringOverABrokenBar) {
  const Picture idle = Read(tray_idle_xpm);
  ASSERT_EQ(idle.rows.size(), 16u);
  for (int y : {0, 11, 12, 13, 14, 15}) {
    for (int x = 0; x < 16; ++x) EXPECT_EQ(idle.At(x, y), Pixel::Clear) << x << "," << y;
  }
  for (int x = 0; x < 16; ++x) {
    const bool gap = x == 6 || x == 7;  // two pixels just left of the middle
    EXPECT_EQ(idle.At(x, 7), gap ? Pixel::Clear : Pixel::Black) << "bar at " << x;
  }
  EXPECT_EQ(RowsWith(idle, Pixel::Red), (std::set<int>{1, 2, 3, 4, 5, 6}))
      << "the lettering fills the upper half";
  EXPECT_TRUE(Within(RowsWith(idle, Pixel::Black, 7), kMarkRows));
  EXPECT_FALSE(RowsWith(idle, Pixel::Black, 7).empty());
}

TEST(TrayPictures, RunningIsWhollyRedWithTheWholeBar) {
  const Picture running = Read(tray_running_xpm);
  ASSERT_EQ(running.rows.size(), 16u);
  EXPECT_TRUE(RowsWith(running, Pixel::Clear).empty()) << "wholly opaque";
  for (int x = 0; x < 16; ++x) EXPECT_EQ(running.At(x, 7), Pixel::Black) << "bar at " << x;
  const std::set<int> marks = RowsWith(running, Pixel::Black, 7);
  EXPECT_TRUE(Within(marks, kMarkRows));
  EXPECT_TRUE(marks.count(4) || marks.count(5) || marks.count(6)) << "marks above the bar";
  EXPECT_TRUE(marks.count(8) || marks.count(9) || marks.count(10)) << "marks below the bar";
}

}  // namespace

// Writes the program's pictures as Windows icon files, from the XPM sources that the
// Linux build uses directly, so that the XPM files stay the one source of the pictures.
// Built and run on the build machine while cross-building:
//   make_icons <output directory>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "png_file.h"
#include "tray_idle.xpm"
#include "tray_running.xpm"
#include "vesmo.xpm"

namespace {

struct Pixel {
  std::uint8_t r = 0, g = 0, b = 0;
  bool opaque = false;
};

struct Picture {
  int width = 0, height = 0;
  std::vector<Pixel> pixels;  // rows from the top
};

Pixel ParseColour(const std::string& value) {
  if (value == "None") return Pixel{};
  if (value.size() != 7 || value[0] != '#') throw std::runtime_error("unknown colour " + value);
  const unsigned long rgb = std::stoul(value.substr(1), nullptr, 16);
  return Pixel{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
               static_cast<std::uint8_t>(rgb), true};
}

Picture ReadXpm(const char* const* lines) {
  Picture picture;
  int colours = 0, chars_per_pixel = 0;
  std::istringstream header(lines[0]);
  header >> picture.width >> picture.height >> colours >> chars_per_pixel;
  if (!header || chars_per_pixel != 1) throw std::runtime_error("unsupported XPM header");
  std::map<char, Pixel> table;
  for (int i = 1; i <= colours; ++i) {
    const std::string line = lines[i];
    const std::size_t c = line.find(" c ", 1);
    if (c == std::string::npos) throw std::runtime_error("unsupported XPM colour: " + line);
    table[line[0]] = ParseColour(line.substr(c + 3));
  }
  for (int y = 0; y < picture.height; ++y) {
    const std::string row = lines[1 + colours + y];
    if (static_cast<int>(row.size()) != picture.width) throw std::runtime_error("short XPM row");
    for (char key : row) picture.pixels.push_back(table.at(key));
  }
  return picture;
}

void Put16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, unsigned value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// The picture at size x size, each pixel taken from the nearest one of the original: the
// small pictures keep their hard edges at a screen's larger scales.
Picture Enlarged(const Picture& picture, int size) {
  Picture large{size, size, {}};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int from_x = x * picture.width / size, from_y = y * picture.height / size;
      large.pixels.push_back(
          picture.pixels[static_cast<std::size_t>(from_y * picture.width + from_x)]);
    }
  }
  return large;
}

std::uint32_t Rgb(const Pixel& p) {
  return static_cast<std::uint32_t>(p.r) << 16 | static_cast<std::uint32_t>(p.g) << 8 | p.b;
}

Pixel FromRgb(std::uint32_t rgb) {
  return Pixel{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
               static_cast<std::uint8_t>(rgb), true};
}

// How far apart two colours are, from 0 (the same) to 1 (black and white).
double Distance(std::uint32_t a, std::uint32_t b) {
  double sum = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double d = static_cast<double>((a >> shift) & 0xFF) - ((b >> shift) & 0xFF);
    sum += d * d;
  }
  return std::sqrt(sum / (3 * 255.0 * 255.0));
}

// Whether (x, y) of a width x width square is opaque but has a transparent pixel or the
// square's border beside it: a pixel of the outline.
template <typename IsOpaque>
bool OnOutline(int width, int x, int y, IsOpaque is_opaque) {
  if (!is_opaque(x, y)) return false;
  const int beside[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (const auto& d : beside) {
    const int nx = x + d[0], ny = y + d[1];
    if (nx < 0 || ny < 0 || nx >= width || ny >= width || !is_opaque(nx, ny)) return true;
  }
  return false;
}

// Calls visit(sx, sy, share) for each pixel (sx, sy) of a width x width picture that the
// pixel (x, y) of the same picture at size x size covers, wholly or in part; share is the
// part of (x, y)'s area that it takes.
template <typename Visit>
void ForEachCovered(int width, int size, int x, int y, Visit visit) {
  const double scale = static_cast<double>(width) / size;
  const double left = x * scale, right = (x + 1) * scale;
  const double top = y * scale, bottom = (y + 1) * scale;
  for (int sy = static_cast<int>(top); sy < width && sy < bottom; ++sy) {
    const double height = std::min(bottom, sy + 1.0) - std::max(top, static_cast<double>(sy));
    for (int sx = static_cast<int>(left); sx < width && sx < right; ++sx) {
      const double breadth = std::min(right, sx + 1.0) - std::max(left, static_cast<double>(sx));
      visit(sx, sy, breadth * height / (scale * scale));
    }
  }
}

// The square picture at a smaller size. Taking every other pixel would break its thin lines
// and turn a dotted grid into solid bars; instead the outline stays one pixel wide all
// round, in the outline's colour, and each pixel inside shows, of the colours in the part of
// the picture it covers, the one that stands out most from the background: its share of
// that part times its distance from the background, where that comes to a quarter at least
// (a thin line in a strong colour does, a faint dotted grid does not), else the background.
Picture Reduced(const Picture& picture, int size) {
  const int width = picture.width;
  const auto at = [&](int x, int y) -> const Pixel& {
    return picture.pixels[static_cast<std::size_t>(y * width + x)];
  };
  const auto opaque = [&](int x, int y) { return at(x, y).opaque; };
  std::map<std::uint32_t, int> outline_counts, inside_counts;
  for (int y = 0; y < width; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!opaque(x, y)) continue;
      ++(OnOutline(width, x, y, opaque) ? outline_counts : inside_counts)[Rgb(at(x, y))];
    }
  }
  const auto most_common = [](const std::map<std::uint32_t, int>& counts) {
    std::uint32_t colour = 0;
    int most = 0;
    for (const auto& [rgb, count] : counts) {
      if (count > most) colour = rgb, most = count;
    }
    return colour;
  };
  const std::uint32_t outline = most_common(outline_counts);
  const std::uint32_t background = most_common(inside_counts);

  // The shape: opaque where at most half of the area covered is transparent.
  std::vector<bool> shape;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double clear = 0;
      ForEachCovered(width, size, x, y, [&](int sx, int sy, double share) {
        if (!opaque(sx, sy)) clear += share;
      });
      shape.push_back(clear <= 0.5);
    }
  }
  const auto in_shape = [&](int x, int y) { return shape[static_cast<std::size_t>(y * size + x)]; };

  Picture small{size, size, {}};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      if (!in_shape(x, y)) {
        small.pixels.push_back(Pixel{});
        continue;
      }
      if (OnOutline(size, x, y, in_shape)) {
        small.pixels.push_back(FromRgb(outline));
        continue;
      }
      std::map<std::uint32_t, double> shares;
      double inside = 0;
      ForEachCovered(width, size, x, y, [&](int sx, int sy, double share) {
        if (!opaque(sx, sy) || OnOutline(width, sx, sy, opaque)) return;
        shares[Rgb(at(sx, sy))] += share;
        inside += share;
      });
      std::uint32_t shown = background;
      double best = 0.25;
      for (const auto& [rgb, share] : shares) {
        const double standing_out = share / inside * Distance(rgb, background);
        if (rgb != background && standing_out >= best) shown = rgb, best = standing_out;
      }
      small.pixels.push_back(FromRgb(shown));
    }
  }
  return small;
}

// The picture at size x size: itself, reduced or enlarged.
Picture Sized(const Picture& picture, int size) {
  if (size == picture.width) return picture;
  return size < picture.width ? Reduced(picture, size) : Enlarged(picture, size);
}

// One picture of 32-bit colour with alpha, plus the one-bit mask older systems draw with.
std::string IconImage(const Picture& picture) {
  std::string image;
  Put32(image, 40);  // the bitmap header: its size, then width and twice the height
  Put32(image, static_cast<unsigned>(picture.width));
  Put32(image, static_cast<unsigned>(picture.height * 2));
  Put16(image, 1);   // planes
  Put16(image, 32);  // bits per pixel
  for (int i = 0; i < 6; ++i) Put32(image, 0);
  for (int y = picture.height - 1; y >= 0; --y) {  // rows from the bottom
    for (int x = 0; x < picture.width; ++x) {
      const Pixel& p = picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
      image += static_cast<char>(p.opaque ? p.b : 0);
      image += static_cast<char>(p.opaque ? p.g : 0);
      image += static_cast<char>(p.opaque ? p.r : 0);
      image += static_cast<char>(p.opaque ? 0xFF : 0);
    }
  }
  const int mask_row_bytes = ((picture.width + 31) / 32) * 4;
  for (int y = picture.height - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(mask_row_bytes), 0);
    for (int x = 0; x < picture.width; ++x) {
      if (!picture.pixels[static_cast<std::size_t>(y * picture.width + x)].opaque) {
        row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
    image.append(row.begin(), row.end());
  }
  return image;
}

// The large picture as PNG, which Windows takes from 256 pixels on and which keeps it small.
std::string PngImage(const Picture& picture) {
  std::vector<std::uint8_t> rgba;
  for (const Pixel& p : picture.pixels) {
    rgba.insert(rgba.end(), {p.opaque ? p.r : std::uint8_t{0}, p.opaque ? p.g : std::uint8_t{0},
                             p.opaque ? p.b : std::uint8_t{0},
                             p.opaque ? std::uint8_t{0xFF} : std::uint8_t{0}});
  }
  return PngFile(picture.width, picture.height, rgba);
}

// An icon file of the picture at each size; the system picks the one nearest to the size it
// asks for.
std::string IconFile(const Picture& picture, const std::vector<int>& sizes) {
  std::string directory, images;
  Put16(directory, 0);  // reserved
  Put16(directory, 1);  // an icon
  Put16(directory, static_cast<unsigned>(sizes.size()));
  const std::size_t start = 6 + 16 * sizes.size();  // where the first picture starts
  for (int pixels : sizes) {
    const Picture size = Sized(picture, pixels);
    const std::string image = pixels >= 256 ? PngImage(size) : IconImage(size);
    directory += static_cast<char>(size.width % 256);  // 0 stands for 256
    directory += static_cast<char>(size.height % 256);
    directory += '\0';  // no palette
    directory += '\0';
    Put16(directory, 1);
    Put16(directory, 32);
    Put32(directory, static_cast<unsigned>(image.size()));
    Put32(directory, static_cast<unsigned>(start + images.size()));
    images += image;
  }
  return directory + images;
}

void Write(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// A tray picture at its own size and at 1.5 and 2 times that, for screens at 150 % and 200 %.
std::string TrayIconFile(const char* const* xpm) {
  const Picture picture = ReadXpm(xpm);
  return IconFile(picture, {picture.width, picture.width * 3 / 2, picture.width * 2});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icons <output directory>\n");
    return 2;
  }
  try {
    const std::string directory = argv[1];
    // The program's icon at the sizes Windows shows it: the title bar and small views at
    // 100, 125 and 150 % (16, 20, 24), the taskbar and desktop (32, 48, 64), the list of
    // installed apps and large views (256).
    Write(directory + "/vesmo.ico", IconFile(ReadXpm(vesmo_xpm), {16, 20, 24, 32, 48, 64, 256}));
    Write(directory + "/tray_idle.ico", TrayIconFile(tray_idle_xpm));
    Write(directory + "/tray_running.ico", TrayIconFile(tray_running_xpm));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_icons: %s\n", error.what());
    return 1;
  }
  return 0;
}

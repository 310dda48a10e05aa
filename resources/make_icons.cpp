// Writes the program's pictures as Windows icon files, from the XPM sources that the
// Linux build uses directly, so that the XPM files stay the one source of the pictures.
// Built and run on the build machine while cross-building:
//   make_icons <output directory>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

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

// The picture at its own size and at 1.5 and 2 times that, for screens at 150 % and 200 %;
// the system picks the one nearest to the size it asks for.
std::string IconFile(const Picture& picture) {
  const std::vector<Picture> sizes = {picture, Enlarged(picture, picture.width * 3 / 2),
                                      Enlarged(picture, picture.width * 2)};
  std::string directory, images;
  Put16(directory, 0);  // reserved
  Put16(directory, 1);  // an icon
  Put16(directory, static_cast<unsigned>(sizes.size()));
  const std::size_t start = 6 + 16 * sizes.size();  // where the first picture starts
  for (const Picture& size : sizes) {
    const std::string image = IconImage(size);
    directory += static_cast<char>(size.width);
    directory += static_cast<char>(size.height);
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

void Write(const std::string& path, const char* const* xpm) {
  std::ofstream out(path, std::ios::binary);
  out << IconFile(ReadXpm(xpm));
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icons <output directory>\n");
    return 2;
  }
  try {
    const std::string directory = argv[1];
    Write(directory + "/vesmo.ico", vesmo_xpm);
    Write(directory + "/tray_idle.ico", tray_idle_xpm);
    Write(directory + "/tray_running.ico", tray_running_xpm);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_icons: %s\n", error.what());
    return 1;
  }
  return 0;
}

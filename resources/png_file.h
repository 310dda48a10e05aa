// A PNG file of 8-bit RGBA pixels, for the large picture of an icon file, which Windows
// takes in this form. Written by the build machine's icon maker with no library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// rgba: width * height pixels of four bytes, rows from the top.
std::string PngFile(int width, int height, const std::vector<std::uint8_t>& rgba);

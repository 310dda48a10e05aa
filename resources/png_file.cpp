#include "png_file.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

// Bits in the order deflate packs them: from the lowest bit of each byte up.
class BitWriter {
 public:
  void Bits(unsigned value, int count) {
    for (int i = 0; i < count; ++i) {
      if (used_ == 0) bytes_.push_back(0);
      if ((value >> i) & 1U) bytes_.back() |= static_cast<std::uint8_t>(1U << used_);
      used_ = (used_ + 1) % 8;
    }
  }

  // A Huffman code goes in from its highest bit down.
  void Code(unsigned code, int length) {
    for (int i = length - 1; i >= 0; --i) Bits((code >> i) & 1U, 1);
  }

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  int used_ = 0;  // bits taken in the last byte
};

// The fixed Huffman code of a literal, a length or the end of the block (0 to 287).
void FixedSymbol(BitWriter& out, unsigned symbol) {
  if (symbol < 144) {
    out.Code(0x30 + symbol, 8);
  } else if (symbol < 256) {
    out.Code(0x190 + symbol - 144, 9);
  } else if (symbol < 280) {
    out.Code(symbol - 256, 7);
  } else {
    out.Code(0xC0 + symbol - 280, 8);
  }
}

// A copy of the byte before, length 3 to 258 times: the length's symbol and extra bits,
// then distance 1 (code 0, five bits).
void RepeatLast(BitWriter& out, unsigned length) {
  static constexpr std::array<unsigned, 29> kBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                     15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                     67, 83, 99, 115, 131, 163, 195, 227, 258};
  static constexpr std::array<int, 29> kExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  std::size_t code = kBase.size() - 1;
  while (kBase[code] > length) --code;
  FixedSymbol(out, 257 + static_cast<unsigned>(code));
  out.Bits(length - kBase[code], kExtra[code]);
  out.Code(0, 5);
}

// One fixed-code deflate block. The rows are filtered so that a picture of even areas is
// mostly runs of one byte, and runs are all it looks for.
std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& data) {
  BitWriter out;
  out.Bits(1, 1);  // the last block
  out.Bits(1, 2);  // fixed codes
  for (std::size_t i = 0; i < data.size();) {
    FixedSymbol(out, data[i]);
    std::size_t run = 0;
    while (i + 1 + run < data.size() && data[i + 1 + run] == data[i]) ++run;
    i += 1 + run;
    while (run >= 3) {
      const std::size_t length = run > 258 ? 258 : run;
      // Leave no remainder of one or two, which a copy cannot take.
      const std::size_t taken = (run - length == 1 || run - length == 2) ? length - 3 : length;
      RepeatLast(out, static_cast<unsigned>(taken));
      run -= taken;
    }
    for (; run > 0; --run) FixedSymbol(out, data[i - run]);
  }
  FixedSymbol(out, 256);  // the end of the block
  return out.Bytes();
}

std::uint32_t Adler32(const std::vector<std::uint8_t>& data) {
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

std::uint32_t Crc32(const std::string& data) {
  std::uint32_t crc = 0xFFFFFFFFU;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
  }
  return crc ^ 0xFFFFFFFFU;
}

void PutBig32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void Chunk(std::string& file, const char* type, const std::string& data) {
  PutBig32(file, static_cast<std::uint32_t>(data.size()));
  const std::string typed = type + data;
  file += typed;
  PutBig32(file, Crc32(typed));
}

// Each row with its filter: "up" (the difference from the row above) where it repeats
// that row, else "sub" (the difference from the pixel to the left).
std::vector<std::uint8_t> FilteredRows(int width, int height,
                                       const std::vector<std::uint8_t>& rgba) {
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> rows;
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    const std::uint8_t* row = rgba.data() + y * row_bytes;
    const bool repeats =
        y > 0 && std::equal(row, row + row_bytes, rgba.data() + (y - 1) * row_bytes);
    rows.push_back(repeats ? 2 : 1);
    for (std::size_t i = 0; i < row_bytes; ++i) {
      const std::uint8_t before = repeats ? row[i - row_bytes] : (i >= 4 ? row[i - 4] : 0);
      rows.push_back(static_cast<std::uint8_t>(row[i] - before));
    }
  }
  return rows;
}

}  // namespace

std::string PngFile(int width, int height, const std::vector<std::uint8_t>& rgba) {
  std::string file = "\x89PNG\r\n\x1A\n";
  std::string header;
  PutBig32(header, static_cast<std::uint32_t>(width));
  PutBig32(header, static_cast<std::uint32_t>(height));
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, the only methods
  Chunk(file, "IHDR", header);
  const std::vector<std::uint8_t> rows = FilteredRows(width, height, rgba);
  std::string zlib = "\x78\x01";  // deflate with a 32 KB window, no dictionary
  const std::vector<std::uint8_t> compressed = Deflate(rows);
  zlib.append(compressed.begin(), compressed.end());
  PutBig32(zlib, Adler32(rows));
  Chunk(file, "IDAT", zlib);
  Chunk(file, "IEND", "");
  return file;
}

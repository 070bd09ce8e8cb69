#pragma once

// PNG files as other programs write them, for the tests of reading and saving XMP.

#include <cstdint>
#include <string>

// The bytes of a PNG iTXt chunk holding Xmp as XMP: length, type, data and CRC.
inline std::string PngXmpChunk(const std::string& Xmp) {
  std::string chunk = "iTXtXML:com.adobe.xmp" + std::string(5, '\0') + Xmp;
  uint32_t crc = 0xFFFFFFFF;
  for (char c : chunk) {
    crc ^= static_cast<uint8_t>(c);
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  crc ^= 0xFFFFFFFF;
  auto big = [](uint32_t Number) {
    return std::string{static_cast<char>(Number >> 24), static_cast<char>(Number >> 16),
                       static_cast<char>(Number >> 8), static_cast<char>(Number)};
  };
  return big(static_cast<uint32_t>(chunk.size() - 4)) + chunk + big(crc);
}

// Where a chunk goes in a PNG file after the signature and the header chunk.
constexpr std::size_t kAfterPngHeader = 8 + 25;

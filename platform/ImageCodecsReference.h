#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Other ways to read and write pictures, for benchmarks and tests to measure the codecs
// of platform/ImageCodecs.h against. Pixels are laid out as there: 32-bit words with
// alpha in the high byte, straight colour.
namespace platform {

// Decodes an encoded picture with Qt's QImage into 32-bit pixels (width x height, rows
// packed), as the codecs did before they read PNG, JPEG and TIFF themselves. False
// when Qt cannot read it.
bool DecodeWithQt(const uint8_t* data, size_t size, std::vector<uint32_t>& pixels, int32_t& width,
                  int32_t& height);

// Encodes 32-bit pixels as PNG with Qt's writer, as every save did before.
bool EncodePngWithQt(const void* pixels, int32_t width, int32_t height, int32_t rowBytes, bool hasAlpha,
                     std::vector<uint8_t>& out);

// Encodes 32-bit pixels as PNG with libpng at a given zlib level (0..9), filter set (a
// PNG_FILTER_* mask; 0 for libpng's own choice) and zlib strategy (0 default, 1
// filtered, 2 Huffman only, 3 run-length, -1 libpng's choice), so the writer's setting
// can be measured against libpng's defaults (level 6, adaptive filtering, filtered
// strategy: -1, 0, -1).
bool EncodePngWithSetting(const void* pixels, int32_t width, int32_t height, int32_t rowBytes, bool hasAlpha,
                          int level, int filters, int strategy, std::vector<uint8_t>& out);

// Encodes 32-bit pixels as the PNG writer does, with libpng's own swap and strip
// putting the rows in the file's byte order.
bool EncodePngByLibpngTurns(const void* pixels, int32_t width, int32_t height, int32_t rowBytes,
                            bool hasAlpha, std::vector<uint8_t>& out);

} // namespace platform

/*
 * Runs pictures through Qt's codecs, and through the PNG encoder with settings other than the
 * writer's own, so results can be compared. The Qt paths go by way of a QImage; the other two fill
 * a PngSetting and call codecs::EncodePng.
 */
#include "platform/ImageCodecsReference.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <cstring>

#include "platform/ImageCodecsInternal.h"

namespace platform {

bool DecodeWithQt(const uint8_t* data, size_t size, std::vector<uint32_t>& pixels, int32_t& width,
                  int32_t& height)
{
    QImage image;
    if (!image.loadFromData(data, qsizetype(size)))
        return false;
    // Whatever layout Qt decoded to becomes straight-alpha 32-bit words. Outputs are set only
    // after this succeeds, so a failure leaves them untouched.
    const QImage converted = image.convertToFormat(QImage::Format_ARGB32);
    if (converted.isNull())
        return false;
    width = converted.width();
    height = converted.height();
    pixels.resize(size_t(width) * size_t(height));
    // Copied by scan line into packed rows: at width 3, row 1 starts at word 3 and takes 12 bytes.
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(pixels.data() + size_t(y) * size_t(width), converted.constScanLine(y), size_t(width) * 4);
    return true;
}

bool EncodePngWithQt(const void* pixels, int32_t width, int32_t height, int32_t rowBytes, bool hasAlpha,
                     std::vector<uint8_t>& out)
{
    // Wraps the caller's pixels without copying them, so they must stay valid until the write
    // ends. Format_RGB32 makes Qt ignore the alpha byte.
    const QImage image(static_cast<const uchar*>(pixels), width, height, rowBytes,
                       hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return false;
    out.assign(reinterpret_cast<const uint8_t*>(bytes.constData()),
               reinterpret_cast<const uint8_t*>(bytes.constData()) + bytes.size());
    return true;
}

bool EncodePngWithSetting(const void* pixels, int32_t width, int32_t height, int32_t rowBytes, bool hasAlpha,
                          int level, int filters, int strategy, std::vector<uint8_t>& out)
{
    codecs::PngSetting setting;
    setting.level = level;
    setting.filters = filters;
    setting.strategy = strategy;
    // EncodePng appends to out, so earlier bytes would otherwise precede the PNG signature.
    out.clear();
    return codecs::EncodePng(static_cast<const uint8_t*>(pixels), width, height, rowBytes, 32, hasAlpha, {},
                             out, setting);
}

bool EncodePngByLibpngTurns(const void* pixels, int32_t width, int32_t height, int32_t rowBytes,
                            bool hasAlpha, std::vector<uint8_t>& out)
{
    codecs::PngSetting setting = codecs::kPngWriterSetting;
    // With this set TurnedRow gives no buffer, so PngWriteImage falls back to png_set_bgr and,
    // without alpha, png_set_filler.
    setting.libpngTurns = true;
    out.clear();
    return codecs::EncodePng(static_cast<const uint8_t*>(pixels), width, height, rowBytes, 32, hasAlpha, {},
                             out, setting);
}

} // namespace platform

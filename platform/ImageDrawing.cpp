/*
 * Composites 32-bit, 8-bit or 16-bit pixel rows onto a premultiplied ARGB picture in memory, using
 * Qt's painter. Each draw wraps the caller's rows as a temporary QImage and paints it over the
 * picture held in Impl, which the size and pixel getters then read. The caller's rows need to stay
 * valid only during the draw.
 */
#include "platform/ImageDrawing.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// The pixels wrapped as a QImage, without copying where Qt has the format.
QImage Wrap(const PixelRows& rows, std::vector<uint32_t>& converted)
{
    const auto* bytes = static_cast<const uchar*>(rows.pixels);
    if (rows.depth == 32)
        return QImage(bytes, rows.width, rows.height, rows.rowBytes, QImage::Format_ARGB32);
    if (rows.depth == 8)
        return QImage(bytes, rows.width, rows.height, rows.rowBytes, QImage::Format_Grayscale8);
    // 16-bit values: alpha in the high byte, premultiplied grey in the low byte.
    converted.resize(size_t(rows.width) * size_t(rows.height));
    for (int32_t y = 0; y < rows.height; ++y) {
        const auto* row = reinterpret_cast<const uint16_t*>(bytes + ptrdiff_t(y) * rows.rowBytes);
        for (int32_t x = 0; x < rows.width; ++x) {
            const uint32_t alpha = row[x] >> 8;
            // Premultiplied grey may not exceed its alpha, or blending could overflow a channel:
            // 0x80FF has alpha 128 and grey 255, capped to 128, and becomes 0x80808080.
            const uint32_t grey = std::min<uint32_t>(row[x] & 0xFF, alpha);
            converted[size_t(y) * size_t(rows.width) + size_t(x)] = alpha << 24 | grey * 0x010101u;
        }
    }
    return QImage(reinterpret_cast<const uchar*>(converted.data()), rows.width, rows.height, rows.width * 4,
                  QImage::Format_ARGB32_Premultiplied);
}

} // namespace

struct OffscreenImage::Impl
{
    QImage image;
};

OffscreenImage::OffscreenImage(int32_t width, int32_t height, uint32_t fill) : mImpl(std::make_unique<Impl>())
{
    // A zero or negative side gives a null image: DrawPixels then returns early and PixelAt gives
    // 0.
    mImpl->image = QImage(std::max(width, 0), std::max(height, 0), QImage::Format_ARGB32_Premultiplied);
    // The word is stored unconverted, so fill must already be premultiplied.
    mImpl->image.fill(fill);
}

OffscreenImage::~OffscreenImage() = default;

void OffscreenImage::DrawPixels(const PixelRows& rows, int32_t x, int32_t y)
{
    if (!rows.pixels || rows.width <= 0 || rows.height <= 0 || mImpl->image.isNull())
        return;
    // Declared before source so that it outlives it: for 16-bit rows the QImage borrows this
    // vector's memory.
    std::vector<uint32_t> converted;
    const QImage source = Wrap(rows, converted);
    if (source.isNull())
        return;
    QPainter painter(&mImpl->image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(x, y, source);
}

int32_t OffscreenImage::Width() const
{
    return mImpl->image.width();
}

int32_t OffscreenImage::Height() const
{
    return mImpl->image.height();
}

uint32_t OffscreenImage::PixelAt(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= mImpl->image.width() || y >= mImpl->image.height())
        return 0;
    return reinterpret_cast<const uint32_t*>(mImpl->image.constScanLine(y))[x];
}

} // namespace platform

#include "platform/DesktopThumbnail.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QCryptographicHash>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include <sys/stat.h>

#include "platform/DurableSave.h"
#include "platform/FileIO.h"
#include "platform/FileManager.h"

namespace platform {
namespace {

// The cache's folder for one size, made where missing (private to the user, as the
// thumbnail convention asks); empty when it cannot be had.
std::string ThumbnailFolder(const char* size)
{
    std::string root;
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/') {
        root = cache;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/')
            return {};
        root = std::string(home) + "/.cache";
    }
    const std::string folders[] = {root, root + "/thumbnails", root + "/thumbnails/" + size};
    for (const std::string& folder : folders) {
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return {};
        struct stat info;
        if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return {};
    }
    return folders[2];
}

// The PNG of one size, with the two chunks the convention asks for.
QByteArray EncodeThumbnail(const QImage& picture, int32_t size, const QByteArray& uri,
                           const QByteArray& mtime)
{
    QImage image = picture;
    const int64_t longer = std::max(picture.width(), picture.height());
    if (longer > size) {
        // The longer side becomes the size; the other is rounded, never below 1.
        auto side = [&](int32_t n) {
            return int32_t(std::max<int64_t>(1, (n * int64_t(size) + longer / 2) / longer));
        };
        image = picture.scaled(side(picture.width()), side(picture.height()), Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
    }
    image.setText(QStringLiteral("Thumb::URI"), QString::fromLatin1(uri));
    image.setText(QStringLiteral("Thumb::MTime"), QString::fromLatin1(mtime));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Quality 80 is zlib's fastest level: a cache file, made on every save, is
    // better made quickly than a few bytes smaller.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG", 80))
        return {};
    return bytes;
}

bool WriteWhole(const std::string& path, const QByteArray& bytes)
{
    DurableSave::Options options;
    options.followLink = false;
    options.permissions = 0600;
    DurableSave save;
    if (bytes.isEmpty() || !save.Begin(PathFromBytes(path), options))
        return false;
    return WriteFileAt(save.Handle(), bytes.constData(), bytes.size(), 0) && save.Commit();
}

} // namespace

bool WriteDesktopThumbnail(std::u16string_view documentPath, const void* pixels, int32_t width,
                           int32_t height, int32_t rowBytes)
{
    std::string path;
    if (!pixels || width <= 0 || height <= 0 || rowBytes < width * 4 || !PathToBytes(documentPath, path) ||
        path.empty() || path[0] != '/')
        return false;
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;

    // The URI of the document's absolute path, percent-encoded, names the thumbnail.
    const QByteArray uri =
        QUrl::fromLocalFile(QString::fromUtf8(path.data(), qsizetype(path.size()))).toEncoded();
    const QByteArray name = QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex() + ".png";
    const QByteArray mtime = QByteArray::number(qlonglong(info.st_mtime));
    const QImage picture(static_cast<const uchar*>(pixels), width, height, rowBytes, QImage::Format_ARGB32);

    bool written = true;
    for (const auto& [folderName, size] : {std::pair<const char*, int32_t>{"normal", 128}, {"large", 256}}) {
        const std::string folder = ThumbnailFolder(folderName);
        written = !folder.empty() &&
                  WriteWhole(folder + "/" + name.toStdString(), EncodeThumbnail(picture, size, uri, mtime)) &&
                  written;
    }
    return written;
}

} // namespace platform

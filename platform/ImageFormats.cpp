#include "platform/ImageFormats.h"

#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QMimeType>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <openjpeg.h>

namespace platform {

namespace {

std::u16string ToU16(const QString& s)
{
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
}

// One format as both lists describe it.
struct Format
{
    QByteArray mimeType;
    QByteArray key; // Qt's longest name for it: "jpeg" rather than "jpg"
    uint32_t subtype = 0;
    QString description;
    QString extensions;
    QString defaultExtension;
};

// The first four letters of the key in upper case, padded with spaces: 'PNG ', 'JPEG'.
uint32_t SubtypeOf(const QByteArray& key)
{
    uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
        char c = i < key.size() ? char(std::toupper(static_cast<unsigned char>(key[i]))) : ' ';
        code = (code << 8) | uint8_t(c);
    }
    return code;
}

Format Describe(const QMimeDatabase& mimes, const QByteArray& mimeType, const QByteArrayList& names)
{
    Format format;
    format.mimeType = mimeType;
    for (const QByteArray& name : names) {
        if (name.size() > format.key.size())
            format.key = name;
    }
    format.subtype = SubtypeOf(format.key);
    format.description =
        format.key == "webp" ? QStringLiteral("WebP") : QString::fromLatin1(format.key.toUpper());

    QMimeType type = mimes.mimeTypeForName(QString::fromLatin1(mimeType));
    QStringList suffixes = type.isValid() ? type.suffixes() : QStringList();
    if (suffixes.isEmpty()) {
        for (const QByteArray& name : names)
            suffixes.append(QString::fromLatin1(name));
    }
    format.extensions = suffixes.join(u',');
    format.defaultExtension =
        type.isValid() && !type.preferredSuffix().isEmpty() ? type.preferredSuffix() : suffixes.value(0);
    return format;
}

// The formats a painter uses most come first in the dialogs.
int Rank(const Format& format)
{
    static const char* const kFirst[] = {"png", "jpeg", "jp2", "tiff"};
    for (int i = 0; i < 4; ++i) {
        if (format.key == kFirst[i])
            return i;
    }
    return 4;
}

// JPEG 2000 is read and written through OpenJPEG (Qt 6 has no codec for it); both
// the JP2 file format and bare code streams are read.
Format JPEG2000()
{
    Format format;
    format.mimeType = "image/jp2";
    format.key = "jp2";
    format.subtype = SubtypeOf(format.key);
    format.description = QStringLiteral("JPEG 2000");
    format.extensions = QStringLiteral("jp2,jpg2,j2k,j2c,jpc");
    format.defaultExtension = QStringLiteral("jp2");
    return format;
}

std::vector<Format> Formats(const QList<QByteArray>& mimeTypes, bool writers)
{
    QMimeDatabase mimes;
    std::vector<Format> formats;
    for (const QByteArray& mimeType : mimeTypes) {
        if (mimeType == "image/jp2" || mimeType == "image/x-tga")
            continue; // OpenJPEG's, our own
        QByteArrayList names = writers ? QImageWriter::imageFormatsForMimeType(mimeType)
                                       : QImageReader::imageFormatsForMimeType(mimeType);
        if (!names.isEmpty())
            formats.push_back(Describe(mimes, mimeType, names));
    }
    if (opj_version())
        formats.push_back(JPEG2000());
    // TGA is read by our own reader (and written by none).
    if (!writers)
        formats.push_back(Describe(mimes, "image/x-tga", {"tga"}));
    std::stable_sort(formats.begin(), formats.end(),
                     [](const Format& a, const Format& b) { return Rank(a) < Rank(b); });
    return formats;
}

} // namespace

ImageFormatList ListImageFormats()
{
    ImageFormatList list;
    for (const Format& format : Formats(QImageReader::supportedMimeTypes(), false)) {
        ImageImporter importer;
        importer.subtype = format.subtype;
        importer.entries.push_back({ToU16(format.description), ToU16(QString::fromLatin1(format.mimeType)),
                                    ToU16(format.extensions)});
        list.importers.push_back(std::move(importer));
    }
    for (const Format& format : Formats(QImageWriter::supportedMimeTypes(), true)) {
        ImageExporter exporter;
        exporter.subtype = format.subtype;
        exporter.entries.push_back({ToU16(format.description), ToU16(QString::fromLatin1(format.mimeType))});
        exporter.defaultExtension = ToU16(format.defaultExtension);
        list.exporters.push_back(std::move(exporter));
    }
    return list;
}

} // namespace platform

// The start-up scan that fills the class-wide type lists from the image formats of
// the platform.
#include <string>

#include "Fennik/Files/fCFTypeList.h"
#include "Fennik/Files/fFileTypeText.h"
#include "platform/ImageFormats.h"

namespace {

using Record = fCFTypeList::sCustomFileType;

// A text the platform did not give (empty) stays absent, so it equals nothing.
error TakeText(fCString& target, const std::u16string& text)
{
    if (text.empty())
        return kNoErr;
    return target.Assign(text.data(), int32_t(text.size()));
}

// The name of a format: its description, with " Image" appended when the word is
// missing in any case ("PNG" -> "PNG Image").
error MakeName(fCString& name, const std::u16string& description)
{
    if (error err = TakeText(name, description))
        return err;
    if (name.IsEmpty())
        return kNoErr;
    fCString upper = name;
    upper.MakeUpper();
    if (upper.Find(0, fCString(u"IMAGE")) < 0)
        name += u" Image";
    return kNoErr;
}

// True for an extension that the scan passes over: none, or the Photoshop document,
// which has the program's own reader and writer.
bool SkippedExtension(const fCString& extension)
{
    fCString bare = extension;
    if (bare.GetLength() > 0 && bare[0] == u'.')
        bare.DeleteLeft(1);
    return bare.IsEmpty() || SameTextNoCase(bare, fCString(u"psd"));
}

// "." followed by the extension text, its own leading '.' not doubled.
error MakeExtensions(fCString& target, const fCString& extension)
{
    if (extension.GetLength() > 0 && extension[0] == u'.')
        return target.Assign(extension);
    if (error err = target.Assign(u"."))
        return err;
    return target.Append(extension);
}

bool HasSubtype(const fCArray<Record>& list, uint32_t subtype)
{
    for (const Record& record : list) {
        if (record.mMacType == subtype)
            return true;
    }
    return false;
}

void AddImporterEntries(const platform::ImageImporter& importer)
{
    fCArray<Record>& imports = fCFTypeList::ImportTypes;
    for (const platform::ImageImportEntry& entry : importer.entries) {
        // One record per reader, from its first usable entry.
        if (HasSubtype(imports, importer.subtype))
            return;
        Record record;
        fCString extension;
        if (MakeName(record.mName, entry.description) || TakeText(record.mMimeType, entry.mimeType) ||
            TakeText(extension, entry.extensions))
            continue;
        if (SkippedExtension(extension) || MakeExtensions(record.mExtensions, extension))
            continue;
        record.mType = kFileTypeImportGroup + imports.GetCount();
        record.mMacType = importer.subtype;
        record.mFlags = 0;
        imports.Add(record); // a record that cannot be stored is dropped
    }
}

// Each importer with the exporter's MIME type gives a read-write record: the
// exporter's own when the two are one codec (same subtype), else the importer's.
void PairWithImporters(const Record& exported)
{
    fCArray<Record>& both = fCFTypeList::ReadWriteTypes;
    for (const Record& imported : fCFTypeList::ImportTypes) {
        if (!SameText(imported.mMimeType, exported.mMimeType))
            continue;
        Record record = imported.mMacType == exported.mMacType ? exported : imported;
        record.mType = kFileTypeReadWriteGroup + both.GetCount();
        both.Add(record);
    }
}

error AddExporterEntries(const platform::ImageExporter& exporter)
{
    fCArray<Record>& exports = fCFTypeList::ExportTypes;
    fCString extension;
    if (TakeText(extension, exporter.defaultExtension))
        return kNoErr;
    extension.Trim(fCString::kWhitespace);
    for (const platform::ImageExportEntry& entry : exporter.entries) {
        if (SkippedExtension(extension) || HasSubtype(exports, exporter.subtype))
            return kNoErr;
        Record record;
        if (MakeName(record.mName, entry.description) || TakeText(record.mMimeType, entry.mimeType) ||
            MakeExtensions(record.mExtensions, extension))
            continue;
        record.mType = kFileTypeExportGroup + exports.GetCount();
        record.mMacType = exporter.subtype;
        record.mFlags = 1;
        if (exports.Add(record))
            return kErrOutOfMemory;
        PairWithImporters(record);
    }
    return kNoErr;
}

} // namespace

namespace {

bool gListingDeferred = false;

} // namespace

void DeferImageFormatListing()
{
    gListingDeferred = true;
}

void ListDeferredImageFormats()
{
    if (gListingDeferred)
        EnumerateImageImportersAndExporters();
}

void ForgetDeferredImageFormatListing()
{
    gListingDeferred = false;
}

error EnumerateImageImportersAndExporters(const platform::ImageFormatList& formats)
{
    gListingDeferred = false;
    for (const platform::ImageImporter& importer : formats.importers)
        AddImporterEntries(importer);
    for (const platform::ImageExporter& exporter : formats.exporters) {
        if (error err = AddExporterEntries(exporter))
            return err;
    }
    return kNoErr;
}

error EnumerateImageImportersAndExporters()
{
    return EnumerateImageImportersAndExporters(platform::ListImageFormats());
}

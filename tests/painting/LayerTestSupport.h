#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Fennik/Core/fCAppServices.h"
#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Files/CResourceIndex.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Files/fCStringTable.h"
#include "painting/layers/CLayer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestStreams.h"

namespace layertest {

inline fCString Text(const std::string& utf8)
{
    fCString text;
    text.Assign(utf8.c_str());
    return text;
}

inline std::vector<uint8_t> FileBytes(const std::filesystem::path& path)
{
    const std::string text = ReadFileText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline uint32_t U32At(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

inline int64_t I64At(const std::vector<uint8_t>& b, size_t at)
{
    return int64_t(uint64_t(U32At(b, at)) | uint64_t(U32At(b, at + 4)) << 32);
}

// Where a document's first item starts: after its two lines of text and the version.
inline size_t DocumentHeaderSize(const std::vector<uint8_t>& bytes)
{
    size_t at = 0;
    for (int lines = 0; lines < 2; ++lines) {
        while (at < bytes.size() && bytes[at] != 0x0A)
            ++at;
        at += 2;
    }
    return at + 4;
}

// An item of a document's bytes, its length as written (it may run past their end).
struct DocumentItem
{
    uint32_t tag;
    int64_t start; // of the payload
    int64_t length;
};

// The items after the header of a document's bytes.
inline std::vector<DocumentItem> DocumentItems(const std::vector<uint8_t>& bytes)
{
    std::vector<DocumentItem> items;
    size_t at = DocumentHeaderSize(bytes);
    while (at + 12 <= bytes.size()) {
        const uint32_t tag = U32At(bytes, at);
        const int64_t length = I64At(bytes, at + 4);
        items.push_back({tag, int64_t(at + 12), length});
        at += 12 + size_t(length);
    }
    return items;
}

// The application's resources as the paper code sees them: a string table of the
// given texts and no resource file.
class PaperResources : public fCResourceServices
{
public:
    PaperResources(const std::filesystem::path& folder,
                   std::initializer_list<std::pair<uint32_t, const char16_t*>> texts)
    {
        const std::filesystem::path file = folder / "strings.fsf";
        std::vector<uint8_t> bytes;
        auto u32 = [&bytes](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                bytes.push_back(uint8_t(v >> (8 * i)));
        };
        auto line = [&bytes](const char16_t* text) {
            for (const char16_t* p = text; *p; ++p) {
                bytes.push_back(uint8_t(*p));
                bytes.push_back(uint8_t(*p >> 8));
            }
            for (char16_t unit : {u'\n', u'\r'}) {
                bytes.push_back(uint8_t(unit));
                bytes.push_back(0);
            }
        };
        for (const auto& [id, text] : texts) {
            u32(id);
            u32(0);
            line(u"");
            line(text);
        }
        if (FILE* f = std::fopen(file.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        fCFile stream;
        if (!stream.Open(fCFRef(Text(file.native())), fCFile::kRead))
            table.Load(&stream, fCStringTable::kFirstWins);
        gResources = this;
    }
    ~PaperResources() { gResources = nullptr; }
    fCStream* GetResourceStream() override { return nullptr; }
    CResourceIndex* GetResourceIndex() override { return &index; }
    fCStringTable* GetStringTable() override { return &table; }
    CResourcePool* GetResourcePool(int32_t) override { return nullptr; }
    fCResourceObject* FindResourceByID(int32_t, int32_t) override { return nullptr; }
    fCResourceObject* FindResourceByName(int32_t, const fCString&) override { return nullptr; }

    fCStringTable table;
    CResourceIndex index;
};

// The document target as the layers meet it: a pool of grain images (adopted
// images are marked pool-held and deleted with the pool), the pool query, and a
// count of render requests.
class DocumentTarget : public fCCmdTarget
{
public:
    DocumentTarget() { SetDocumentTarget(this); }
    ~DocumentTarget() override
    {
        SetDocumentTarget(nullptr);
        for (CImage8* image : pool) {
            CLayer::ForgetGrainImage(image);
            delete image;
        }
    }
    error HandleMessage(MessageID id, void*, int64_t arg, int32_t) override
    {
        if (id == kMsgAdoptGrainImage) {
            CImage8* image = MessageArgPointer<CImage8>(arg);
            image->SetPooled(1);
            pool.push_back(image);
        } else if (id == kMsgQueryGrainImage) {
            sGrainImageQuery* query = MessageArgPointer<sGrainImageQuery>(arg);
            for (CImage8* image : pool)
                if (image == query->image)
                    query->inPool = vouch;
        } else if (id == kMsgRenderCanvas) {
            ++renders;
        }
        return kNoErr;
    }
    std::vector<CImage8*> pool;
    int32_t vouch = 1;
    int32_t renders = 0;
};

} // namespace layertest

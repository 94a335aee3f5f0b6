#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "Fennik/Files/CResourceIndex.h"
#include "Fennik/Files/fCResourceServices.h"
#include "tests/support/TestStreams.h"

// Bytes of resource files and string tables, built by hand so that the readers are
// tested against the layout itself.

void AppendLong(Bytes& bytes, uint32_t value);

// A UTF-16 line: the units, then LF CR.
void AppendLine(Bytes& bytes, std::u16string_view text);

Bytes VersionChunk(int32_t version);
Bytes Chunk(uint32_t type, int32_t id, std::u16string_view name, const Bytes& payload);
Bytes StringRecord(uint32_t id, std::u16string_view name, std::u16string_view text);
Bytes Join(std::initializer_list<Bytes> parts);

// The application's resources as the loaders see them: a stream and its index, no
// pools and no string table. Published as gResources for the object's lifetime.
class StreamResources : public fCResourceServices
{
public:
    StreamResources() { gResources = this; }
    ~StreamResources() { gResources = nullptr; }
    fCStream* GetResourceStream() override { return stream; }
    CResourceIndex* GetResourceIndex() override { return &index; }
    fCStringTable* GetStringTable() override { return nullptr; }
    CResourcePool* GetResourcePool(int32_t) override { return nullptr; }
    fCResourceObject* FindResourceByID(int32_t, int32_t) override { return nullptr; }
    fCResourceObject* FindResourceByName(int32_t, const fCString&) override { return nullptr; }

    fCStream* stream = nullptr;
    CResourceIndex index;
};

/*
 * Serves resource lookups from bytes a test supplies. The constructor loads them into the stream,
 * builds the index from it if asked and then publishes the object through gResources; lookups by
 * id or name go through GetResourcePool to one of the pools held here.
 */
#pragma once

#include <gtest/gtest.h>

#include "Fennik/Core/fErrors.h"
#include "Fennik/Files/CResourceIndex.h"
#include "Fennik/Files/CResourcePool.h"
#include "Fennik/Files/fCResourceServices.h"
#include "tests/support/TestStreams.h"

// Stands for the application object: its resource file (a memory stream that reads
// lines), that file's index and the resource pools.
class FakeResources : public fCResourceServices
{
public:
    explicit FakeResources(const Bytes& file, bool indexed = true)
    {
        Load(mStream, file);
        if (indexed) {
            EXPECT_EQ(ReadResourceIndex(&mIndex, &mStream), kNoErr);
        }
        // Building the index reads from the same stream, so the position is put back for the first
        // reader.
        mStream.Rewind();
        gResources = this;
    }
    ~FakeResources()
    {
        // The pools are emptied while gResources still points here and the stream and index still
        // exist.
        for (CResourcePool& pool : mPools)
            pool.DeleteAll();
        gResources = nullptr;
    }

    fCStream* GetResourceStream() override { return &mStream; }
    CResourceIndex* GetResourceIndex() override { return &mIndex; }
    fCStringTable* GetStringTable() override { return nullptr; }
    CResourcePool* GetResourcePool(int32_t pool) override
    {
        // Valid pools are 0 to 5. For -1 or 6 the result is null, which both Find methods pass on
        // as nothing found.
        return pool >= 0 && pool < 6 ? &mPools[pool] : nullptr;
    }
    fCResourceObject* FindResourceByID(int32_t pool, int32_t id) override
    {
        CResourcePool* p = GetResourcePool(pool);
        return p ? p->FindByID(id) : nullptr;
    }
    fCResourceObject* FindResourceByName(int32_t pool, const fCString& name) override
    {
        CResourcePool* p = GetResourcePool(pool);
        return p ? p->FindByName(name) : nullptr;
    }

    LineMemStream mStream;
    CResourceIndex mIndex;
    CResourcePool mPools[6];
};

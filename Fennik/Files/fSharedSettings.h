#pragma once

#include <cstdint>
#include <vector>

#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fErrors.h"

// A settings file of tagged items (fTaggedItems.h: a 4-byte tag, an 8-byte length and
// the payload, little-endian) that several running copies of the program rewrite.
// Each copy writes back only what it changed since it read the file, over what the
// file holds now, under a lock: the copy that saves last no longer undoes another's
// changes.
//
// The items of one tag form a group (a repeated tag, such as the recent paintings,
// is one list); a group is changed when its items differ from the base's.

// The merge: every group of ours that differs from the base's is ours; every other
// group of ours is the disk's when the disk has it (another copy's change), else
// ours. Groups only the disk has are kept, unless the base had them (this copy
// dropped them). Ours come in their order, the disk's extras after them. A damaged
// length ends the items read from that input.
std::vector<uint8_t> MergeTaggedItems(const std::vector<uint8_t>& base, const std::vector<uint8_t>& ours,
                                      const std::vector<uint8_t>& disk);

class fCSharedSettings
{
public:
    // The items this copy had when it read the file at path, as it would write them
    // then.
    void SetBase(const fCString& path, std::vector<uint8_t> items)
    {
        mBasePath = path;
        mBase = std::move(items);
        mHasBase = true;
    }
    bool HasBase() const { return mHasBase; }
    const std::vector<uint8_t>& GetBase() const { return mBase; }

    // Writes ours to the file at path: under the lock of its folder (waited for up to
    // kLockMilliseconds, then the save goes on without it rather than lose the
    // settings), the file as it is now merged with ours (MergeTaggedItems; ours as
    // they are without a base of that path), written through the durable save
    // (SaveFileDurably), so a failure keeps the previous file. Ours become the base.
    // 0, kErrBadParam for an empty path, or the durable save's failure.
    error Save(const fCString& path, const std::vector<uint8_t>& ours);

    static constexpr int32_t kLockMilliseconds = 3000;
    // A file on disk longer than this is not a settings file: it is not merged.
    static constexpr int64_t kMaxFileBytes = int64_t(64) << 20;

private:
    fCString mBasePath;
    std::vector<uint8_t> mBase;
    bool mHasBase = false;
};

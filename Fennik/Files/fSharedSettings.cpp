/*
 * Merges three versions of a tagged settings file, group by group, and saves the result. Each
 * input is split into groups of raw item bytes, which are compared and copied whole, so payloads
 * need not be understood. Saving locks the folder, reads the present file, merges it with the
 * caller's items and writes the outcome, then remembers the caller's items as the base for the
 * next merge.
 */
#include "Fennik/Files/fSharedSettings.h"

#include <algorithm>
#include <map>
#include <span>
#include <string_view>
#include <utility>

#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fFileTransfer.h"
#include "platform/FileLock.h"

namespace {

// Four bytes of tag and eight of length.
constexpr size_t kHeaderBytes = 12;

// The items of one tag, in their order: each as its whole bytes, header included.
struct Groups
{
    // Tags by first appearance; the map alone would give them in numeric order. The spans point
    // into the vector that was split, which must outlive them unchanged.
    std::vector<uint32_t> order;
    std::map<uint32_t, std::vector<std::span<const uint8_t>>> items;
};

Groups Split(const std::vector<uint8_t>& bytes)
{
    Groups groups;
    size_t at = 0;
    while (bytes.size() - at >= kHeaderBytes) {
        uint32_t tag = 0;
        uint64_t length = 0;
        for (int i = 3; i >= 0; --i)
            tag = (tag << 8) | bytes[at + size_t(i)];
        for (int i = 7; i >= 0; --i)
            length = (length << 8) | bytes[at + 4 + size_t(i)];
        // Compared with the bytes left rather than added to the position, so a huge length cannot
        // overflow the sum.
        if (length > bytes.size() - at - kHeaderBytes)
            break;
        const size_t size = kHeaderBytes + size_t(length);
        auto& group = groups.items[tag];
        if (group.empty())
            groups.order.push_back(tag);
        group.emplace_back(bytes.data() + at, size);
        at += size;
    }
    return groups;
}

bool SameItems(const std::vector<std::span<const uint8_t>>& a, const std::vector<std::span<const uint8_t>>& b)
{
    // Groups of different item counts are unequal, and so are the same items in another order.
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(),
        [](std::span<const uint8_t> x, std::span<const uint8_t> y) { return std::ranges::equal(x, y); });
}

bool ReadWholeFile(const fCString& path, std::vector<uint8_t>& bytes)
{
    fCFile file;
    if (file.Open(fCFRef(path), fCFile::kRead))
        return false;
    const int64_t size = file.GetEOF();
    if (size < 0 || size > fCSharedSettings::kMaxFileBytes)
        return false;
    bytes.assign(size_t(size), 0);
    // An empty file counts as read; a failed read does not, and then no merge takes place.
    return size == 0 || !file.ReadBytes(bytes.data(), size);
}

} // namespace

std::vector<uint8_t> MergeTaggedItems(const std::vector<uint8_t>& base, const std::vector<uint8_t>& ours,
                                      const std::vector<uint8_t>& disk)
{
    const Groups before = Split(base);
    const Groups mine = Split(ours);
    const Groups theirs = Split(disk);
    std::vector<uint8_t> merged;
    auto put = [&merged](const std::vector<std::span<const uint8_t>>& group) {
        for (const auto& item : group)
            merged.insert(merged.end(), item.begin(), item.end());
    };
    for (uint32_t tag : mine.order) {
        const auto& group = mine.items.at(tag);
        const auto had = before.items.find(tag);
        // A tag the base lacked counts as changed, so ours wins even if the disk has it too.
        const bool changed = had == before.items.end() || !SameItems(had->second, group);
        const auto now = theirs.items.find(tag);
        // With base 1, ours 1 and disk 2 the result is 2; with ours 3 it is 3.
        put(!changed && now != theirs.items.end() ? now->second : group);
    }
    for (uint32_t tag : theirs.order) {
        if (!mine.items.count(tag) && !before.items.count(tag))
            put(theirs.items.at(tag));
    }
    return merged;
}

error fCSharedSettings::Save(const fCString& path, const std::vector<uint8_t>& ours)
{
    if (path.IsEmpty())
        return kErrBadParam;
    // The folder's lock: the file itself is replaced by the save.
    const std::u16string_view text(path.GetText(), size_t(path.GetLength()));
    const size_t slash = text.rfind(u'/');
    platform::FileLock lock;
    // Locks "/a" for "/a/b", "/" for "/b" and "." for a bare name. It comes before the read, so
    // that reading, merging and writing form one step among copies holding the lock.
    lock.Lock(slash == std::u16string_view::npos ? std::u16string_view(u".")
              : slash == 0                       ? std::u16string_view(u"/")
                                                 : text.substr(0, slash),
              kLockMilliseconds);

    std::vector<uint8_t> items = ours;
    std::vector<uint8_t> disk;
    // A base read from another path says nothing about this file, so ours is then written
    // unmerged.
    if (mHasBase && mBasePath == path && ReadWholeFile(path, disk))
        items = MergeTaggedItems(mBase, ours, disk);
    if (error err = SaveFileDurably(path, false, [&items](fCStream& stream) -> error {
            return items.empty() ? kNoErr : stream.WriteBytes(items.data(), int64_t(items.size()));
        }))
        return err;
    // What this copy holds now: a group it keeps unchanged from here on stays
    // another copy's to change.
    SetBase(path, ours);
    return kNoErr;
}

/*
 * Exercises a pool that owns the resource objects added to it: lookup by ID, name and index, then
 * deleting, detaching and the pool's own destructor. The test objects report their deletion
 * through a counter that lives in the test, so ownership can be checked after an object is gone.
 * That counter must be declared before the pool, because the pool's destructor still raises it.
 */
#include "Fennik/Files/CResourcePool.h"

#include <gtest/gtest.h>

namespace {

// Counts its deletions.
class Counted : public fCResourceObject
{
public:
    Counted(int32_t id, const char16_t* name, int* deleted) : mDeleted(deleted)
    {
        SetID(id);
        SetName(name);
    }
    ~Counted() override { ++*mDeleted; }

private:
    int* mDeleted;
};

} // namespace

TEST(CResourcePool, FindsTheFirstObjectByIDOrName)
{
    int deleted = 0;
    CResourcePool pool;
    fCResourceObject* a = new Counted(5, u"Logo", &deleted);
    // Shares ID 5 with the first object, so the lookup by ID has two matches and must give the one
    // added earlier.
    fCResourceObject* b = new Counted(5, u"Other", &deleted);
    fCResourceObject* nameless = new Counted(6, u"", &deleted);
    for (fCResourceObject* o : {a, b, nameless})
        ASSERT_EQ(pool.Add(o), kNoErr);
    EXPECT_EQ(a->GetPooled(), 1);
    EXPECT_EQ(pool.GetCount(), 3);
    EXPECT_EQ(pool.FindByID(5), a);
    EXPECT_EQ(pool.FindByID(7), nullptr);
    EXPECT_EQ(pool.FindByName(u"Other"), b);
    EXPECT_EQ(pool.FindByName(u"other"), nullptr);
    EXPECT_EQ(pool.FindByName(u""), nullptr);
    EXPECT_EQ(pool.GetAt(2), nameless);
    EXPECT_EQ(pool.GetAt(3), nullptr);
    EXPECT_EQ(pool.GetAt(-1), nullptr);
}

TEST(CResourcePool, OwnsItsObjectsUntilDetached)
{
    int deleted = 0;
    auto* kept = new Counted(1, u"Kept", &deleted);
    {
        CResourcePool pool;
        ASSERT_EQ(pool.Add(kept), kNoErr);
        ASSERT_EQ(pool.Add(new Counted(2, u"Two", &deleted)), kNoErr);
        ASSERT_EQ(pool.Add(new Counted(3, u"Three", &deleted)), kNoErr);
        ASSERT_EQ(pool.Add(new Counted(4, u"Four", &deleted)), kNoErr);

        // A pooled object is refused a second place, so it is never deleted twice.
        EXPECT_EQ(pool.Add(kept), kErrBadParam);
        EXPECT_EQ(pool.Add(nullptr), kErrBadParam);

        pool.DetachAt(0);
        EXPECT_EQ(kept->GetPooled(), 0);
        EXPECT_EQ(pool.FindByID(1), nullptr);
        // Detaching index 0 moved the others down, so this deletes object 2 and leaves 3 and 4.
        pool.DeleteAt(0);
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(pool.GetAt(0)->GetID(), 3);
        // Indexes outside the pool are ignored, with no deletion and no change of count.
        pool.DeleteAt(5);
        pool.DetachAt(-1);
        EXPECT_EQ(pool.GetCount(), 2);

        pool.DeleteAll();
        EXPECT_EQ(deleted, 3);
        EXPECT_EQ(pool.GetCount(), 0);
        ASSERT_EQ(pool.Add(new Counted(5, u"Five", &deleted)), kNoErr);
    }
    // The destructor deletes what is left; the detached object is the caller's.
    EXPECT_EQ(deleted, 4);
    delete kept;
}

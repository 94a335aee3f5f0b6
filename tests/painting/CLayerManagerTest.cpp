/*
 * Checks how the layer manager keeps its list: which entry is current, how groups nest and pass
 * values to their members, what may be removed, moved or replaced, how layers are named, and what
 * pasting and paper grain depend on. A Fixture turns a string of kind letters into a list, while
 * its Peer stands in as document and interface target, records what the manager sends and passes
 * some messages straight back. Tests act by direct calls or through HandleMessage, where a last
 * argument of 1 sets and 0 asks. The list is then read back as a string of kinds or names.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/ImageFiles.h"
#include "LayerTestSupport.h"
#include "painting/layers/CCanvasInfo.h"
#include "painting/stack/CLayerManager.h"
#include "tests/support/FailingAllocations.h"
#include "tests/support/FakeResources.h"

using namespace layertest;

namespace {

// The controller's side of the manager: it counts what the manager sends and,
// as the controller and canvas do, hands a chosen layer back as current.
class Peer : public fCCmdTarget
{
public:
    explicit Peer(CLayerManager& manager) : mManager(manager)
    {
        SetDocumentTarget(this);
        SetInterfaceTarget(this);
    }
    ~Peer() override
    {
        // Withdrawn before the peer goes, or the targets would still point at a destroyed object.
        SetDocumentTarget(nullptr);
        SetInterfaceTarget(nullptr);
    }
    error HandleMessage(MessageID id, void*, int64_t arg, int32_t) override
    {
        // Recorded before it is handed on, so messages the manager sends while handling it stand
        // after it, and the front of the list is the first message since the last clear.
        sent.push_back({id, arg});
        // A layer the manager chooses, for instance after a deletion, comes back to it here as a
        // set request (the 1) with the same arg.
        if (id == kMsgCurrentLayer)
            return mManager.HandleMessage(id, this, arg, 1);
        if (id == kMsgAdoptGrainImage || id == kMsgQueryGrainImage)
            return mManager.HandleMessage(id, this, arg, 1);
        return kNoErr;
    }
    int32_t Count(MessageID id) const
    {
        int32_t n = 0;
        for (const auto& [sentId, arg] : sent)
            n += sentId == id;
        return n;
    }
    // An arg can be an address that is valid just during the send, so compare stored args only for
    // messages that carry a plain number, as kMsgCurrentLayerChanged does with its index.
    std::vector<std::pair<MessageID, int64_t>> sent;

private:
    CLayerManager& mManager;
};

class FakeClipboard : public CClipboardFlavours
{
public:
    bool Open() override { return opens; }
    int32_t GetItemCount() override { return int32_t(items.size()); }
    // The item must be below GetItemCount(), since the index is not checked; flavours match by
    // exact text.
    bool ItemOffers(int32_t item, const char* flavour) override
    {
        for (const std::string& offered : items[size_t(item)])
            if (offered == flavour)
                return true;
        return false;
    }
    bool opens = true;
    std::vector<std::vector<std::string>> items;
};

// A manager whose list holds the kinds given, bottom first ('p' paint, 'h' open
// header, 'c' closed header, 'e' end marker); paint layer i is named "L<i>".
struct Fixture
{
    explicit Fixture(const std::string& kinds = "p")
    {
        manager.ResetLayers(nullptr, fCPoint(16, 8));
        Build(kinds);
    }
    // Cuts the list to one entry, adds a paint layer for each further letter, names them by index
    // and only then turns some into group entries. For "eph" one entry stays, two are added, and
    // entries 0 and 2 become the end marker and the header. Names stay with their layers through
    // later moves, which is how Names() shows where each one went.
    void Build(const std::string& kinds)
    {
        while (manager.GetLayerCount() > 1)
            manager.DeleteEntry(manager.GetLayerCount() - 1);
        // Insert from the top of the string down so that index i gets kinds[i].
        for (size_t i = 1; i < kinds.size(); ++i)
            manager.AddLayer(int32_t(i), kLayerKindPaint);
        for (size_t i = 0; i < kinds.size(); ++i) {
            CLayerBase* layer = manager.GetLayer(int32_t(i));
            layer->SetName(Text("L" + std::to_string(i)));
        }
        // Group entries replace paint layers where the string asks.
        for (size_t i = 0; i < kinds.size(); ++i) {
            // A letter other than 'h', 'c' or 'e' counts as paint, so a typing slip in a test's
            // string gives a paint layer and no error.
            const int32_t kind = kinds[i] == 'h'   ? kLayerKindGroupOpen
                                 : kinds[i] == 'c' ? kLayerKindGroupClosed
                                 : kinds[i] == 'e' ? kLayerKindGroupEnd
                                                   : kLayerKindPaint;
            if (kind != kLayerKindPaint)
                manager.GetLayer(int32_t(i))->SetKind(kind);
        }
        // SetKind works on one entry at a time, so the groups are worked out once the whole string
        // is in place.
        manager.UpdateLayerGroups();
    }
    std::string Kinds() const
    {
        std::string s;
        // The kind value is the index into "phce": paint 0, open header 1, closed header 2, end
        // marker 3. A change to those constants must change this string too.
        for (int32_t i = 0; i < manager.GetLayerCount(); ++i)
            s += "phce"[manager.GetLayer(i)->GetKind()];
        return s;
    }
    std::string Names() const
    {
        std::string s;
        for (int32_t i = 0; i < manager.GetLayerCount(); ++i) {
            const fCString name = manager.GetLayer(i)->GetName();
            s += (i ? " " : "") + std::string(name.ToSystemText());
        }
        return s;
    }
    // The rules each list operation must leave true: at least one paint layer, a current layer
    // that is a paint layer, and headers and end markers that pair up. The list must not be empty,
    // because the current layer is read without a null check.
    void ExpectInvariants()
    {
        int32_t paint = 0;
        for (int32_t i = 0; i < manager.GetLayerCount(); ++i)
            paint += manager.GetLayer(i)->GetKind() == kLayerKindPaint;
        EXPECT_GE(paint, 1) << Kinds();
        EXPECT_EQ(manager.GetCurrentLayer()->GetKind(), kLayerKindPaint) << Kinds();
        EXPECT_TRUE(manager.GroupsBalanced()) << Kinds();
    }
    DocumentTarget unused; // replaced by the peer below as the document target
    CLayerManager manager;
    // Declared after the manager, so it is destroyed first and its reference stays valid
    // throughout; being built last also makes it the target that receives the messages.
    Peer peer{manager};
};

TEST(LayerManager, CurrentIndexIsClampedAndAnnouncedOnce)
{
    Fixture f("ppp");
    int64_t wanted = 99;
    // Building the list sends messages of its own; they are dropped so that the counts below
    // belong to the one request.
    f.peer.sent.clear();
    EXPECT_EQ(f.manager.HandleMessage(kMsgCurrentLayer, nullptr, MessageArg(&wanted), 1), kNoErr);
    EXPECT_EQ(f.manager.GetCurrentLayerIndex(), 2);
    ASSERT_EQ(f.peer.Count(kMsgCurrentLayerChanged), 1);
    for (const auto& [id, arg] : f.peer.sent)
        if (id == kMsgCurrentLayerChanged) {
            EXPECT_EQ(arg, 2);
        }
    f.peer.sent.clear();
    // Index 2 is already current after the clamp from 99, so asking for it again must send nothing
    // at all.
    wanted = 2;
    f.manager.HandleMessage(kMsgCurrentLayer, nullptr, MessageArg(&wanted), 1);
    EXPECT_TRUE(f.peer.sent.empty());
    int64_t out = -1;
    f.manager.HandleMessage(kMsgCurrentLayer, nullptr, MessageArg(&out), 0);
    EXPECT_EQ(out, 2);
}

TEST(LayerManager, SoloToggleHidesThenShowsTheOthers)
{
    Fixture f("ppp");
    f.manager.GetLayer(0)->SetVisible(0);
    f.manager.GetLayer(2)->SetVisible(0);
    // A value of -1 asks for the solo toggle of layer 1 instead of setting a visibility. With both
    // others hidden, the first request shows them and the second hides them; layer 1 itself stays
    // visible.
    sLayerFloat solo{1, -1.0f};
    f.manager.HandleMessage(kMsgLayerVisible, nullptr, MessageArg(&solo), 1);
    EXPECT_TRUE(f.manager.GetLayer(0)->IsVisible() && f.manager.GetLayer(2)->IsVisible());
    f.manager.HandleMessage(kMsgLayerVisible, nullptr, MessageArg(&solo), 1);
    EXPECT_FALSE(f.manager.GetLayer(0)->IsVisible() || f.manager.GetLayer(2)->IsVisible());
    EXPECT_TRUE(f.manager.GetLayer(1)->IsVisible());
    // Starts at 5 so that the expected 0 can only come from the answer.
    sLayerFloat query{0, 5.0f};
    f.manager.HandleMessage(kMsgLayerVisible, nullptr, MessageArg(&query), 0);
    EXPECT_EQ(query.value, 0.0f);
}

TEST(LayerManager, SolePaintLayerIsNotRemovable)
{
    Fixture f("eph");
    // Starts at -1, which is neither answer, so a request that wrote nothing would be noticed.
    sLayerLong can{1, -1};
    f.manager.HandleMessage(kMsgCanRemoveLayer, nullptr, MessageArg(&can), 0);
    EXPECT_EQ(can.value, 0);
    // The request declines quietly with kNoErr, while the direct DeleteLayer below reports
    // kErrBadParam; in both cases the list stays as it was.
    EXPECT_EQ(f.manager.HandleMessage(kMsgRemoveLayer, nullptr, 1, 1), kNoErr);
    EXPECT_EQ(f.Kinds(), "eph");
    EXPECT_EQ(f.manager.DeleteLayer(1), kErrBadParam);
    // The group holds the only paint layer: it cannot go either.
    EXPECT_EQ(f.manager.CanRemoveLayer(2), 0);
    EXPECT_EQ(f.manager.CanRemoveLayer(0), 0);
    // Here the group holds one of three paint layers, so removing it by its header at 3 still
    // leaves those at 0 and 4.
    Fixture g("pephp");
    EXPECT_EQ(g.manager.CanRemoveLayer(3), 1);
}

TEST(LayerManager, GroupsPassOpacityVisibilityAndExpansion)
{
    // Bottom up: paint, end, member, header(0.5), paint on top.
    Fixture f("pephp");
    f.manager.GetLayer(3)->SetOpacity(0.5f);
    f.manager.GetLayer(2)->SetOpacity(0.5f);
    // The opacities were set on the entries themselves; this works out what reaches the member,
    // 0.5 of its own times 0.5 of the header, or 0.25.
    f.manager.UpdateLayerGroups();
    CLayerInfo info;
    f.manager.GetLayer(2)->GetInfo(info);
    EXPECT_FLOAT_EQ(info.effectiveOpacity, 0.25f);
    EXPECT_EQ(info.depth, 1u);
    EXPECT_EQ(info.groupIndex, 3);
    f.manager.GetLayer(1)->GetInfo(info);
    EXPECT_EQ(info.groupIndex, 3);
    // The layer below the end marker lies outside the group: depth 0 and -1 for no header.
    f.manager.GetLayer(0)->GetInfo(info);
    EXPECT_EQ(info.depth, 0u);
    EXPECT_EQ(info.groupIndex, -1);

    f.manager.GetLayer(3)->SetVisible(0);
    // Value 0 closes the group whose header is at index 3. No UpdateLayerGroups call follows, so
    // the member's hidden and collapsed state read below must be in place when the request
    // returns.
    sLayerLong closed{3, 0};
    f.manager.HandleMessage(kMsgGroupKind, nullptr, MessageArg(&closed), 1);
    EXPECT_EQ(f.manager.GetLayer(3)->GetKind(), kLayerKindGroupClosed);
    f.manager.GetLayer(2)->GetInfo(info);
    EXPECT_EQ(info.effectiveVisible, 0u);
    EXPECT_EQ(info.expanded, 0u);
    f.manager.GetLayer(1)->GetInfo(info);
    EXPECT_EQ(info.expanded, 1u); // the end marker takes its surroundings' flag
    f.manager.GetLayer(0)->GetInfo(info);
    EXPECT_EQ(info.effectiveVisible, 1u);

    // Revealing the member opens the group again.
    f.manager.HandleMessage(kMsgRevealLayer, nullptr, 2, 1);
    EXPECT_EQ(f.manager.GetLayer(3)->GetKind(), kLayerKindGroupOpen);
}

TEST(LayerManager, CountsGroupEntries)
{
    // Bottom up: paint, end(outer), paint, end(inner), paint, header(inner), header(outer).
    Fixture f("pepephh");
    // Index -1 stands for the whole list, and every entry counts, headers and end markers
    // included: 7.
    sGroupCountRecord all{-1, 0, 0, 0};
    f.manager.CountGroupEntries(all);
    EXPECT_EQ(all.count, 7);
    // The outer group runs from its end marker at 1 to its header at 6; the paint layers inside
    // are at 2 and 4, the second within the inner group, which makes 2.
    sGroupCountRecord outer{6, 1, 0, 0};
    f.manager.CountGroupEntries(outer);
    EXPECT_EQ(outer.count, 2);
    sGroupCountRecord direct{6, 0, 1, 0};
    f.manager.CountGroupEntries(direct);
    EXPECT_EQ(direct.count, 2); // the inner header and the paint layer beside it
    // Entry 0 is a paint layer, and the 9 must be overwritten with 0 instead of being left
    // standing.
    sGroupCountRecord notGroup{0, 0, 0, 9};
    f.manager.CountGroupEntries(notGroup);
    EXPECT_EQ(notGroup.count, 0);
}

TEST(LayerManager, CanPasteLooksForAnImageFlavour)
{
    Fixture f;
    int64_t answer = -1;
    f.manager.HandleMessage(kMsgCanPaste, nullptr, MessageArg(&answer), 0);
    EXPECT_EQ(answer, 0); // no clipboard
    FakeClipboard clipboard;
    // The clipboard is set on the class, not on this manager, so it would outlast the test. The
    // checks up to the reset are EXPECTs, which go on after a failure, so the pointer to this
    // local is always taken back.
    CLayerManager::SetClipboard(&clipboard);
    clipboard.items = {{"public.utf8-plain-text"}};
    EXPECT_EQ(f.manager.CanPaste(), 0);
    // The image is the second item, after plain text, so the search must go past the first one.
    clipboard.items.push_back({"public.png"});
    EXPECT_EQ(f.manager.CanPaste(), 1);
    clipboard.opens = false;
    EXPECT_EQ(f.manager.CanPaste(), 0);
    CLayerManager::SetClipboard(nullptr);
}

TEST(LayerManager, NewLayerNamesAndPaper)
{
    TempFolder temp;
    PaperResources resources{
        temp.Path(), {{kStrNewLayerName, u"N"}, {kStrFirstLayerName, u"Paper"}, {kStrCopyWord, u"W"}}};
    Fixture f("ppp");
    // "N" and "N 1" are taken, and "n 2" differs from "N 2" only in case. The new layer must
    // become "N 3", which shows that names are compared without regard to case.
    f.manager.GetLayer(0)->SetName(Text("N"));
    f.manager.GetLayer(1)->SetName(Text("N 1"));
    f.manager.GetLayer(2)->SetName(Text("n 2"));
    f.manager.SetNamingFlag(1);
    CLayer* bottom = static_cast<CLayer*>(f.manager.GetLayer(2));
    bottom->SetPaperOpacity(0.75f);
    bottom->SetGrainValue3(0.4f);
    // Neither call adds an entry for a group kind, though both answer kNoErr; the count stays at
    // 3. Groups come from AddGroup instead.
    EXPECT_EQ(f.manager.AddLayer(1, kLayerKindGroupOpen), kNoErr);
    EXPECT_EQ(f.manager.NewLayer(1, 0, kLayerKindGroupEnd, 1), kNoErr);
    EXPECT_EQ(f.manager.GetLayerCount(), 3);

    f.manager.AddLayer(3, kLayerKindPaint); // unnamed entries never block a name
    // Index 9 lies past the end, so the layer goes on top of the four entries, at 4, and becomes
    // current.
    ASSERT_EQ(f.manager.NewLayer(1, 0, kLayerKindPaint, 9), kNoErr);
    EXPECT_EQ(f.manager.GetCurrentLayerIndex(), 4);
    CLayer* added = static_cast<CLayer*>(f.manager.GetLayer(4));
    EXPECT_EQ(std::string(added->GetName().ToSystemText()), "N 3");
    EXPECT_EQ(added->GetPaperOpacity(), 0.0f); // only a lone layer shows its paper

    // Copies.
    EXPECT_EQ(std::string(f.manager.MakeUniqueLayerName(Text(" Sky\t"), 1).ToSystemText()), "Sky W");
    // With "Sky W" in the list a copy needs a number, and the first is 1.
    f.manager.GetLayer(3)->SetName(Text("Sky W"));
    EXPECT_EQ(std::string(f.manager.MakeUniqueLayerName(Text("Sky W"), 1).ToSystemText()), "Sky W 1");
    // A number at the end is counted up, here from 4 to 5, although no layer is called "Sky W 4".
    EXPECT_EQ(std::string(f.manager.MakeUniqueLayerName(Text("Sky W 4"), 1).ToSystemText()), "Sky W 5");
    // The copy word on its own is left as it is, and no second one is added.
    EXPECT_EQ(std::string(f.manager.MakeUniqueLayerName(Text("W"), 1).ToSystemText()), "W");
    // Blanks are trimmed first, so nothing is left to add a copy word to.
    EXPECT_EQ(std::string(f.manager.MakeUniqueLayerName(Text("  "), 1).ToSystemText()), "");
}

TEST(LayerManager, FirstLayerKeepsThePaper)
{
    Fixture f;
    CCanvasInfo paper;
    // The canvas info holds opacity as 0 to 255 and the layer as a fraction, so 128 becomes 128 /
    // 255, about 0.502.
    paper.paperOpacity = 128;
    ASSERT_EQ(f.manager.ResetLayers(&paper, fCPoint(20, 10)), kNoErr);
    ASSERT_EQ(f.manager.GetLayerCount(), 1);
    CLayer* layer = static_cast<CLayer*>(f.manager.GetLayer(0));
    EXPECT_FLOAT_EQ(layer->GetPaperOpacity(), 128 / 255.0f);
    EXPECT_EQ(layer->GetSize(), fCPoint(20, 10));
    EXPECT_EQ(f.manager.GetFloatingLayer()->GetSize(), fCPoint(20, 10));
}

TEST(LayerManager, MovesAGroupAsABlock)
{
    // Header at 5, members at 4 and 3, end marker at 2.
    Fixture f("ppepphpp");
    f.manager.SetCurrentLayerIndex(0);
    // The target is where the header ends up. The block of four, entries 2 to 5, moves to 4 to 7,
    // and L6 and L7 drop below it with the order inside the block kept.
    ASSERT_EQ(f.manager.MoveLayer(5, 7, 0), kNoErr);
    EXPECT_EQ(f.Kinds(), "ppppepph");
    EXPECT_EQ(f.Names(), "L0 L1 L6 L7 L2 L3 L4 L5");

    // Down again without room below: the target rises to the lowest that fits.
    ASSERT_EQ(f.manager.MoveLayer(7, 0, 0), kNoErr);
    // Three entries lie below the header within its block, so 3 is the lowest index it can take
    // when 0 is asked for.
    EXPECT_EQ(f.Names(), "L2 L3 L4 L5 L0 L1 L6 L7");
    f.ExpectInvariants();

    // An end marker cannot leave its group's header below it.
    EXPECT_EQ(f.manager.MoveLayer(0, 6, 0), kErrBadParam);
    EXPECT_EQ(f.Names(), "L2 L3 L4 L5 L0 L1 L6 L7");
}

TEST(LayerManager, DeletingAGroupSelectsTheLowestPaintLayer)
{
    Fixture f("ppepphp");
    // The current layer is a member of the group about to go, so the manager has to choose
    // another. Entries 2 to 5 are deleted and the lowest paint layer, index 0, takes over.
    f.manager.SetCurrentLayerIndex(4);
    ASSERT_EQ(f.manager.DeleteLayer(5), kNoErr);
    EXPECT_EQ(f.Names(), "L0 L1 L6");
    EXPECT_EQ(f.manager.GetCurrentLayerIndex(), 0);
    f.ExpectInvariants();
}

TEST(LayerManager, DeletingTheCurrentLayerMovesToAPaintLayer)
{
    Fixture f("epph");
    f.manager.SetCurrentLayerIndex(1);
    f.peer.sent.clear();
    ASSERT_EQ(f.manager.DeleteLayer(1), kNoErr);
    EXPECT_EQ(f.Kinds(), "eph");
    // The index is 1 as before, but the layer there is the one that was at 2. That is why the
    // choice has to be sent again even though the number is the same.
    EXPECT_EQ(f.manager.GetCurrentLayerIndex(), 1);
    EXPECT_GE(f.peer.Count(kMsgCurrentLayer), 1);
    // Listeners must hear that the list is about to change before any other message of the
    // deletion reaches them.
    EXPECT_EQ(f.peer.sent.front().first, kMsgLayersChanging);
}

TEST(LayerManager, ClearLayerNeedsAPaintLayer)
{
    Fixture f("eph");
    // Entry 0 is the end marker, which has no cells to clear.
    EXPECT_EQ(f.manager.ClearLayer(0), kErrBadParam);
    EXPECT_EQ(f.manager.ClearLayer(1), kNoErr);
}

// Random list operations never break the invariants.
TEST(LayerManager, RandomOperationsKeepTheInvariants)
{
    Fixture f("p");
    // The fixed seed makes each run take the same steps, so the step number in a failure is enough
    // to reach it again.
    std::mt19937 random(20261214);
    for (int step = 0; step < 600; ++step) {
        const int32_t count = f.manager.GetLayerCount();
        // Gives -1 up to count, one outside the list at either end. With 3 entries the remainder
        // is 0 to 4 and the index -1 to 3. The + 2 also keeps the divisor above zero for an empty
        // list.
        const int32_t a = int32_t(random() % uint32_t(count + 2)) - 1;
        const int32_t b = int32_t(random() % uint32_t(count + 2)) - 1;
        switch (random() % 10) {
        case 7:
            f.manager.MergeLayers(a, b, 0);
            break;
        case 8:
            f.manager.MergeGroup(a, 0);
            break;
        case 9:
            // Flattening leaves a single layer, so it runs in about one step of eighty; more often
            // would keep the list too short for groups to build up.
            if (random() % 8 == 0)
                f.manager.FlattenAll(0);
            break;
        case 0:
        case 1:
            f.manager.NewLayer(random() % 2, 0, kLayerKindPaint, a);
            break;
        case 2:
            f.manager.AddGroup(a, random() % 2 ? kLayerKindGroupOpen : kLayerKindGroupClosed);
            break;
        case 3:
            f.manager.HandleMessage(kMsgRemoveLayer, nullptr, a, 1);
            break;
        case 4:
            f.manager.MoveLayer(a, b, 0);
            break;
        case 5: {
            int64_t index = a;
            f.manager.HandleMessage(kMsgCurrentLayer, nullptr, MessageArg(&index), 1);
            break;
        }
        default:
            // Reached for 6 alone. A paint layer is added when the list is empty or entry 0 may
            // not be removed, so that later steps have something to work on.
            f.manager.DeleteEntry(a);
            if (f.manager.GetLayerCount() == 0 || !f.manager.CanRemoveLayer(0))
                f.manager.NewLayer(1, 0, kLayerKindPaint, 0);
            break;
        }
        // An empty list has no current layer for ExpectInvariants to read.
        if (f.manager.GetLayerCount() == 0)
            continue;
        f.ExpectInvariants();
        // The EXPECTs do not end the loop by themselves, so it stops here at the first bad step
        // and names it.
        if (::testing::Test::HasFailure())
            FAIL() << "step " << step;
    }
}

} // namespace

namespace {

TEST(LayerManager, NamesBlendModesAndHeightCombines)
{
    Fixture f("pp");
    struct Case
    {
        int32_t mode, combine;
        // These ids are above 2147483647 and do not fit in 32 bits. Mode 25 follows mode 0 in
        // sequence, 3000000210 + 25 = 3000000235, but mode 26 does not, so ids cannot be worked
        // out by adding the mode.
        int64_t modeName, combineName;
    } cases[] = {
        {0, 0, 3000000210, 3000000371}, {25, 2, 3000000235, 3000000373}, {26, 1, 3000000369, 3000000372}};
    for (const Case& c : cases) {
        f.manager.GetLayer(1)->SetBlendMode(c.mode);
        f.manager.GetLayer(1)->SetHeightCombine(c.combine);
        sLayerLong mode{7, 0}, combine{7, 0}; // index 7 clamps to 1
        f.manager.HandleMessage(kMsgBlendModeName, nullptr, MessageArg(&mode), 0);
        f.manager.HandleMessage(kMsgHeightCombineName, nullptr, MessageArg(&combine), 0);
        EXPECT_EQ(mode.value, c.modeName) << c.mode;
        EXPECT_EQ(combine.value, c.combineName) << c.combine;
    }
}

} // namespace

// A whole list replaces the entries in one step when it makes a valid list: at
// least one paint layer and groups that nest; otherwise nothing changes.
TEST(LayerManager, ReplacesEntriesOnlyWithAValidList)
{
    struct Case
    {
        const char* kinds;
        bool taken;
    };
    // In turn: an empty group between paint layers, an end marker without a header, a header
    // without an end marker, a group that nests but leaves no paint layer, and a plain list.
    for (const Case& c :
         {Case{"pehp", true}, Case{"ep", false}, Case{"ph", false}, Case{"eh", false}, Case{"pp", true}}) {
        SCOPED_TRACE(c.kinds);
        Fixture f("pp");
        fCArray<CLayerBase*> entries;
        for (const char* k = c.kinds; *k; ++k) {
            // Paint entries must be real CLayer objects, because paint layers are cast to that
            // type without a check.
            CLayerBase* layer = *k == 'p' ? new CLayer : new CLayerBase;
            layer->SetKind(*k == 'p'   ? kLayerKindPaint
                           : *k == 'h' ? kLayerKindGroupOpen
                                       : kLayerKindGroupEnd);
            layer->SetSize(16, 8);
            entries.Add(layer);
        }
        EXPECT_EQ(f.manager.ReplaceEntries(entries), c.taken ? kNoErr : kErrBadParam);
        EXPECT_EQ(f.Kinds(), c.taken ? std::string(c.kinds) : "pp");
        // An accepted list passes to the manager and the array is left empty. After a refusal the
        // caller still owns every entry, so the loop below deletes them, and has nothing to do
        // after a success.
        EXPECT_EQ(entries.GetCount(), c.taken ? 0 : int32_t(std::strlen(c.kinds)));
        f.ExpectInvariants();
        for (CLayerBase* layer : entries)
            delete layer;
    }
}

// A new painting whose paper brings no grain gets the program's own paper, image
// resource 80 (drawn from a paper of resources/Canvases): without a paper name, and
// with a name whose file cannot be found. A preview canvas's layer owns its copy; a
// document's layer hands it to the document's pool.
TEST(LayerManagerGrain, PaperWithoutGrainTakesTheProgramsPaper)
{
    std::ifstream in(std::string(VELMORA_BUILT_DATA) + "/Resources/system.frf", std::ios::binary);
    FakeResources resources(Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    CImage8 expected;
    ASSERT_EQ(
        LoadImage(fCString(VELMORA_TEST_DATA "/../../resources/Canvases/FineWatercolour.png"), &expected),
        kNoErr);
    struct Case
    {
        const char16_t* paperName;
        int32_t lend;
    };
    for (const Case& c : {Case{u"", 0}, Case{u"No Such Paper", 0}, Case{u"", 1}}) {
        SCOPED_TRACE(testing::Message() << "named " << (c.paperName[0] != 0) << ", lent " << c.lend);
        // Made anew for each case, so its pool starts empty and the count below belongs to this
        // one reset.
        DocumentTarget document;
        CLayerManager manager;
        CCanvasInfo paper;
        paper.paperName = c.paperName;
        ASSERT_EQ(manager.ResetLayers(&paper, fCPoint(40, 30), c.lend), kNoErr);
        CImage8* grain = static_cast<CLayer*>(manager.GetLayer(0))->GetGrainImage();
        ASSERT_NE(grain, nullptr);
        // The sizes are asserted first because the comparison reads the expected width and height
        // from both images.
        ASSERT_EQ(grain->GetWidth(), expected.GetWidth());
        ASSERT_EQ(grain->GetHeight(), expected.GetHeight());
        CImNav8 got(grain), want(&expected);
        for (int32_t y = 0; y < want.mHeight; ++y)
            ASSERT_EQ(std::memcmp(got.Row(y), want.Row(y), size_t(want.mWidth)), 0) << "row " << y;
        // Lend 0 hands the grain to the document's pool, which then holds one image marked as
        // pooled; lend 1 leaves the pool empty and the image unmarked.
        EXPECT_EQ(document.pool.size(), c.lend ? 0u : 1u);
        EXPECT_EQ(grain->GetPooled(), c.lend ? 0 : 1);
    }
}

// The write callback of clipboard data appends and answers the count; a buffer that
// cannot grow answers 0 and keeps what it had.
TEST(LayerManagerClipboard, AppendToCFDataGrowsTheBuffer)
{
    fCArray<uint8_t> data;
    const uint8_t first[] = {1, 2, 3};
    const uint8_t second[] = {4, 5};
    EXPECT_EQ(AppendToCFData(&data, first, 3), 3);
    EXPECT_EQ(AppendToCFData(&data, second, 2), 2);
    // Here 0 is simply the count appended, while in the next two lines it reports a missing source
    // or a missing buffer. None of the three changes the data.
    EXPECT_EQ(AppendToCFData(&data, second, 0), 0);
    EXPECT_EQ(AppendToCFData(&data, nullptr, 4), 0);
    EXPECT_EQ(AppendToCFData(nullptr, first, 3), 0);
    ASSERT_EQ(data.GetCount(), 5);
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    // Made before allocations start to fail, so that the only one refused is the growth of the
    // buffer.
    std::vector<uint8_t> big(100000, 7);
    {
        FailingAllocations failing;
        EXPECT_EQ(AppendToCFData(&data, big.data(), int64_t(big.size())), 0);
    }
    EXPECT_EQ(data.GetCount(), 5);
}

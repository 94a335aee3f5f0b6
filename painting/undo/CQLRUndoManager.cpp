#include "painting/undo/CQLRUndoManager.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <random>
#include <string>

#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Core/fMemory.h"
#include "Fennik/Files/TableText.h"
#include "Fennik/Files/fCFPath.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CRegion.h"
#include "painting/cells/CPaintCellNav.h"
#include "platform/FileManager.h"
#include "platform/RunFolder.h"

static_assert(std::endian::native == std::endian::little,
              "cell blocks are stored as the cells lie in memory");
static_assert(sizeof(CPaintCell) == 10, "a cell block holds 256 cells of 10 bytes");

namespace {

constexpr int32_t kBlockBytes = CQLRUndoManager::kBlockBytes;
constexpr int32_t kHeaderBytes = CQLRUndoManager::kHeaderBytes;
// The pending step grows by at least this many blocks at a time.
constexpr size_t kPendingGrowBlocks = 64;
// After a step, a pending buffer larger than this is given back.
constexpr size_t kPendingKeepBytes = 4u << 20;

// What the painter is told when a step cannot be written, then why, where the
// system tells.
constexpr uint32_t kStrStepTakenBack = 3000002420;
constexpr uint32_t kStrHistoryDropped = 3000002421;
constexpr uint32_t kStrStepNotUndoable = 3000002422;
constexpr uint32_t kStrUndoDiskFull = 3000002423;
constexpr uint32_t kStrUndoDiskReadOnly = 3000002424;
constexpr uint32_t kStrUndoFolderReadOnly = 3000002425;
constexpr uint32_t kStrUndoNoPermission = 3000002426;

// The text, and why the record of bytes (0 when not known) could not be written
// in the folder; asked before any step file is deleted, which would make room.
fCString UnrecordedText(uint32_t text, const fCString& folder, int64_t bytes)
{
    uint32_t cause = 0;
    switch (platform::FindWriteProblem(folder.GetText(), bytes)) {
    case platform::WriteProblem::kDiskFull:
        cause = kStrUndoDiskFull;
        break;
    case platform::WriteProblem::kDiskReadOnly:
        cause = kStrUndoDiskReadOnly;
        break;
    case platform::WriteProblem::kFolderReadOnly:
        cause = kStrUndoFolderReadOnly;
        break;
    case platform::WriteProblem::kNoPermission:
        cause = kStrUndoNoPermission;
        break;
    case platform::WriteProblem::kUnknown:
        break;
    }
    fCString message = TableText(text);
    if (cause && (message.AppendText(u" ") || message.Append(TableText(cause))))
        message = TableText(text);
    return message;
}

void ReportUnrecorded(const fCString& message)
{
    ReportError(kErrStreamReadWrite, message.ToSystemText());
}

void PutLE32(uint8_t* at, int32_t value)
{
    const uint32_t v = uint32_t(value);
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (8 * i));
}

void PutLE64(uint8_t* at, int64_t value)
{
    const uint64_t v = uint64_t(value);
    for (int i = 0; i < 8; ++i)
        at[i] = uint8_t(v >> (8 * i));
}

int32_t GetLE32(const uint8_t* at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(at[i]) << (8 * i);
    return int32_t(v);
}

int64_t GetLE64(const uint8_t* at)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= uint64_t(at[i]) << (8 * i);
    return int64_t(v);
}

void PutHeader(uint8_t* at, int32_t kind, int32_t parameter, int64_t length)
{
    PutLE32(at, kind);
    PutLE32(at + 4, parameter);
    PutLE64(at + 8, length);
}

CQLRUndoManager::sStepHeader GetHeader(const uint8_t* at)
{
    return {GetLE32(at), GetLE32(at + 4), GetLE64(at + 8)};
}

// The cells of block (bx, by) inside the rectangle: right and bottom exclusive.
fCRect BlockRect(int32_t bx, int32_t by, const fCRect& bounds)
{
    fCRect r(bx * 16, by * 16, bx * 16 + 16, by * 16 + 16);
    r.left = std::max(r.left, bounds.left);
    r.top = std::max(r.top, bounds.top);
    r.right = std::min(r.right, bounds.right);
    r.bottom = std::min(r.bottom, bounds.bottom);
    if (r.left >= r.right || r.top >= r.bottom)
        return fCRect(0, 0, 0, 0);
    return r;
}

fCString PathInFolder(const fCString& folder, const fCString& name)
{
    fCString path;
    if (path.Assign(folder) || path.AppendText(u"/") || path.Append(name))
        return fCString();
    return path;
}

} // namespace

CQLRUndoManager::CQLRUndoManager() = default;

CQLRUndoManager::~CQLRUndoManager()
{
    Clear();
    ReleasePending();
}

error CQLRUndoManager::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform)
{
    return fCCmdTarget::HandleMessage(id, sender, arg, perform);
}

error CQLRUndoManager::Initialise(int32_t width, int32_t height, CUndoTarget* canvas)
{
    mCanvas = canvas;
    Clear();
    error err = SetSize(width, height);
    if (err)
        return err;
    if (mFolder.IsEmpty()) {
        std::u16string path;
        if (!platform::FindRunFolder(path))
            return kErrStreamReadWrite;
        if (mFolder.Assign(path.c_str()))
            return kErrOutOfMemory;
    }
    return kNoErr;
}

error CQLRUndoManager::SetSize(int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        return kErrBadParam;
    const int64_t across = (int64_t(width) + 15) / 16;
    const int64_t down = (int64_t(height) + 15) / 16;
    if (across * down > INT32_MAX)
        return kErrOutOfMemory;
    if (!mBlockFlags.Resize(uint32_t(across * down), 1))
        return kErrOutOfMemory;
    mBlocksAcross = int32_t(across);
    mBlocksDown = int32_t(down);
    return kNoErr;
}

void CQLRUndoManager::NotifyChanged()
{
    SendToInterfaceTarget(kMsgUndoChanged, this, 0);
}

void CQLRUndoManager::DeleteStepFile(int32_t index)
{
    // Out of the history's own memory, so that a file goes even when that fails.
    const fCString& name = mFileNames.data[index];
    std::u16string path(mFolder.GetText(), size_t(mFolder.length));
    path += u'/';
    path.append(name.GetText(), size_t(name.length));
    platform::RemoveFile(path);
}

// Deletes every step file: the history then starts again at the next step.
void CQLRUndoManager::ForgetSteps()
{
    mStepFile.Close();
    for (int32_t i = 0; i < mFileNames.count; ++i)
        DeleteStepFile(i);
    mFileNames.RemoveAll();
    mFileEnds.RemoveAll();
    mFileIndex = -1;
    mPosition = 0;
    mStepStart = -1;
    mStepCurrents.RemoveAll();
}

void CQLRUndoManager::Clear()
{
    ForgetSteps();
    mFill = 0;
    mPendingKind = -1;
    mPendingBlocks = 0;
    mPendingMap = nullptr;
    mBlockFlags.Resize(0, 0);
    mBlocksAcross = 0;
    mBlocksDown = 0;
    mPropertyStream.Empty();
    mPendingProperty = -2;
    mQueuedReplays.RemoveAll();
    mQueueSpent = false;
    NotifyChanged();
}

bool CQLRUndoManager::CanUndo()
{
    return mPosition > 0 || mFileIndex > 0 || mPendingProperty != -2 || mPendingKind >= 0;
}

bool CQLRUndoManager::CanRedo()
{
    if (mFileIndex < 0 || mPendingProperty != -2 || mPendingKind >= 0)
        return false;
    if (mFileIndex == mFileNames.count - 1 && mFileEnds.data[mFileIndex] <= mPosition)
        return false;
    return true;
}

// ---- the pending painting step ----

error CQLRUndoManager::GrowPending(size_t bytes)
{
    if (bytes <= mPendingCapacity)
        return kNoErr;
    size_t capacity =
        std::max(bytes, mPendingCapacity + std::max(mPendingCapacity / 2, kPendingGrowBlocks * kBlockBytes));
    const int64_t most = MaxPaintingRecord();
    if (int64_t(capacity) > most)
        capacity = size_t(std::max<int64_t>(most, int64_t(bytes)));
    void* block = fReallocate(mPending, capacity);
    if (!block)
        return kErrOutOfMemory;
    mPending = static_cast<uint8_t*>(block);
    mPendingCapacity = capacity;
    return kNoErr;
}

void CQLRUndoManager::ReleasePending()
{
    if (mPending)
        fFree(mPending);
    mPending = nullptr;
    mPendingCapacity = 0;
}

// The largest painting record the canvas can give: every block once.
int64_t CQLRUndoManager::MaxPaintingRecord() const
{
    return int64_t(mBlockFlags.count) * kBlockBytes + 2 * kHeaderBytes;
}

void CQLRUndoManager::BeginBlockStep(int32_t kind, int32_t parameter)
{
    // Taken before the pending property step, which is a step of its own.
    const int32_t current = TakeStepCurrent();
    CommitPropertyStep();
    mStepCurrent = current;
    // Requests kept for a step before this one that were never taken are stale.
    mQueuedReplays.RemoveAll();
    mQueueSpent = false;
    mPendingKind = kind;
    mPendingParameter = parameter;
    mPendingBlocks = 0;
    mPendingMap = nullptr;
    mPendingMixed = false;
    mDropUnchanged = false;
    mFill = kHeaderBytes;
}

error CQLRUndoManager::SaveRegion(const fCRect& rect, const CStrokeContext& source)
{
    if (mPendingKind < 0 || !mBlockFlags.data)
        return kNoErr;
    const int32_t left = std::max(0, rect.left >> 4);
    const int32_t top = std::max(0, rect.top >> 4);
    const int32_t right = std::min(mBlocksAcross, int32_t((int64_t(rect.right) + 15) >> 4));
    const int32_t bottom = std::min(mBlocksDown, int32_t((int64_t(rect.bottom) + 15) >> 4));
    error result = kNoErr;
    for (int32_t by = top; by < bottom; ++by)
        for (int32_t bx = left; bx < right; ++bx) {
            uint8_t& flag = mBlockFlags.data[int64_t(by) * mBlocksAcross + bx];
            if (flag)
                continue;
            const error err = SaveBlock(bx, by, source);
            if (err)
                result = err;
            else
                flag = 1;
        }
    return result;
}

error CQLRUndoManager::SaveBlock(int32_t blockX, int32_t blockY, const CStrokeContext& source)
{
    CPaintCellNav* cells = source.layerCells;
    if (!cells || mPendingKind < 0)
        return kNoErr;
    if (GrowPending(mFill + kBlockBytes + kHeaderBytes))
        return kErrOutOfMemory;
    uint8_t* block = mPending + mFill;
    PutLE32(block, blockX);
    PutLE32(block + 4, blockY);
    CPaintCell* stored = reinterpret_cast<CPaintCell*>(block + 8);
    const fCRect& bounds = cells->GetRect();
    const fCRect r = BlockRect(blockX, blockY, bounds);
    const int32_t width = r.Width();
    for (int32_t y = r.top; y < r.bottom; ++y) {
        CPaintCell* row = stored + (y - r.top) * width;
        cells->MoveTo(r.left - bounds.left, y - bounds.top);
        cells->ReadSpans(width, [&](const CPaintCell* span, int32_t i, int32_t n) {
            if (span)
                std::memcpy(static_cast<void*>(row + i), span, size_t(n) * sizeof(CPaintCell));
            else
                std::memset(static_cast<void*>(row + i), 0, size_t(n) * sizeof(CPaintCell));
        });
    }
    cells->Release();
    // Through stencils the stored cells are those the user saw: mixed toward the
    // scratch layer's cells by the stroke mask.
    CPaintCellNav* scratch = source.scratchCells;
    CImNav8* mask = source.strokeMask;
    if (scratch && mask && mask->IsLocked() && width > 0) {
        mPendingMixed = true;
        const fCRect& sb = scratch->GetRect();
        for (int32_t y = r.top; y < r.bottom; ++y) {
            if (y < mask->mClip.top || y >= mask->mClip.bottom)
                continue;
            const uint8_t* maskRow = mask->Row(y - mask->mClip.top);
            for (int32_t x = r.left; x < r.right; ++x) {
                if (x < mask->mClip.left || x >= mask->mClip.right)
                    continue;
                const uint8_t m = maskRow[x - mask->mClip.left];
                if (m == 0 || x < sb.left || x >= sb.right || y < sb.top || y >= sb.bottom)
                    continue;
                if (scratch->MoveTo(x - sb.left, y - sb.top))
                    continue;
                if (const CPaintCell* other = scratch->GetCell())
                    MixPaintCell(stored[(y - r.top) * width + (x - r.left)], *other, m);
            }
        }
        scratch->Release();
    }
    // The unused rest of a partial block is written as zeros, never as stale memory.
    const int32_t used = width * r.Height();
    std::memset(static_cast<void*>(stored + used), 0, size_t(256 - used) * sizeof(CPaintCell));
    mPendingMap = cells->GetMap();
    ++mPendingBlocks;
    mFill += kBlockBytes;
    return kNoErr;
}

error CQLRUndoManager::SwapBlock(uint8_t* block, fCRect& rect, CPaintCellNav& cells)
{
    const fCRect& bounds = cells.GetRect();
    rect = BlockRect(GetLE32(block), GetLE32(block + 4), bounds);
    CPaintCell* stored = reinterpret_cast<CPaintCell*>(block + 8);
    const int32_t width = rect.Width();
    CPaintCell scratch[kBlockCells];
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        CPaintCell* row = stored + (y - rect.top) * width;
        cells.MoveTo(rect.left - bounds.left, y - bounds.top);
        // As cell by cell: a tile is made only by a stored cell that carries paint,
        // and where no tile exists and none is made, nothing is exchanged.
        for (int32_t i = 0; i < width;) {
            int32_t n = 0;
            CPaintCell* span = cells.SpanAt(n);
            if (n == 0)
                break;
            n = std::min(n, width - i);
            if (!span) {
                int32_t k = 0;
                while (k < n && !row[i + k].CarriesPaint())
                    ++k;
                cells.Skip(k);
                i += k;
                n -= k;
                if (n == 0)
                    continue;
                int32_t made = 0;
                span = cells.MakeSpan(made);
                if (!span) {
                    cells.Skip(n);
                    i += n;
                    continue;
                }
            }
            const size_t bytes = size_t(n) * sizeof(CPaintCell);
            std::memcpy(static_cast<void*>(scratch), span, bytes);
            std::memcpy(static_cast<void*>(span), row + i, bytes);
            std::memcpy(static_cast<void*>(row + i), scratch, bytes);
            cells.Skip(n);
            i += n;
        }
    }
    cells.Release();
    return cells.HasFailed() ? kErrOutOfMemory : kNoErr;
}

// Adds block rectangles to a region as runs along each block row: a region takes
// a few long rectangles much faster than thousands of small ones.
static void AddBlockRects(CRegion& region, fCArray<fCRect>& rects)
{
    std::sort(rects.begin(), rects.end(), [](const fCRect& a, const fCRect& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    for (int32_t i = 0; i < rects.count;) {
        fCRect run = rects.data[i++];
        while (i < rects.count && rects.data[i].top == run.top && rects.data[i].bottom == run.bottom &&
               rects.data[i].left == run.right)
            run.right = rects.data[i++].right;
        region.AddRect(run);
    }
}

error CQLRUndoManager::PutBackPendingBlocks(CRegion* restored)
{
    if (!mPendingMap)
        return kNoErr;
    CPaintCellNav cells(mPendingMap);
    error result = kNoErr;
    fCArray<fCRect> rects;
    for (size_t at = kHeaderBytes; at + kBlockBytes <= mFill; at += kBlockBytes) {
        fCRect rect;
        if (error err = SwapBlock(mPending + at, rect, cells))
            result = err;
        if (!rect.IsEmpty())
            rects.Add(rect);
    }
    if (restored)
        AddBlockRects(*restored, rects);
    return result;
}

void CQLRUndoManager::DropUnchangedBlocks()
{
    const bool drop = mDropUnchanged;
    mDropUnchanged = false;
    if (!drop || !mPendingMap || mPendingMixed || mPendingBlocks < 2)
        return;
    CPaintCellNav cells(mPendingMap);
    const fCRect& bounds = cells.GetRect();
    size_t kept = kHeaderBytes;
    for (size_t at = kHeaderBytes; at + kBlockBytes <= mFill; at += kBlockBytes) {
        const uint8_t* block = mPending + at;
        const fCRect r = BlockRect(GetLE32(block), GetLE32(block + 4), bounds);
        const CPaintCell* stored = reinterpret_cast<const CPaintCell*>(block + 8);
        const int32_t width = r.Width();
        bool same = true;
        for (int32_t y = r.top; y < r.bottom && same; ++y) {
            const CPaintCell* row = stored + (y - r.top) * width;
            cells.MoveTo(r.left - bounds.left, y - bounds.top);
            // An absent tile holds blank cells, as SaveBlock stored them.
            cells.ReadSpans(width, [&](const CPaintCell* span, int32_t i, int32_t n) {
                if (!same)
                    return;
                if (span) {
                    same = std::memcmp(span, row + i, size_t(n) * sizeof(CPaintCell)) == 0;
                    return;
                }
                for (int32_t k = 0; k < n && same; ++k)
                    same = row[i + k].IsBlank();
            });
        }
        // The last block stays when every other one went.
        if (same && !(kept == kHeaderBytes && at + 2 * kBlockBytes > mFill))
            continue;
        if (kept != at)
            std::memmove(mPending + kept, block, kBlockBytes);
        kept += kBlockBytes;
    }
    cells.Release();
    mPendingBlocks = int64_t((kept - kHeaderBytes) / kBlockBytes);
    mFill = kept;
}

error CQLRUndoManager::EndBlockStep(CRegion* restored)
{
    if (mPendingKind < 0)
        return kNoErr;
    const int32_t kind = mPendingKind;
    mPendingKind = -1;
    // Until the record is written an undo asked during the step has nothing of it
    // to take back.
    mQueueSpent = true;
    if (kind == kUndoPainting && mPendingBlocks == 0) {
        mFill = 0;
        return kNoErr;
    }
    if (mFolder.IsEmpty()) {
        // A history without a folder (Initialise failed and said so) records
        // nothing; painting goes on without undo.
        mFill = 0;
        mPendingMap = nullptr;
        mBlockFlags.Zero();
        return kErrInvalidFile;
    }
    if (kind == kUndoPainting)
        DropUnchangedBlocks();
    TruncateRedo();
    error err = kErrStreamReadWrite;
    if (mStepFile.IsOpen() && !GrowPending(mFill + kHeaderBytes)) {
        PutHeader(mPending, kind, mPendingParameter, mPendingBlocks);
        std::memcpy(mPending + mFill, mPending, kHeaderBytes);
        const int64_t size = int64_t(mFill) + kHeaderBytes;
        err = mStepFile.SetFilePos(mPosition);
        if (!err)
            err = mStepFile.Write(mPending, size);
        const error synced = SyncStepFile();
        if (!err)
            err = synced;
        if (!err) {
            KeepStepCurrent(kind, mPosition);
            mPosition += size;
            mFileEnds.data[mFileIndex] = mPosition;
            mQueueSpent = false;
        }
    }
    if (err && kind == kUndoPainting) {
        // The stroke cannot be undone: take it back now rather than leave paint
        // that the history does not know, and draw what was under it again.
        CRegion taken;
        PutBackPendingBlocks(&taken);
        for (const fCRect& rect : taken) {
            if (mCanvas)
                mCanvas->RenderPainted(rect, mPendingParameter);
            if (restored)
                restored->AddRect(rect);
        }
        if (mCanvas && taken.GetCount() > 0)
            SendToDocumentTarget(kMsgUndoPaintingReplayed, this, mPendingParameter);
        ReportUnrecorded(UnrecordedText(kStrStepTakenBack, mFolder, int64_t(mFill) + kHeaderBytes));
    } else if (err) {
        mStepBytes = int64_t(mFill) + kHeaderBytes;
        StepNotRecorded(kind, err);
    }
    if (err)
        err = kErrStreamReadWrite;
    mFill = 0;
    mPendingMap = nullptr;
    mBlockFlags.Zero();
    if (mPendingCapacity > kPendingKeepBytes)
        ReleasePending();
    NotifyChanged();
    return err;
}

void CQLRUndoManager::StepNotRecorded(int32_t kind, error err)
{
    // The record reached as far as the stream when its payload failed.
    if (mStepStart >= 0 && mStepFile.IsOpen())
        mStepBytes = std::max(mStepBytes, mStepFile.GetFilePos() - mStepStart);
    mStepStart = -1;
    // A history without a folder records nothing, and said so when it was made.
    if (mFolder.IsEmpty())
        return;
    // A change made without its step leaves the steps before pointing at the wrong
    // layers, unless it is only properties or stencils; a change not made leaves them.
    const bool changeMade = !mStepBeforeChange;
    const bool keepsOthers = !changeMade || kind == kUndoLayerProperties || kind >= kUndoStencilsChanged;
    if (!changeMade)
        mStepBeforeChange = 2;
    if (keepsOthers) {
        // The record's part already written lies past the history's end, where the
        // next step overwrites it; the file starts again clean of the failure. A file
        // begun for the record goes again, so nothing seems to wait for redo.
        if (mFileIndex > 0 && mPosition == 0) {
            mStepFile.Close();
            DeleteStepFile(mFileIndex);
            mFileNames.SetSize(mFileIndex, -1);
            mFileEnds.SetSize(mFileIndex, -1);
            mPosition = mFileEnds.data[--mFileIndex];
        }
        if (mFileIndex >= 0)
            SyncStepFile();
        if (changeMade && (err == kErrStreamReadWrite || err == kErrStreamClose))
            ReportUnrecorded(UnrecordedText(kStrStepNotUndoable, mFolder, mStepBytes));
    } else {
        const fCString message = UnrecordedText(kStrHistoryDropped, mFolder, mStepBytes);
        ForgetSteps();
        ReportUnrecorded(message);
    }
    NotifyChanged();
}

// ---- step files ----

error CQLRUndoManager::MakeFileName(fCString& name)
{
    static std::atomic<uint64_t> counter{std::random_device{}()};
    static constexpr char16_t kDigits[] = u"0123456789abcdefghijklmnopqrstuvwxyz";
    uint64_t v = counter.fetch_add(0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull;
    char16_t text[] = u"VLUXXXXXX.tmp";
    for (int i = 3; i < 9; ++i) {
        text[i] = kDigits[v % 36];
        v /= 36;
    }
    return name.Assign(text);
}

error CQLRUndoManager::SyncStepFile()
{
    // Closing writes what is buffered and reports a write that failed; the file is
    // opened again at once.
    const error closed = mStepFile.Close();
    const error opened = OpenStepFile(mFileIndex);
    return closed ? closed : opened;
}

error CQLRUndoManager::OpenStepFile(int32_t index)
{
    if (index < 0 || index >= mFileNames.count)
        return kErrBadParam;
    const fCString path = PathInFolder(mFolder, mFileNames.data[index]);
    if (path.IsEmpty())
        return kErrOutOfMemory;
    fCFPath file(path, fCBasePath::kFilePath, kUnsetFourCC, kUnsetFourCC);
    return mStepFile.Open(file, fCFile::kReadWrite);
}

error CQLRUndoManager::NewStepFile(int32_t index)
{
    mStepFile.Close();
    mPosition = 0;
    if (index < 0 || mFolder.IsEmpty())
        return kErrBadParam;
    const int32_t oldCount = mFileNames.count;
    fCString path;
    if (index >= oldCount) {
        fCString name;
        bool made = false;
        for (int attempt = 0; attempt < 64 && !made; ++attempt) {
            if (MakeFileName(name))
                return kErrOutOfMemory;
            path = PathInFolder(mFolder, name);
            made = !path.IsEmpty() && platform::CreatePrivateFile(path.GetText());
        }
        if (!made)
            return kErrFileOpen;
        if (mFileNames.SetSize(index + 1, -1) || mFileNames.data[index].Assign(name)) {
            mFileNames.SetSize(oldCount, -1);
            platform::RemoveFile(path.GetText());
            return kErrOutOfMemory;
        }
        if (mFileEnds.SetSize(index + 1, -1)) {
            mFileNames.SetSize(oldCount, -1);
            platform::RemoveFile(path.GetText());
            return kErrOutOfMemory;
        }
        mFileEnds.data[index] = 0;
    }
    if (const error err = OpenStepFile(index)) {
        // A file made here that cannot be opened is not kept.
        if (index >= oldCount) {
            mFileNames.SetSize(oldCount, -1);
            mFileEnds.SetSize(oldCount, -1);
            platform::RemoveFile(path.GetText());
        }
        return err;
    }
    mFileIndex = index;
    mPosition = mFileEnds.data[index];
    return kNoErr;
}

void CQLRUndoManager::TruncateRedo()
{
    for (int32_t i = mFileIndex + 1; i < mFileNames.count; ++i)
        DeleteStepFile(i);
    mFileNames.SetSize(mFileIndex + 1, -1);
    mFileEnds.SetSize(mFileIndex + 1, -1);
    // The records after the point are gone even when the next step is never written.
    if (mFileIndex >= 0)
        mFileEnds.data[mFileIndex] = mPosition;
    DropStepCurrentsFrom(mFileIndex, mPosition);
    if (!mStepFile.IsOpen() || mPosition > mThreshold) {
        // Without a new file the history stays where it is, in the file it has.
        const int64_t position = mPosition;
        mStepFile.Close();
        if (NewStepFile(mFileIndex + 1) && mFileIndex >= 0)
            mPosition = position;
    }
}

error CQLRUndoManager::Rewind()
{
    if (!mStepFile.IsOpen())
        return kErrInvalidFile;
    return mStepFile.SetFilePos(mPosition) ? kErrStreamReadWrite : kNoErr;
}

fCStream* CQLRUndoManager::BeginStep(int32_t kind, int32_t parameter)
{
    const int32_t current = TakeStepCurrent();
    CommitPropertyStep();
    mStepCurrent = current;
    TruncateRedo();
    mStepStart = -1;
    mStepBytes = kHeaderBytes;
    if (!mStepFile.IsOpen())
        return nullptr;
    uint8_t header[kHeaderBytes];
    PutHeader(header, kind, parameter, 0);
    if (mStepFile.SetFilePos(mPosition) || mStepFile.Write(header, kHeaderBytes))
        return nullptr;
    mStepStart = mPosition;
    return &mStepFile;
}

error CQLRUndoManager::EndStep()
{
    if (!mStepFile.IsOpen() || mStepStart < 0)
        return kErrInvalidFile;
    const int64_t start = mStepStart;
    mStepStart = -1;
    const int64_t end = mStepFile.GetFilePos();
    const int64_t length = end - start - kHeaderBytes;
    mStepBytes = end - start + kHeaderBytes;
    uint8_t header[kHeaderBytes];
    error err = length < 0 ? kErrStreamReadWrite : kNoErr;
    if (!err)
        err = mStepFile.SetFilePos(start);
    if (!err)
        err = mStepFile.Read(header, kHeaderBytes);
    if (!err) {
        PutLE64(header + 8, length);
        err = mStepFile.SetFilePos(start);
    }
    if (!err)
        err = mStepFile.Write(header, kHeaderBytes);
    if (!err)
        err = mStepFile.SetFilePos(end);
    if (!err)
        err = mStepFile.Write(header, kHeaderBytes);
    const error synced = SyncStepFile();
    if (!err)
        err = synced;
    if (err)
        return kErrStreamReadWrite;
    KeepStepCurrent(GetLE32(header), start);
    mPosition = end + kHeaderBytes;
    mFileEnds.data[mFileIndex] = mPosition;
    NotifyChanged();
    return kNoErr;
}

// ---- walking ----

// The whole size of the record with this header when it fits in room bytes and
// holds at least one block (painting); else −1.
int64_t CQLRUndoManager::RecordSize(const sStepHeader& header, int64_t room) const
{
    int64_t payload = header.length;
    if (header.kind == kUndoPainting) {
        if (header.length < 1 || header.length > int64_t(mBlockFlags.count))
            return -1;
        payload = header.length * kBlockBytes;
    } else if (header.length < 0 || header.length > room) {
        return -1;
    }
    const int64_t size = 2 * kHeaderBytes + payload;
    return size <= room ? size : -1;
}

int32_t CQLRUndoManager::ReadStep(sStepHeader& header, fCStream*& stream, int32_t undo)
{
    stream = nullptr;
    const int64_t minimum = 2 * kHeaderBytes;
    uint8_t bytes[kHeaderBytes];
    // A step that failed may have left the file closed (no memory to open it again).
    if (mFileIndex >= 0 && !mStepFile.IsOpen() && OpenStepFile(mFileIndex))
        return kErrHandled;
    if (undo) {
        if (!CanUndo())
            return kErrHandled;
        while (mPosition < minimum) {
            if (mFileIndex <= 0) {
                mPosition = 0;
                return kErrHandled;
            }
            if (NewStepFile(mFileIndex - 1)) {
                mFileIndex = 0;
                mPosition = 0;
                return kErrHandled;
            }
        }
        if (mStepFile.SetFilePos(mPosition - kHeaderBytes) || mStepFile.Read(bytes, kHeaderBytes) ||
            mStepFile.GetFilePos() != mPosition) {
            mPosition = 0;
            return kErrHandled;
        }
        header = GetHeader(bytes);
        // A record that does not fit its file ends the walk: the rest of the file is dropped.
        auto drop = [&]() {
            mFileEnds.data[mFileIndex] = 0;
            mPosition = 0;
            return kErrHandled;
        };
        const int64_t size = RecordSize(header, mPosition);
        if (size < 0)
            return drop();
        const int64_t start = mPosition - size;
        if (header.kind == kUndoPainting) {
            if (GrowPending(size_t(size)) || mStepFile.SetFilePos(start) || mStepFile.Read(mPending, size) ||
                mStepFile.GetFilePos() != mPosition)
                return drop();
            mFill = size_t(size) - kHeaderBytes;
        } else if (mStepFile.SetFilePos(start + kHeaderBytes)) {
            return drop();
        }
        mPosition = start;
        mReadStart = start;
        stream = &mStepFile;
        return kNoErr;
    }

    if (!CanRedo())
        return kErrHandled;
    while (mPosition + kHeaderBytes > mFileEnds.data[mFileIndex]) {
        if (mFileIndex >= mFileNames.count - 1) {
            mPosition = mFileEnds.data[mFileIndex];
            return kErrHandled;
        }
        if (NewStepFile(mFileIndex + 1)) {
            mFileIndex = mFileNames.count - 1;
            OpenStepFile(mFileIndex);
            mPosition = mFileEnds.data[mFileIndex];
            return kErrHandled;
        }
        mPosition = 0;
    }
    const int64_t end = mFileEnds.data[mFileIndex];
    if (mStepFile.SetFilePos(mPosition) || mStepFile.Read(bytes, kHeaderBytes) ||
        mStepFile.GetFilePos() != mPosition + kHeaderBytes) {
        mPosition = 0;
        return kErrHandled;
    }
    header = GetHeader(bytes);
    // A record that does not fit its file ends the walk at the file's end.
    auto skip = [&]() {
        mPosition = end;
        return kErrHandled;
    };
    const int64_t size = RecordSize(header, end - mPosition);
    if (size < 0)
        return skip();
    mReadStart = mPosition;
    if (header.kind == kUndoPainting) {
        if (GrowPending(size_t(size)) || mStepFile.SetFilePos(mPosition) || mStepFile.Read(mPending, size) ||
            mStepFile.GetFilePos() != mPosition + size)
            return skip();
        mFill = size_t(size) - kHeaderBytes;
        // The position stays at the record's start until its blocks are written back.
    } else {
        mPosition += size;
    }
    stream = &mStepFile;
    return kNoErr;
}

error CQLRUndoManager::SwapStepBlocks(CRegion& region, CPaintCellNav& cells, int32_t undo)
{
    region.Clear();
    fCArray<fCRect> rects;
    auto swapAll = [&](fCArray<fCRect>* changed) {
        error result = kNoErr;
        for (size_t at = kHeaderBytes; at + kBlockBytes <= mFill; at += kBlockBytes) {
            fCRect rect;
            if (error err = SwapBlock(mPending + at, rect, cells))
                result = err;
            if (changed && !rect.IsEmpty() && changed->Add(rect) != kNoErr)
                result = kErrOutOfMemory;
        }
        return result;
    };
    const error swapped = swapAll(&rects);
    AddBlockRects(region, rects);
    const int64_t size = int64_t(mFill) + kHeaderBytes;
    error err = mStepFile.SetFilePos(mPosition);
    if (!err)
        err = mStepFile.Write(mPending, size);
    const error synced = SyncStepFile();
    if (err || synced) {
        // The record must keep the other state: exchange the cells back, and the
        // step stays where it was.
        swapAll(nullptr);
        region.Clear();
        if (undo)
            mPosition += size;
        mFill = 0;
        return kErrStreamReadWrite;
    }
    mFill = 0;
    if (!undo)
        mPosition += size;
    return swapped;
}

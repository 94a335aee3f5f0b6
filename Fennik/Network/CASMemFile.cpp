/*
 * Resizes a stream's block before touching its size or position.
 */
#include "Fennik/Network/CASMemFile.h"

int32_t CASMemFile::SetSize(uint32_t n)
{
    CMemBlock* block = GetBlock();
    if (!block)
        return 0;
    if (n > 0 && !block->Resize(n, 0))
        return 0;
    mSize = n;
    // For n 4, position 10 becomes 4.
    if (mPosition > int64_t(n))
        mPosition = n;
    return 1;
}

/*
 * Makes and frees the heap entries that a property list owns.
 */
#include "tools/CToolProperty.h"

void AppendToolProperty(fCArray<CToolProperty*>* list, uint32_t id, int32_t kind, int32_t word0,
                        int32_t word1, int32_t word2)
{
    if (!list)
        return;
    CToolProperty* property = new CToolProperty(id, kind);
    if (!property)
        return;
    property->mWords[0] = word0;
    property->mWords[1] = word1;
    property->mWords[2] = word2;
    // A refused entry has no owner yet, so it is freed here.
    if (list->Add(property) != kNoErr)
        delete property;
}

void DeleteToolProperties(fCArray<CToolProperty*>& list)
{
    for (CToolProperty* property : list)
        delete property;
    // The pointers now dangle, so drop them.
    list.RemoveAll();
}

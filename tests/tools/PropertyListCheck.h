#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "tools/CToolBase.h"

// One entry of a tool's property list: the property and the control that shows it.
struct sListedProperty
{
    uint32_t id;
    int32_t kind;
};

// The tool lists exactly these properties, in this order.
inline void ExpectPropertyList(CToolBase& tool, std::initializer_list<sListedProperty> expected)
{
    fCArray<CToolProperty*> list;
    EXPECT_EQ(tool.ListProperties(&list), kNoErr);
    EXPECT_EQ(list.GetCount(), int32_t(expected.size()));
    int32_t i = 0;
    for (const sListedProperty& entry : expected) {
        if (i >= list.GetCount())
            break;
        EXPECT_EQ(list[i]->mID, entry.id) << "entry " << i;
        EXPECT_EQ(list[i]->mKind, entry.kind) << "entry " << i;
        ++i;
    }
    DeleteToolProperties(list);
}

#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fErrors.h"

// The ids of the tool properties. Each is a string id whose text in the string
// table is the property's label; one id means the same setting in every tool that
// lists it.
enum : uint32_t
{
    kPropPressureSensitivity = 3000000160, // the tool base's common value
    kPropThinners = 3000000161,
    kPropLoading = 3000000162,
    kPropPressureResponse = 3000000163,
    kPropInkFlow = 3000000164,
    kPropLean = 3000000166,
    kPropCleanOnReload = 3000000172,
    kPropDryBrush = 3000000173,
    kPropRestoreDefaults = 3000000174,
    kPropPureInk = 3000000176,
    kPropCurrentLayerOnly = 3000000177,
    kPropSampleLit = 3000000178,
    kPropPencilMode = 3000000317,
    kPropViewToolMode = 3000000360,
    kPropKnifeMode = 3000000361,
};

// Every property id above, for the checks that each has a label.
inline constexpr uint32_t kToolPropertyIDs[] = {
    kPropPressureSensitivity,
    kPropThinners,
    kPropLoading,
    kPropPressureResponse,
    kPropInkFlow,
    kPropLean,
    kPropCleanOnReload,
    kPropDryBrush,
    kPropRestoreDefaults,
    kPropPureInk,
    kPropCurrentLayerOnly,
    kPropSampleLit,
    kPropPencilMode,
    kPropViewToolMode,
    kPropKnifeMode,
};

// How the tool pane shows a property.
enum : int32_t
{
    kPropertySlider = 0,   // a value 0..1
    kPropertyCheckBox = 2, // 0.0 or 1.0
    kPropertyButton = 3,   // setting it acts; it reads 0.0
    kPropertyRadial = 4,   // a choice of positions; the words are count, option text list id, image list id
};

// One entry of a tool's property list: the property's id, how the pane shows it and
// three further words (the radial selector's fields; 0 otherwise). The list owns its
// entries and deletes them (DeleteToolProperties).
class CToolProperty : public fCBaseObject
{
public:
    CToolProperty(uint32_t id, int32_t kind) : mID(id), mKind(kind) {}
    virtual ~CToolProperty() = default;

    uint32_t mID = 0;
    int32_t mKind = kPropertySlider;
    int32_t mWords[3] = {0, 0, 0};
};

// Appends a new entry to the list. An entry that cannot be made, or a list that
// cannot grow, leaves that property out (the listing goes on); a null list is
// ignored. The three words are the radial selector's fields.
void AppendToolProperty(fCArray<CToolProperty*>* list, uint32_t id, int32_t kind, int32_t word0 = 0,
                        int32_t word1 = 0, int32_t word2 = 0);
// Deletes every entry and empties the list.
void DeleteToolProperties(fCArray<CToolProperty*>& list);

#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "panes/CVL2Pane.h"

class CVL2Control;

// Widget ids of the grain picker's layout (resource 100950).
enum : int32_t
{
    kGrainPickerResourceID = 100950,
    kGrainPickerCloseID = 100957,
    kGrainPickerShiftedID = 100959, // moved down for the Japanese interface
    kGrainPickerFirstEntryID = 100960,
    kGrainPickerEntryCount = 3,
    kGrainPreviewID = 100743,
    kGrainCaptionID = 100744,
    kGrainButtonID = 100746,
    // Entry n shows the grain image of id entry id - 100880: 80, 81, 82.
    kGrainImageOffset = 100880,
};

// The grain picker: a small modal pane that offers three paper grains, each a tiled
// preview with a caption. The pane that needs a grain shows it with itself as owner
// and, as argument, a pointer to the point where it appears (0 keeps the layout's
// place). A choice hides the pane and hands the grain image's resource name to the
// owner (kMsgGrainChosen, a pointer to the name); the close widget, Return and
// Escape close it without a choice. Interface sound 2 plays when it opens, 0 when
// the close widget closes it.
class CVL2GrainPicker : public CVL2Pane
{
public:
    CVL2GrainPicker();
    // Deletes the grain buttons; the widgets are the tree's.
    ~CVL2GrainPicker() override;

    // 22 without the close widget; 24 without its animator, image 4151 or a button;
    // the stretch's or a binding's error. Missing entries, captions and previews are
    // skipped; an entry whose grain image is missing keeps its layout name. The
    // previews and the grain names come with the first showing.
    error Setup() override;
    // A click on a grain button hides the pane with the grain's name.
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;
    error OnShowing(int32_t reserved, int32_t redraw, int64_t arg) override;
    error OnHideResult(int64_t arg) override;
    error OnShowComplete() override { return kNoErr; }

    error ResetHover();
    static error OnKeyDown(void* user, CWidget* widget, CWidget*& out, int32_t key);
    static error OnCloseDown(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error HoverHeartbeat(void* user, CWidget* widget);

    int32_t GetControlCount() const { return mControls.count; }

private:
    // Tiles each entry's grain into its preview and names the entry and its button
    // after the grain; once per set-up.
    void FillPreviews();

    fCArray<CVL2Control*> mControls; // owned
    bool mPreviewsFilled = false;
};

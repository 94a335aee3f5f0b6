/*
 * Runs a horizontal slider whose value is not stored apart: it is the knob's x divided by the room
 * the knob has in the track. Create loads the shared looks, puts the knob into the track, hooks up
 * the callbacks and lays the track out. A press on the track or the knob runs its own tick loop
 * until the button comes up, then or meanwhile sends the value to the owner and moves the knob.
 * Values arriving through HandleMessage move the knob without a report, and the heartbeat only
 * cross-fades the knob's two looks.
 */
#include "panes/CVL2Slider.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Fennik/Core/CBlitLock.h"
#include "Fennik/Core/CTickDue.h"
#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Core/fCAppGuards.h"
#include "Fennik/Files/CResourcePool.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageUtilities.h"
#include "Fennik/Images/fCImageList.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CSubPixImWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "painting/view/CViewInputState.h"
#include "panes/CPaneHost.h"

namespace {

// The knob's looks, shared by every slider through the first resource pool.
fCImageList* KnobImages(error& err)
{
    err = kNoErr;
    if (!gResources) {
        err = kErrResourceNotFound;
        return nullptr;
    }
    // The first slider loads the list and later ones find it here, so the looks are loaded once
    // for as long as the pool holds them.
    if (auto* held = dynamic_cast<fCImageList*>(gResources->FindResourceByID(0, kSliderKnobImagesID)))
        return held;
    std::unique_ptr<fCImageList> list(fCImageList::NewFromRes(kSliderKnobImagesID));
    // Two looks are the least that will do, because the knob is drawn as a blend of images 0 and
    // 1.
    if (!list || list->GetCount() < 2) {
        err = kErrResourceNotFound;
        return nullptr;
    }
    // The unique_ptr gives the list up only after the pool has accepted it; on a failure it still
    // owns the list and frees it.
    CResourcePool* pool = gResources->GetResourcePool(0);
    if (!pool || pool->Add(list.get()) != kNoErr) {
        err = kErrObjectCreation;
        return nullptr;
    }
    return list.release();
}

} // namespace

// Looks the track up on each call instead of keeping a pointer, so a missing track shows as null.
CImWidget* CVL2Slider::Track() const
{
    return mWidget ? dynamic_cast<CImWidget*>(mWidget->FindWidgetByID(kSliderTrackID)) : nullptr;
}

int32_t CVL2Slider::Range() const
{
    CImWidget* track = Track();
    return track ? track->Width() - kSliderKnobWidth : 0;
}

CVL2Slider::~CVL2Slider()
{
    // The track and the knob outlive the slider in the widget tree: take back the
    // callbacks that point at it.
    if (CImWidget* track = Track())
        track->SetLButtonDownProc(nullptr, nullptr);
    if (mKnob) {
        mKnob->SetLButtonDownProc(nullptr, nullptr);
        mKnob->SetHeartbeatProc(nullptr, nullptr);
    }
}

error CVL2Slider::Create(const void* setup)
{
    // The margin has to be in place before LayoutTrack below, which measures with it.
    if (setup)
        mMargin = *static_cast<const int32_t*>(setup);
    CImWidget* track = Track();
    if (!track)
        return kErrResourceNotFound;
    track->SetLButtonDownProc(OnTrackDown, this);
    // The bound widget's id serves as the string id of the text. The text must be set before
    // LayoutTrack, which gives the track the full width when the text is empty.
    if (CWidget* text = mWidget->FindWidgetByID(kSliderTextID))
        SetLabelText(text, uint32_t(mWidget->GetID()));

    error err = kNoErr;
    fCImageList* looks = KnobImages(err);
    if (!looks)
        return err;
    auto* knob = new CSubPixImWidget;
    // Until AddChild succeeds the knob belongs to this method; afterwards the widget tree has it,
    // so the later error returns do not delete it.
    if (track->AddChild(knob, 0) != kNoErr) {
        delete knob;
        return kErrObjectCreation;
    }
    mKnob = knob;
    knob->SetEventMask(kWidgetEventLButton | kWidgetEventHeartbeat | kWidgetEventMessage, 0);
    knob->SetLButtonDownProc(OnKnobDown, this);
    knob->SetVisible(1, 0);
    knob->SetSubPixelPosition(0.0f, 1.0f, 0);
    knob->SetSize(kSliderKnobWidth, kSliderKnobHeight, 0);
    if (error failed = knob->SetImageList(looks))
        return failed;
    // The blend starts at 0, the knob's idle look, which matches the fade's start value.
    if (error failed = knob->ShowImageBlend(0, 1, 0.0f, 1, 0))
        return failed;
    auto* animator = new CTimeStep(0.0f, 0.0f, 2.0f, 0.05f, 1);
    animator->mMode = kEaseLinear;
    knob->SetUserObject(0, animator);
    knob->SetHeartbeatProc(OnKnobHeartbeat, this);
    LayoutTrack(0);
    return kNoErr;
}

error CVL2Slider::LayoutTrack(int32_t redraw)
{
    CImage* art = CImage::CreateFromRes(kSliderTrackArtID);
    CImWidget* track = Track();
    auto* text = mWidget ? dynamic_cast<CTxWidget*>(mWidget->FindWidgetByID(kSliderTextID)) : nullptr;
    if (!art || !track || !text)
        return kErrResourceNotFound;
    const int32_t height = art->GetHeight();
    // Centres the track by the artwork's height: in a widget 30 high, art 10 high starts at 15 - 5
    // = 10.
    const int32_t y = mWidget->Height() / 2 - height / 2;
    int32_t width;
    if (!text->String().IsEmpty()) {
        // One margin separates text and track, the other lies right of the track. In a widget 200
        // wide with text ending at 60 and a margin of 4, the track is 200 - 60 - 8 = 132 wide and
        // starts at 200 - 4 - 132 = 64.
        width = mWidget->Width() - text->GetRect().right - 2 * mMargin;
    } else {
        text->SetVisible(0, 0);
        width = mWidget->Width() - 2 * mMargin;
    }
    width = std::max(width, 0);
    track->SetSize(width, height, 0);
    track->SetPosition(mWidget->Width() - mMargin - width, y, 0);
    // A track without an image is still sized and placed, and that counts as success.
    if (!track->Image())
        return kNoErr;
    error err = StretchImage3Slice(track->Image(), art, 1, 0);
    if (err == kNoErr)
        track->RefreshEffects(redraw);
    return err;
}

error CVL2Slider::SetValue(float value, int32_t redraw)
{
    if (!Track() || !mKnob)
        return kNoErr;
    // Not clamped: a value past 1 puts the knob past the track, where the track's
    // bounds clip it.
    mKnob->SetSubPixelX(float(std::max(Range(), 0)) * value, 0);
    if (redraw)
        mWidget->Update();
    return kNoErr;
}

// Inverts SetValue: on a track 120 wide the range is 100, so a knob at x 25 reads 0.25. The
// rectangle holds whole pixels, so the value comes back in steps of 1 / range.
float CVL2Slider::GetValue() const
{
    const int32_t range = Range();
    if (!mKnob || range <= 0)
        return 0.0f;
    return float(mKnob->GetRect().left) / float(range);
}

error CVL2Slider::HandleMessage(MessageID id, void*, int64_t arg, int32_t flag)
{
    if (id != kMsgControlValue)
        return kNoErr;
    float* value = MessageArgPointer<float>(arg);
    if (!value)
        return kNoErr;
    // A nonzero flag sets the value from the caller's float; zero writes the current value into
    // it. Setting does not redraw and sends no kMsgValueChanged.
    if (flag)
        SetValue(*value, 0);
    else
        *value = GetValue();
    return kNoErr;
}

void CVL2Slider::Report(float value)
{
    CBlitLock lock(dynamic_cast<fCBlitTarget*>(PaneHost::Backdrop()));
    // The message carries the address of a local, so a receiver has to read the value before the
    // call returns.
    SendToOwner(kMsgValueChanged, MessageArg(&value));
}

error CVL2Slider::OnTrackDown(void* user, CWidget*, CWidget*& out, fCPoint& point)
{
    auto* slider = static_cast<CVL2Slider*>(user);
    CImWidget* track = slider ? slider->Track() : nullptr;
    if (!track)
        return kNoErr;
    // TrackPress tracks the bound widget: the track is tracked by hand alike.
    out = track;
    (void)point;
    CBackdrop* backdrop = PaneHost::Backdrop();
    const bool pushed = backdrop && backdrop->PushModal(track) == kNoErr;
    CViewInputState& input = PaneHost::Input();
    while (input.IsButtonDown() && !input.IsSecondaryButtonDown())
        input.RunOneTick();
    if (pushed)
        backdrop->PopModal();
    // The click counts at the release: over anything but the track itself it changes nothing.
    if (PaneHost::WidgetUnderPointer() != track || slider->Range() <= 0)
        return kNoErr;
    fCPoint at = input.GetMousePosition();
    track->ScreenToLocal(at);
    // Divides by the whole width, not the range, so the knob lands under the pointer: on a track
    // 120 wide, x 60 gives 0.5, which puts the knob at 50..70.
    const float value = float(at.x) / float(track->Width());
    slider->Report(value);
    return slider->SetValue(value, 1);
}

error CVL2Slider::OnKnobDown(void* user, CWidget*, CWidget*& out, fCPoint&)
{
    auto* slider = static_cast<CVL2Slider*>(user);
    if (!slider || !slider->mKnob)
        return kNoErr;
    CSubPixImWidget* knob = slider->mKnob;
    out = knob;
    CViewInputState& input = PaneHost::Input();
    const int32_t startX = input.GetMousePosition().x;
    const float start = slider->GetValue();
    const int32_t range = slider->Range();
    float value = start;
    {
        // The cursors stay hidden to the end of this block, so the final report below runs after
        // they are back.
        CHideAllCursors hidden;
        CBackdrop* backdrop = PaneHost::Backdrop();
        const bool pushed = backdrop && backdrop->PushModal(knob) == kNoErr;
        int32_t lastX = startX;
        while (input.IsButtonDown() && !input.IsSecondaryButtonDown()) {
            input.RunOneTick();
            const int32_t x = input.GetMousePosition().x;
            if (x == lastX || range <= 0)
                continue;
            // Measured from the press and not from the last tick, so rounding cannot add up. With
            // a range of 100, 50 pixels to the right from 0.25 give 0.25 + 50 / 200 = 0.5.
            value = std::clamp(start + float(x - startX) / float(2 * range), 0.0f, 1.0f);
            if (slider->mLive)
                slider->Report(value);
            slider->SetValue(value, 1);
            lastX = x;
        }
        if (pushed)
            backdrop->PopModal();
    }
    // Without live reports the owner hears once, at the release, and gets the starting value if
    // the pointer never moved.
    if (!slider->mLive)
        slider->Report(value);
    knob->Update();
    return kNoErr;
}

error CVL2Slider::OnKnobHeartbeat(void* user, CWidget* widget)
{
    auto* slider = static_cast<CVL2Slider*>(user);
    CTimeStep* animator = FadeAnimator(widget);
    if (!slider || !animator) {
        CTickDue::Idle();
        return kNoErr;
    }
    const bool under = PaneHost::WidgetUnderPointer() == widget;
    // Retargets only when the wanted end differs, so a fade under way is not set off again on each
    // heartbeat.
    if (under && animator->mTarget != 1.0f)
        Retarget(animator, 1.0f);
    else if (!under && animator->mTarget != 0.0f)
        Retarget(animator, 0.0f);
    const float value = FadeValue(animator);
    // The last drawn blend is kept as a whole number in user data 7 (0.5 becomes 32500), and the
    // knob is drawn again only when that number changes.
    const int32_t word = int32_t(uint32_t(value * 65000.0f));
    if (word != widget->GetUserData(7)) {
        if (auto* knob = dynamic_cast<CImWidget*>(widget))
            knob->ShowImageBlend(0, 1, value, 0, 1);
        widget->SetUserData(7, word);
    }
    CTickDue::NowIf(animator->mRunning);
    return kNoErr;
}

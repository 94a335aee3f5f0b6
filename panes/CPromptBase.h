#pragma once

#include <cstdint>
#include <initializer_list>

#include "Fennik/Core/fCRect.h"
#include "panes/CVL2Pane.h"

class CWidget;
class CWidgetEffectBase;

enum : int32_t
{
    kPromptBackgroundID = 4151, // the prompts' background, stretched with its corners kept
    kPromptSoundShown = 2,
    kPromptSoundClicked = 0,
};

// What the modal prompts share (the string prompt, the numeric entry, the save
// prompt): a background drawn from image 4151, buttons whose press is tracked on the
// window root's modal stack, a hover highlight on each button (a gradient effect of
// the root, entry n for the n-th button, shown only over its button's area and faded
// to the highlight opacity at 2.6 ms a step and back at 3.6 ms) and the interface
// sounds (2 when shown, 0 when a button is clicked). A click on a button hides the
// prompt with the button's id as the hide argument; each prompt maps that to its
// answer in OnHideResult. A hidden prompt answers nothing more, so a key and a click
// in the same heartbeat give one answer.
class CPromptBase : public CVL2Pane
{
public:
    CPromptBase() = default;
    ~CPromptBase() override = default;

    // The procs each button gets, with the prompt as user argument.
    static error ButtonDown(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error ButtonHeartbeat(void* user, CWidget* widget);

    // The n-th button (0 first), null when absent.
    CWidget* GetButton(int32_t index) const;
    // The highlight effect of the n-th button, null when the layout has none.
    CWidgetEffectBase* GetHighlight(int32_t index) const;
    float GetHighlightOpacity() const { return mHighlightOpacity; }

protected:
    // Finds the buttons in order and gives each a fade animator and the button
    // procs: kErrResourceNotFound for a missing button, kErrObjectCreation when an
    // animator cannot be made.
    error SetupButtons(std::initializer_list<int32_t> ids);
    // The animators at 0 and the highlight effects at opacity 0.
    void ResetHighlights();

public:
    // Image 4151 stretched into an image widget's image with its corners kept, then
    // the widget's look rebuilt (the prompts' roots and the progress pane's):
    // kErrObjectCreation without the image, the stretch's error.
    static error DrawBackground(CWidget* root);

protected:
    // Readies the n-th button's highlight: multiply mode, rebuilt, hidden over the
    // given rectangles of the root (left, top, right, bottom) and shown elsewhere.
    void PrepareHighlight(int32_t index, std::initializer_list<fCRect> hidden);
    // Asks the interface root for an interface sound.
    void PlaySound(int32_t sound);
    // Whether a click on the button hides the prompt with its transition.
    virtual int32_t HideAnimatedFor(int32_t buttonID) { return buttonID != 0; }

    float mHighlightOpacity = 80.0f;

private:
    static constexpr int32_t kMaxButtons = 3;
    CWidget* mButtons[kMaxButtons] = {};
    int32_t mButtonCount = 0;
};

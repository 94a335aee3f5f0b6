#pragma once

#include <functional>
#include <vector>

#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Widgets/CTransitionWidget.h"
#include "tests/panes/PaneTestSupport.h"

// The interface root as the prompts see it: records each message with its argument
// and answers what the test set.
class RecordingRoot : public fCCmdTarget
{
public:
    RecordingRoot() { SetInterfaceTarget(this); }
    ~RecordingRoot() override { SetInterfaceTarget(nullptr); }

    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t) override
    {
        messages.push_back({id, sender, arg});
        return id == kMsgPlaySound ? kNoErr : answer;
    }
    std::vector<int64_t> Sounds() const
    {
        std::vector<int64_t> sounds;
        for (const Message& m : messages)
            if (m.id == kMsgPlaySound)
                sounds.push_back(m.arg);
        return sounds;
    }
    // The messages other than sounds.
    std::vector<std::pair<MessageID, int64_t>> Answers() const
    {
        std::vector<std::pair<MessageID, int64_t>> answers;
        for (const Message& m : messages)
            if (m.id != kMsgPlaySound)
                answers.push_back({m.id, m.arg});
        return answers;
    }

    struct Message
    {
        MessageID id;
        void* sender;
        int64_t arg;
    };
    std::vector<Message> messages;
    error answer = kNoErr;
};

// The program's resources and English texts, the fake window root, made the main
// window's root so that a text field with the focus takes typing, and the
// interface root.
class PromptFixture
{
public:
    PromptFixture()
    {
        fCWindowRoot* made = app.window->GetRootWidget();
        app.window->SetRootWidget(&host.backdrop, 0);
        delete made;
        host.backdrop.SetVisible(1, 0);
    }
    ~PromptFixture() { app.window->SetRootWidget(nullptr, 0); }

    // A key through the window root, as the window delivers it.
    CWidget* Key(int32_t key)
    {
        CWidget* out = nullptr;
        host.backdrop.DispatchKeyDown(out, key);
        return out;
    }
    void Type(const char16_t* text)
    {
        for (const char16_t* c = text; *c; ++c)
            Key(int32_t(*c));
    }
    // A point inside a widget, in root (and so screen) coordinates.
    static fCPoint Inside(CWidget* widget, int32_t dx = 5, int32_t dy = 5)
    {
        fCRect area = widget->GetRect();
        widget->GetParent()->LocalToRoot(area);
        return fCPoint(area.left + dx, area.top + dy);
    }
    // A left press at the point, held for two ticks and released at release; tick
    // runs at each tick while the button is held.
    void Press(fCPoint at, fCPoint release, std::function<void()> tick = nullptr)
    {
        host.input.pointer = at;
        host.input.heldTicks = 2;
        host.input.onTick = [this, release, tick] {
            host.input.pointer = release;
            if (tick)
                tick();
        };
        CWidget* out = nullptr;
        fCPoint point = at;
        host.backdrop.DispatchLButtonDown(out, point);
        host.input.onTick = nullptr;
    }
    int32_t TransitionCount()
    {
        int32_t n = 0;
        for (int32_t i = 0; i < host.backdrop.GetChildCount(); ++i)
            n += dynamic_cast<CTransitionWidget*>(host.backdrop.GetChild(i)) != nullptr;
        return n;
    }

    MenuApp app;
    FakePaneHost host;
    RecordingRoot root;
};

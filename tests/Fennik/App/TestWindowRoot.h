/*
 * Stands in for a real window root so that application code can be tested without a window. Input
 * handlers turn their arguments into a line through Note, which appends to events, and a test then
 * compares that list with the order it expects. Tests steer the outcome beforehand through the
 * public fields: the answers to return, the keys to take, the focus target.
 */
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Fennik/App/fCWindowRoot.h"

// A window root for the application tests: it notes every input event it is handed
// ("LButtonDown 10 20", "KeyDown 27") and its size, and takes the events named in
// takeKeys. Tests derive from it to answer the rest as they need.
class TestWindowRoot : public fCWindowRoot
{
public:
    int32_t DispatchMessage(MessageID, void*, int64_t) override { return 0; }
    error DispatchHeartbeat() override { return kNoErr; }
    void GetLayoutSize(float& w, float& h) override { w = h = 0.0f; }
    const fCString& GetRootName() override { return rootName; }
    void SetRootWindow(CWindowBase* w) override { window = w; }
    error SetupInterface() override { return kNoErr; }
    void EnableBlit() override {}
    void InvalidateAll() override {}
    fCCmdTarget* GetCommandTarget() override { return nullptr; }

    int32_t GetRootWidth() override { return width; }
    int32_t GetRootHeight() override { return height; }
    error SetRootSize(int32_t w, int32_t h, int32_t) override
    {
        // Noted before the answer is checked, so a refused size still shows in events while width
        // and height keep their old values.
        Note("SetSize", w, h);
        if (sizeAnswer)
            return sizeAnswer;
        width = w;
        height = h;
        return kNoErr;
    }
    void UpdateWindow() override { events.push_back("Update"); }

    error RootKeyDown(int32_t key, int32_t& taken) override
    {
        Note("KeyDown", key);
        // Only ever sets taken; a value the caller already put there is kept.
        for (int32_t k : takeKeys)
            taken |= k == key;
        return dispatchAnswer;
    }
    error RootKeyUp(int32_t key, int32_t&) override
    {
        Note("KeyUp", key);
        return dispatchAnswer;
    }
    error RootTimer(int32_t word, int32_t&) override
    {
        Note("Timer", word);
        return dispatchAnswer;
    }
    error RootPointer(eRootPointerEvent event, fCPoint& p, int32_t&) override
    {
        // Indexed by the event's value, so the names must stay in the order of eRootPointerEvent.
        static const char* const kNames[] = {"MouseMove", "LButtonDown", "LButtonUp", "MButtonDown",
                                             "MButtonUp", "RButtonDown", "RButtonUp"};
        Note(kNames[int32_t(event)], p.x, p.y);
        return dispatchAnswer;
    }
    error RootMouseWheel(fCPoint delta, fCPoint& p, int32_t&) override
    {
        Note("Wheel", delta.x, delta.y, p.x, p.y);
        return dispatchAnswer;
    }
    error RootCapturedEvent(fCPoint& p, int64_t, int32_t phase, int32_t&) override
    {
        Note("Captured", p.x, p.y, phase);
        return dispatchAnswer;
    }
    fCCmdTarget* GetFocusTarget() override { return focus; }
    void UpdateRollover() override { events.push_back("Rollover"); }
    void ClearRollover() override { events.push_back("NoRollover"); }

    // A zero that was really passed is trimmed too if it comes last: a click at 10, 0 is noted as
    // "LButtonDown 10". The first number always stays, as in "KeyDown 0".
    void Note(const char* name, int32_t a, int32_t b = 0, int32_t c = 0, int32_t d = 0)
    {
        char line[96];
        std::snprintf(line, sizeof line, "%s %d %d %d %d", name, int(a), int(b), int(c), int(d));
        std::string text(line);
        // Trailing zero arguments are left out: "KeyDown 27", "LButtonDown 5 6".
        while (text.size() > 2 && text.compare(text.size() - 2, 2, " 0") == 0 &&
               std::count(text.begin(), text.end(), ' ') > 1)
            text.resize(text.size() - 2);
        events.push_back(text);
    }

    std::vector<std::string> events;
    std::vector<int32_t> takeKeys;
    fCString rootName;
    CWindowBase* window = nullptr;
    fCCmdTarget* focus = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    // Anything but kNoErr makes SetRootSize refuse the size.
    error sizeAnswer = kNoErr;
    // Returned by the key, timer, pointer, wheel and captured-event handlers after they have noted
    // the event.
    error dispatchAnswer = kNoErr;
};

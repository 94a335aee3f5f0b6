#pragma once

#include <cstdint>

#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Core/fTypes.h"
#include "Fennik/TabletIO/CTabletSample.h"

// 1 while the tablet reports the pen's eraser end; a plain mouse sample read through
// GetSample clears it.
extern int32_t gEraserInProximity;

// The application's pen-tablet state: the last pointer sample the windows stored. The
// application object makes one at start-up (CreateTabletState); the canvas reads the
// sample through the user's pressure curve.
class CTabletState : public fCBaseObject
{
public:
    CTabletState() = default;
    ~CTabletState() = default;
    CTabletState(const CTabletState&) = delete;
    CTabletState& operator=(const CTabletState&) = delete;

    // Readies the state for the tablet events; 0. Qt delivers tablet events to the
    // windows without a driver connection to open.
    error Open() { return kNoErr; }

    void SetSample(const CTabletSample& sample) { mSample = sample; }
    // The current sample with its pressure through the pressure curve: a sample
    // without a tablet value gets the curve's value c itself (and clears
    // gEraserInProximity); a pen's pressure p becomes p × (1.5c + 0.25) below c = 0.5,
    // else p × 2c, held to 0..1. 1 without a tablet value, else 0.
    int32_t GetSample(CTabletSample& out) const;
    // The stored sample as it came.
    const CTabletSample& GetRawSample() const { return mSample; }

    // 1 while a text field takes the keyboard, else 0.
    void SetMode(int32_t mode) { mMode = mode; }
    int32_t GetMode() const { return mMode; }

    // The pressure curve's value c for the process-wide strength and level.
    static float CurveValue();

private:
    // The fields the framework keeps but never changes: scale factors and words for a
    // tablet layer other than the platform's events.
    int32_t mReserved0 = 0;
    float mScaleX = 1.0f;
    float mScaleY = 1.0f;
    CTabletSample mSample;
    int32_t mReserved1 = 0;
    int32_t mReserved2 = 0;
    int32_t mMode = 0;
    float mScaleX2 = 1.0f;
    float mScaleY2 = 1.0f;
};

// Drops the pointer events waiting in the queue (their button and position still
// count), so a long painting step leaves no backlog of strokes.
void FlushMouseEvents();
// 1 while the primary button is held without the Control key (a Control-click is a
// secondary click), else 0.
int32_t IsLeftButtonDown();
// Linux has no tablet driver to ask: the tablet arrives through the windows' events.
// Always 0 (no driver answered).
int32_t QueryTabletDriverVersion();

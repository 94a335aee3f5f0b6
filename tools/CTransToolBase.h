#pragma once

#include <cstdint>

#include "tools/CToolBase.h"

// The base of the view tools (move, rotate, zoom). Their strokes paint nothing: the
// canvas routes their pointer input to the view; each view tool brings its own
// brush, sizes, spacing and cell operation. All view tools share one setting, the
// view-tool mode (kPropViewToolMode), which the layer transform panel sets.
class CTransToolBase : public CToolBase
{
public:
    // The shared mode at program start and after any view tool's reset.
    static constexpr int32_t kDefaultViewToolMode = -2;

    CTransToolBase() = default;
    ~CTransToolBase() override = default;

    // The shared mode back to kDefaultViewToolMode, then the base reset.
    void ResetSettings() override;
    // kPropViewToolMode only: rounded half away from zero; 0 for every id.
    error SetProperty(uint32_t id, float value) override;
    float GetProperty(uint32_t id) override;

    static int32_t GetViewToolMode() { return sViewToolMode; }

private:
    static int32_t sViewToolMode;
};

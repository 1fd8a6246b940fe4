#pragma once

#include "display/FrameServices.h"
#include "platform/ScopedInstall.h"

// A main frame that only keeps Fit to Window and counts its flips; the frame services in force
// while it lives.
class CFakeFrame final : public IFrameServices {
public:
    bool IsFitToWindow() const override { return m_bFitToWindow; }
    void ToggleFitToWindow() override {
        m_bFitToWindow = !m_bFitToWindow;
        ++m_nToggles;
    }
    bool SwitchToView(int) override { return false; }

    bool m_bFitToWindow = true;
    int m_nToggles = 0;

private:
    CScopedInstall<SetFrameServices> m_install{this};
};

#pragma once

// What the topic view needs of the main frame. The frame lives above display/, so it implements
// this interface and installs itself; the view never includes the frame.
class IFrameServices {
public:
    virtual ~IFrameServices() = default;
    // The Fit to Window setting in force.
    virtual bool IsFitToWindow() const = 0;
    // Flips Fit to Window and tells the control the new state; the menu check follows.
    virtual void ToggleFitToWindow() = 0;
    // Shows the view with that id (59648 splash, 59649 contents, 59650 topic). False when it is
    // already on show or there is no such view.
    virtual bool SwitchToView(int id) = 0;
};

// View ids.
constexpr int kSplashViewId = 59648;
constexpr int kContentsViewId = 59649;
constexpr int kTopicViewId = 59650;

// The frame in force, or null while there is none. The main frame installs itself when it is
// made and removes itself when it goes; tests install a fake.
IFrameServices* FrameServices();
// Installs frame (not owned) and returns the one it replaces. Install through
// CScopedInstall<SetFrameServices> so the previous frame comes back.
IFrameServices* SetFrameServices(IFrameServices* frame);

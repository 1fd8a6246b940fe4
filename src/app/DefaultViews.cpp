#include "app/QuillonApp.h"

#include "app/SplashView.h"

FrameViews CQuillonApp::DefaultViews(CQuillonDoc&) {
    FrameViews views;
    views.splash = [] { return new CSplashView; };
    return views;
}

#include "app/QuillonApp.h"



FrameViews CQuillonApp::DefaultViews(CQuillonDoc&) {
    FrameViews views;
    views.splash = [] { return new QWidget; }; // IMAGE-WIRE
    return views;
}

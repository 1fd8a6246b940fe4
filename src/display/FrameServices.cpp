#include "display/FrameServices.h"

namespace {
IFrameServices* s_frameServices = nullptr;
}

IFrameServices* FrameServices() {
    return s_frameServices;
}

void SetFrameServices(IFrameServices* frame) {
    s_frameServices = frame;
}

/*
 * Holds the single installed frame pointer; SetFrameServices swaps it and returns the old one for
 * restoring.
 */
#include "display/FrameServices.h"

#include <utility>

namespace {
IFrameServices* g_frameServices = nullptr;
}

IFrameServices* FrameServices() {
    return g_frameServices;
}

IFrameServices* SetFrameServices(IFrameServices* frame) {
    return std::exchange(g_frameServices, frame);
}

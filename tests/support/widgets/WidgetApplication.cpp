/*
 * Registers the widget application environment with gtest during static initialisation, before any
 * test runs.
 */
#include "support/widgets/WidgetApplication.h"

[[maybe_unused]] static ::testing::Environment* const g_widgetApplication =
    ::testing::AddGlobalTestEnvironment(new CWidgetApplication);

// Visibility of the platform API and of the named entry points of component and control
// libraries; everything marked here is exported from its library.
#pragma once

#define PLATFORM_API __attribute__((visibility("default")))
// Entry points of component and control libraries (DllGetClassObject, InitKvChartControls, ...).
#define BRIMVALE_EXPORT __attribute__((visibility("default")))

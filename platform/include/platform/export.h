// Visibility of the platform API: everything marked here is exported from libplatform.so.
#pragma once

#define PLATFORM_API __attribute__((visibility("default")))
// Entry points of component and control libraries (DllGetClassObject, InitKvChartControls, ...).
#define BRIMVALE_EXPORT __attribute__((visibility("default")))

// Class identifiers of the configuration component and of the type library that describes it.
// Clients create every class by identifier through CoCreateInstance.
#pragma once

#include "platform/wintypes.h"

inline constexpr CLSID CLSID_URLLocation = make_guid("87A1044A-5320-49ED-84F8-73DFBE459715");
inline constexpr CLSID CLSID_SMTPLocation = make_guid("87A1044B-5320-49ED-84F8-73DFBE459715");
inline constexpr CLSID CLSID_TimeRange = make_guid("87A1044C-5320-49ED-84F8-73DFBE459715");
inline constexpr CLSID CLSID_FormatOptions = make_guid("87A1044D-5320-49ED-84F8-73DFBE459715");
inline constexpr CLSID CLSID_HtmlFormatOptions = make_guid("87A1044E-5320-49ED-84F8-73DFBE459715");
inline constexpr CLSID CLSID_ExportOptions = make_guid("87A1044F-5320-49ED-84F8-73DFBE459715");
inline constexpr CLSID CLSID_Profiles = make_guid("CD543417-83A2-4DF0-A785-D39DECC31EA6");
// Served by the log parser's library, not by this component.
inline constexpr CLSID CLSID_ImportOptions = make_guid("87A10450-5320-49ED-84F8-73DFBE459715");

// The type library QuorvikLib, version 1.0, locale 0.
inline constexpr GUID LIBID_QuorvikLib = make_guid("9BF6492B-9CCD-43EA-B3EE-DEDCE532B95B");
constexpr WORD QuorvikLib_major = 1;
constexpr WORD QuorvikLib_minor = 0;

// Automation: strings, variants, dates and the thread's error information.
#pragma once

#include "win32/com.h"

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_USERDEFINED = 29,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

// `vt` first and the union at offset 8, 24 bytes on a 64-bit machine, as on Windows.
struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        char cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        VARIANT* pvarVal;
        INT* pintVal;
        UINT* puintVal;
        void* byref;
        struct {
            void* pvRecord;
            void* pRecInfo;
        } brecVal;
    };
};
using VARIANTARG = VARIANT;
static_assert(sizeof(VARIANT) == 24);

struct DISPPARAMS {
    VARIANTARG* rgvarg;            // arguments in reverse order
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

// Invoke flags and special dispatch identifiers.
constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr DISPID DISPID_NEWENUM = -4;

// VariantChangeType flags.
constexpr USHORT VARIANT_NOVALUEPROP = 0x1;
constexpr USHORT VARIANT_ALPHABOOL = 0x2;

// Special dates: days since 30 December 1899 00:00 local time.
constexpr DATE DATE_MIN = -657434.0;       // 1 January 100
constexpr DATE DATE_MAX = 2958465.0;       // 31 December 9999
constexpr DATE DATE_INVALID = -657435.0;
constexpr DATE DATE_NEG_INFINITY = -657436.0;
constexpr DATE DATE_POS_INFINITY = 2958466.0;

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;   // 0 is Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

extern "C" {
// A BSTR is UTF-16, preceded by its length in bytes (4 bytes) and followed by a NUL.
PLATFORM_API BSTR SysAllocString(LPCOLESTR text);
PLATFORM_API BSTR SysAllocStringLen(LPCOLESTR text, UINT length);
PLATFORM_API void SysFreeString(BSTR text);
// Characters, not counting the terminator; 0 for a null BSTR.
PLATFORM_API UINT SysStringLen(BSTR text);
PLATFORM_API UINT SysStringByteLen(BSTR text);

PLATFORM_API void VariantInit(VARIANT* value);
// Frees what the variant owns (string, interface) and leaves it VT_EMPTY.
PLATFORM_API HRESULT VariantClear(VARIANT* value);
// Deep copy: strings are duplicated, interfaces referenced again.
PLATFORM_API HRESULT VariantCopy(VARIANT* destination, const VARIANT* source);
// Converts between VT_EMPTY, VT_I2, VT_I4, VT_R4, VT_R8, VT_DATE, VT_BSTR, VT_BOOL, VT_UI1, VT_UI4,
// VT_I8 and VT_INT, following references. DISP_E_TYPEMISMATCH when no conversion exists,
// DISP_E_OVERFLOW when the value does not fit. Text to number uses the C locale.
PLATFORM_API HRESULT VariantChangeType(VARIANT* destination, const VARIANT* source, USHORT flags, VARTYPE type);

// Thread-local error information.
PLATFORM_API HRESULT CreateErrorInfo(ICreateErrorInfo** info);
PLATFORM_API HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Hands over and clears the thread's error information; S_FALSE when there is none.
PLATFORM_API HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);

// Dates: TRUE on success. Valid years are 100 to 9999.
PLATFORM_API INT SystemTimeToVariantTime(const SYSTEMTIME* time, DATE* date);
PLATFORM_API INT VariantTimeToSystemTime(DATE date, SYSTEMTIME* time);
PLATFORM_API void GetLocalTime(SYSTEMTIME* time);
}

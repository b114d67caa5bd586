// The log parser as the report program sees it: its class, its one interface and the identifier
// of its event interface. The parser is a component of its own, found through the registry.
#pragma once

#include "platform/com.h"
#include "reportcfg/iprofiles.h"

constexpr CLSID CLSID_Parser { 0xC079CF44, 0x3B8A, 0x462A, { 0xBF, 0x94, 0xFB, 0xF3, 0x6D, 0xA1, 0x58, 0x9B } };

// Dual interface; Parse does the whole job before it returns and calls the events on the
// calling thread. On success the profile's report names the data file it wrote.
struct IParser : IDispatch {
    static constexpr IID iid { 0x4B077E45, 0x073F, 0x4629, { 0x95, 0x53, 0xE6, 0xF4, 0x2B, 0x4D, 0x6A, 0x96 } };
    virtual HRESULT Parse(IProfile* profile) noexcept = 0;

protected:
    ~IParser() = default;
};

// The dispatch-only event interface DParserEvents, and its members' dispatch identifiers.
constexpr IID DIID_DParserEvents { 0x57B638C4, 0x9AE0, 0x4F9B, { 0x96, 0xFD, 0x93, 0x8A, 0x8D, 0x91, 0xB3, 0xBB } };
enum parser_event_id : DISPID {
    DISPID_ON_TASK = 1, // (name text, weight integer)
    DISPID_ON_SUB_TASK = 2, // (text)
    DISPID_ON_SUB_PERCENT = 3, // (percent integer)
    DISPID_ON_INFORMATION = 4, // (text)
    DISPID_ON_WARNING = 5, // (text)
    DISPID_ON_ERROR = 6, // (text)
};

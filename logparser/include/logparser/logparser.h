// The log parser's public identity: its class, its one interface IParser and its events
// DParserEvents, for programs that create it through the object runtime. The import options
// class (CLSID_ImportOptions, interface IImportOptions) is declared with the profile's
// interfaces in reportcfg/iprofiles.h and reportcfg/classes.h.
#pragma once

#include "platform/com.h"
#include "platform/oleauto.h"

struct IProfile;

inline constexpr CLSID CLSID_LogParser = make_guid("C079CF44-3B8A-462A-BF94-FBF36DA1589B");

// The parser. A dual interface: dispatch clients call "Parse" (dispatch id 1) with the profile.
struct IParser : IDispatch {
    static constexpr IID iid = make_guid("4B077E45-073F-4629-9553-E6F42B4D6A96");
    // Reads the logs the profile names and writes the report data XML at the profile's report
    // path, with the charts in a folder of this run's own inside the scratch folder. Events go to
    // the subscribed DParserEvents sinks on the calling thread while the call runs. Fails with
    // E_POINTER for no profile; with E_FAIL and a description when no log can be read, the
    // report path is empty or the data cannot be written; with an event's own failure when a
    // sink refuses an event (the user cancelled). A failed run leaves no data file behind.
    virtual HRESULT Parse(IProfile* profile) noexcept = 0;

protected:
    ~IParser() = default;
};

// The events, delivered through IDispatch::Invoke with these dispatch identifiers.
inline constexpr IID DIID_DParserEvents = make_guid("57B638C4-9AE0-4F9B-96FD-938A8D91B3BB");
enum parser_event_id : DISPID {
    DISPID_on_task = 1, // (name text, weight integer): weights of one run add up to 100
    DISPID_on_sub_task = 2, // (text): the log file being read
    DISPID_on_sub_percent = 3, // (percent integer 0..100) of the current task
    DISPID_on_information = 4, // (text)
    DISPID_on_warning = 5, // (text)
    DISPID_on_error = 6, // (text)
};

/*
 * Implements TimeRange. The kind, start and end are plain fields set through the property methods,
 * and calculate overwrites start and end from the kind and the local clock by calling
 * calculate_bounds. Persistence covers only the kind: save writes it as its name from
 * time_range_names under "Id", and load maps that name back to its index.
 */
#include "options/time_range.h"

#include <string>

#include "frame/class_table.h"
#include "options/time_range_math.h"
#include "persist/xml_value.h"
#include "platform/bstr.h"

namespace reportcfg {

// A missing result place is refused before the guard, without error information.
HRESULT time_range_t::get_id(LONG* result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = kind;
    return S_OK;
}

HRESULT time_range_t::put_id(LONG value) noexcept
{
    // For example, 12 is stored and answered by get_id, but save then refuses it.
    kind = value;
    return S_OK;
}

HRESULT time_range_t::get_start(DATE* result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = start;
    return S_OK;
}

HRESULT time_range_t::put_start(DATE value) noexcept
{
    start = value;
    return S_OK;
}

HRESULT time_range_t::get_end(DATE* result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = end;
    return S_OK;
}

HRESULT time_range_t::put_end(DATE value) noexcept
{
    end = value;
    return S_OK;
}

HRESULT time_range_t::calculate() noexcept
{
    return guarded("TimeRange.calculate", ITimeRange::iid, [&] {
        SYSTEMTIME now {};
        // Local time, not UTC, so the bounds follow the machine's time zone and clock settings.
        GetLocalTime(&now);
        // Example: kind trLastDay at 14:30 gives a start at midnight today and an end at 14:30.
        // For trCustom, or any kind without a name, both come back as 0.0, so calling calculate on
        // a custom range wipes the start and end put before.
        auto bounds = calculate_bounds(kind, now);
        start = bounds.start;
        end = bounds.end;
    });
}

HRESULT time_range_t::GetClassID(CLSID* id) noexcept
{
    if (!id)
        return E_POINTER;
    *id = clsid;
    return S_OK;
}

HRESULT time_range_t::GetTagName(BSTR* name) noexcept
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    return guarded("TimeRange.GetTagName", IPersistXML::iid, [&] { *name = make_bstr(u"TimeRange").release(); });
}

HRESULT time_range_t::load(xml::element_t* element) noexcept
{
    return guarded("TimeRange.load", IPersistXML::iid, [&] {
        if (!element)
            throw com_error(E_POINTER);
        if (debug_output_enabled())
            trace() << "loading TimeRange:\n" << trace_text(*element) << "\n" << std::flush;
        auto name = read_text_attribute(*element, u"Id");
        // Exact, case-sensitive match: "trLastWeek" gives 8. Start and end are left as they were.
        for (std::size_t value = 0; value < time_range_names.size(); ++value)
            if (time_range_names[value] == name) {
                kind = static_cast<LONG>(value);
                return;
            }
        // Reached only when no name matched; the kind keeps its previous value.
        throw com_error(E_FAIL, "unknown id");
    });
}

HRESULT time_range_t::save(xml::element_t* element) noexcept
{
    return guarded("TimeRange.save", IPersistXML::iid, [&] {
        if (!element)
            throw com_error(E_POINTER);
        // A kind outside the table has no name that load would accept; writing it would make a
        // profiles file that can never be read back, so the save is refused instead.
        bool known = kind >= 0 && static_cast<std::size_t>(kind) < time_range_names.size();
        if (!known)
            throw com_error(E_FAIL,
                "cannot save time range kind " + std::to_string(kind)
                    + ": only kinds 0 (trCustom) to 9 (trLastMonth) have a name");
        // For example, kind 3 is written as "trDayBefore".
        write_text_attribute(*element, u"Id", time_range_names[static_cast<std::size_t>(kind)]);
    });
}

IUnknown* create_time_range()
{
    // The cast selects the ITimeRange base as the IUnknown to return, avoiding an ambiguous
    // conversion.
    return static_cast<ITimeRange*>(new time_range_t());
}

} // namespace reportcfg

// The TimeRange class: a kind, and the start and end that calculate() derives from it. Only the
// kind is persisted; start and end live in memory.
#pragma once

#include "frame/component_object.h"
#include "reportcfg/ipersistxml.h"
#include "reportcfg/itimerange.h"

namespace reportcfg {

class time_range_t final
    : public component_object<time_range_t, ITimeRange, IPersistXML, IProvideClassInfo, ISupportErrorInfo> {
public:
    static constexpr const CLSID& clsid = CLSID_TimeRange;

    HRESULT get_id(LONG* kind) noexcept override;
    HRESULT put_id(LONG kind) noexcept override;
    HRESULT get_start(DATE* start) noexcept override;
    HRESULT put_start(DATE start) noexcept override;
    HRESULT get_end(DATE* end) noexcept override;
    HRESULT put_end(DATE end) noexcept override;
    HRESULT calculate() noexcept override;

    HRESULT GetClassID(CLSID* id) noexcept override;
    HRESULT GetTagName(BSTR* name) noexcept override;
    HRESULT load(xml::element_t* element) noexcept override;
    HRESULT save(xml::element_t* element) noexcept override;

private:
    LONG kind { trCustom };
    DATE start { 0.0 };
    DATE end { 0.0 };
};

} // namespace reportcfg

// The log parser class: IParser with its one operation Parse, and the connection point of its
// events DParserEvents. One Parse runs at a time per object.
#pragma once

#include <atomic>

#include "frame/com_object.h"
#include "logparser/logparser.h"
#include "platform/connection_points.h"

namespace logparser {

class parser_t final : public com_object<IParser, IConnectionPointContainer, ISupportErrorInfo> {
public:
    HRESULT QueryInterface(REFIID iid, void** out) noexcept override;

    // The dispatch side of the dual interface: "Parse" is dispatch id 1, its argument the
    // profile as an object.
    HRESULT GetTypeInfoCount(UINT* count) noexcept override;
    HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) noexcept override;
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) noexcept override;
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
        UINT* arg_error) noexcept override;

    HRESULT Parse(IProfile* profile) noexcept override;

    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) noexcept override;
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept override;

    HRESULT InterfaceSupportsErrorInfo(REFIID iid) noexcept override;

private:
    connection_point_t events { *this, DIID_DParserEvents };
    std::atomic<bool> running { false };
};

} // namespace logparser

// ITimeRange: which stretch of the logs a report covers.
#pragma once

#include "platform/com.h"
#include "platform/oleauto.h"

enum time_range_kind : LONG {
    trCustom = 0,
    trAll = 1,
    trHourBefore = 2,
    trDayBefore = 3,
    trWeekBefore = 4,
    trMonthBefore = 5,
    trLastHour = 6,
    trLastDay = 7,
    trLastWeek = 8,
    trLastMonth = 9,
};

struct ITimeRange : IDispatch {
    static constexpr IID iid = make_guid("37D40444-CFD7-46A6-BBF6-3B0E1242716E");
    virtual HRESULT get_id(LONG* kind) noexcept = 0;
    // Stored unchanged, without a range check.
    virtual HRESULT put_id(LONG kind) noexcept = 0;
    virtual HRESULT get_start(DATE* start) noexcept = 0;
    virtual HRESULT put_start(DATE start) noexcept = 0;
    virtual HRESULT get_end(DATE* end) noexcept = 0;
    virtual HRESULT put_end(DATE end) noexcept = 0;
    // Replaces start and end from the kind and the local clock now.
    virtual HRESULT calculate() noexcept = 0;

protected:
    ~ITimeRange() = default;
};

// Calls through IDispatch by name, as automation clients make them: arguments in their natural
// order (they travel reversed in DISPPARAMS), and a property put names its value
// DISPID_PROPERTYPUT as the protocol requires.
#pragma once

#include <span>
#include <string_view>

#include "common/export.h"
#include "platform/com_error.h"
#include "platform/variant.h"
#include "win32/oleauto.h"

// The description, source and help an object left in an EXCEPINFO (with DISP_E_EXCEPTION); the
// structure's strings are freed and cleared.
PLATFORM_API error_record take_exception_info(EXCEPINFO& exception);

// The dispatch identifier of `name`; the result of GetIDsOfNames (DISP_E_UNKNOWNNAME when the
// object has no such member). *id is DISPID_UNKNOWN on failure.
PLATFORM_API HRESULT dispatch_id_of(IDispatch* object, std::u16string_view name, DISPID* id) noexcept;

// Invokes member `id` with `arguments`; returns what Invoke returns and leaves `result`,
// `exception` and `arg_error` (any may be null) as Invoke fills them.
PLATFORM_API HRESULT invoke_dispatch(IDispatch* object, DISPID id, WORD flags, std::span<const variant_t> arguments,
                                     VARIANT* result, EXCEPINFO* exception, UINT* arg_error) noexcept;

// Calls `name` and gives its result; throws com_error on failure. DISP_E_EXCEPTION becomes the
// object's own code and description; an unknown name says "no operation named <name>"; a
// lookup that fails otherwise says the type library may be missing; an argument of the wrong
// type names its position (1 is the first).
PLATFORM_API variant_t dispatch_call(IDispatch* object, std::string_view name, WORD flags,
                                     std::span<const variant_t> arguments = {});

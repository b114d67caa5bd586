// A test's own registry store with the component registered, and helpers to create its classes
// through the runtime and to read the error information a failed call left.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/bstr.h"
#include "platform/com_error.h"
#include "platform/com_ptr.h"
#include "platform/guid.h"
#include "platform/registry.h"
#include "platform/typeinfo.h"
#include "reportcfg/classes.h"
#include "testing/temp_registry.h"

class component_test : public ::testing::Test {
protected:
    component_test() { CoInitialize(nullptr); }
    ~component_test() override { CoUninitialize(); }

    temp_registry registry { "libreportcfg.so" };
};

template <class I>
com_ptr<I> create_instance(REFCLSID clsid)
{
    com_ptr<I> object;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, I::iid, object.put_void());
    EXPECT_EQ(hr, S_OK) << "creating " << guid_to_string(clsid);
    return object;
}

// The thread's error information after a failed call, taken (and so cleared).
inline error_record last_error()
{
    auto record = take_error_info();
    EXPECT_TRUE(record.has_value()) << "no error information was set";
    return record.value_or(error_record {});
}

// The component's live count, asked through its own entry point.
HRESULT can_unload_now();

// A string value under HKEY_CLASSES_ROOT, or "<missing>".
std::string classes_root_value(const std::string& key, const char* name);
bool classes_root_key_exists(const std::string& key);

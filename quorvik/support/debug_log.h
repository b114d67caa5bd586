// The report program's debug output streams, one for narrow and one for wide text.
#pragma once

#include "common/debug_stream.h"

debug_stream_t& debug_log();
wdebug_stream_t& wdebug_log();

/*
 * Each stream is a function-local static, built on first use, then shared.
 */
#include "support/debug_log.h"

debug_stream_t& debug_log()
{
    static debug_stream_t stream;
    return stream;
}

wdebug_stream_t& wdebug_log()
{
    static wdebug_stream_t stream;
    return stream;
}

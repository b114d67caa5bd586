// The pixels behind a bitmap_t: a cairo ARGB32 image surface (premultiplied, native order).
#pragma once

#include <cairo.h>

#include "platform/gfx.h"

struct gfx::bitmap_t::impl {
    ~impl()
    {
        if (surface)
            cairo_surface_destroy(surface);
    }
    cairo_surface_t* surface { nullptr };
};

// Owners for cairo's handles inside the platform: each is destroyed when its owner goes, so no
// path out of a drawing call leaks one.
#pragma once

#include <cairo.h>

#include <memory>

struct cairo_destroy_t {
    void operator()(cairo_t* cr) const noexcept { cairo_destroy(cr); }
};
using cairo_ptr = std::unique_ptr<cairo_t, cairo_destroy_t>;

struct cairo_surface_destroy_t {
    void operator()(cairo_surface_t* surface) const noexcept { cairo_surface_destroy(surface); }
};
using cairo_surface_ptr = std::unique_ptr<cairo_surface_t, cairo_surface_destroy_t>;

struct cairo_pattern_destroy_t {
    void operator()(cairo_pattern_t* pattern) const noexcept { cairo_pattern_destroy(pattern); }
};
using cairo_pattern_ptr = std::unique_ptr<cairo_pattern_t, cairo_pattern_destroy_t>;

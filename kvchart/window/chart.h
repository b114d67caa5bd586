// One chart window's object: its data, its style word and its current graph, and the message
// handlers that edit, paint and save the chart.
#pragma once

#include <cstdint>
#include <memory>

#include "data/chart_data.h"
#include "graphs/graph_base.h"
#include "platform/window.h"

class chart_t {
public:
    // Offers a message to the handlers; false when none takes it. Handlers throw standard
    // exceptions with the text the error box shows.
    bool handle(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);

    WNDPROC default_proc { DefWindowProcA }; // every message the chart does not handle
    HWND window { nullptr }; // cleared when the window is destroyed
    chart_data_t data;
    std::uint32_t style { 0 }; // 1 after WM_CREATE
    std::shared_ptr<graph_base> graph;

private:
    void on_create();
    void on_set_text(LPARAM text);
    LRESULT on_get_text(WPARAM size, LPARAM buffer) const;
    void on_paint();
    void on_set_style(std::uint32_t mask, std::uint32_t bits);
    void on_set_caption(WPARAM which, LPARAM text);
    void on_add_series(LPARAM info);
    void on_set_series(LPARAM info);
    LRESULT on_get_series(LPARAM info) const;
    void on_set_x_label(LPARAM info);
    void on_get_x_label(LPARAM info) const;
    void on_save_image(WPARAM size, LPARAM file_name);
};

// Makes the graph of a kind code of the style word; std::invalid_argument "Not supported chart
// style" for any other code.
std::shared_ptr<graph_base> make_graph(std::uint32_t kind, chart_data_t* data);

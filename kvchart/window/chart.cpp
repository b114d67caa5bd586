/*
 * Dispatches the chart window's messages to handlers that check the caller's pointers and texts,
 * then change the shared chart data or the current graph. The graph comes from make_graph, chosen
 * by the kind bits of the style, and holds a pointer to data, so changing the kind keeps series,
 * points and labels. Painting and image saving both draw through that graph: painting goes through
 * an off-screen bitmap, saving gets the requested size instead of the window's. Refused input is
 * thrown as invalid_argument or win32_error rather than returned.
 */
#include "window/chart.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "common/utf.h"
#include "common/win32_error.h"
#include "export/image_export.h"
#include "graphs/bar_3d_graph.h"
#include "graphs/bar_graph.h"
#include "graphs/pie_graph.h"
#include "graphs/stacked_bar_graph.h"
#include "kvchart/kvchart.h"
#include "platform/window_handles.h"

namespace {

// The safe form for callers' pointers: a null structure or text is refused before anything
// changes.
template <class T> T* require(LPARAM pointer)
{
    if (!pointer)
        throw std::invalid_argument("not a valid structure pointer");
    return reinterpret_cast<T*>(pointer);
}

// Font sizes a chart draws readably, in points: below the smallest the numbers and labels
// vanish, beyond the largest one glyph outgrows any window.
constexpr std::int64_t min_font_size_pt = 1, max_font_size_pt = 400;

// A font size from a message, or an error naming it; 0 keeps the font and passes through.
float checked_font_size(std::int64_t size_pt)
{
    // Zero passes as "keep the font". Any other value outside 1 to 400 is refused, e.g. 401 gives
    // "font size 401 is outside 1 to 400 points".
    if (size_pt != 0 && (size_pt < min_font_size_pt || size_pt > max_font_size_pt))
        throw std::invalid_argument("font size " + std::to_string(size_pt) + " is outside "
            + std::to_string(min_font_size_pt) + " to " + std::to_string(max_font_size_pt) + " points");
    return static_cast<float>(size_pt);
}

const char* require_text(const char* text)
{
    if (!text)
        throw std::invalid_argument("not a valid text pointer");
    return text;
}

// Copies narrow text with its terminating zero into a caller's buffer of size bytes and returns
// the length without the zero. A buffer too small for the converted text fails the conversion,
// as the system's converter does.
std::int32_t copy_out(const std::u16string& text, char* buffer, std::int64_t size)
{
    auto narrow = to_utf8(text);
    // The check is on the UTF-8 byte count plus the terminating zero, e.g. a two-character ASCII
    // title needs 3 bytes, so a size of 2 throws ERROR_INSUFFICIENT_BUFFER and nothing is written.
    if (static_cast<std::int64_t>(narrow.size()) + 1 > size)
        throw win32_error(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(buffer, narrow.c_str(), narrow.size() + 1);
    return static_cast<std::int32_t>(narrow.size());
}

// Ends the paint WM_PAINT began, also when drawing throws.
struct paint_scope {
    HWND window;
    PAINTSTRUCT paint {};
    ~paint_scope() { EndPaint(window, &paint); }
};

} // namespace

// An unknown kind throws before anything is assigned, so a caller that assigns the result keeps
// its previous graph. Pie and stacked bar share one type each, with a flag for the 3D form.
std::shared_ptr<graph_base> make_graph(std::uint32_t kind, chart_data_t* data)
{
    switch (kind) {
    case CHS_BAR:
        return std::make_shared<bar_graph_t>(data);
    case CHS_PIE:
        return std::make_shared<pie_graph_t>(data, false);
    case CHS_PIE_3D:
        return std::make_shared<pie_graph_t>(data, true);
    case CHS_STACKED_BAR:
        return std::make_shared<stacked_bar_graph_t>(data, false);
    case CHS_STACKED_BAR_3D:
        return std::make_shared<stacked_bar_graph_t>(data, true);
    case CHS_BAR_3D:
        return std::make_shared<bar_3d_graph_t>(data);
    default:
        throw std::invalid_argument("Not supported chart style");
    }
}

// Returns true for each message handled here, with result set only by those that answer with a
// value; any other message returns false and is left unhandled here.
bool chart_t::handle(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result)
{
    switch (message) {
    case WM_CREATE:
        on_create();
        return true;
    case WM_SETTEXT:
        on_set_text(lparam);
        return true;
    case WM_GETTEXTLENGTH:
        result = static_cast<LRESULT>(data.title.size());
        return true;
    case WM_GETTEXT:
        result = on_get_text(wparam, lparam);
        return true;
    case WM_PAINT:
        on_paint();
        return true;
    case CHM_SETSTYLE:
        on_set_style(static_cast<std::uint32_t>(wparam), static_cast<std::uint32_t>(lparam));
        return true;
    case CHM_GETSTYLE:
        // The kind is kept only in style, the other flags live in the graph, so both are combined
        // for the answer.
        result = static_cast<LRESULT>(style | (graph ? graph->flags & ~CHS_KIND_MASK : 0));
        return true;
    case CHM_SETLABELFONTS: {
        // Both sizes are checked before either changes.
        auto category = checked_font_size(static_cast<unsigned>(wparam));
        auto value = checked_font_size(static_cast<int>(lparam));
        if (category != 0)
            data.category_label_font_size = category;
        if (value != 0)
            data.value_label_font_size = value;
        return true;
    }
    case CHM_SETLEGENDFONT:
        if (auto size = checked_font_size(static_cast<unsigned>(wparam)); size != 0)
            data.legend_font_size = size;
        return true;
    case CHM_SETCAPTION:
        on_set_caption(wparam, lparam);
        return true;
    case CHM_SETRANGE: {
        auto range = require<const value_range>(lparam);
        data.set_value_range(range->min, range->max, range->step);
        return true;
    }
    case CHM_ADDSERIES:
        on_add_series(lparam);
        return true;
    case CHM_SETSERIES:
        on_set_series(lparam);
        return true;
    case CHM_GETSERIES:
        result = on_get_series(lparam);
        return true;
    case CHM_SETXLABEL:
        on_set_x_label(lparam);
        return true;
    case CHM_GETXLABEL:
        on_get_x_label(lparam);
        return true;
    case CHM_REMOVESERIES:
        data.remove_series(static_cast<std::uint32_t>(wparam));
        return true;
    case CHM_REMOVEXLABEL:
        data.remove_x_label(static_cast<std::int32_t>(wparam));
        return true;
    case CHM_CLEAR:
        data.clear_data();
        return true;
    case CHM_ADDPOINT: {
        auto point = require<const point_info>(lparam);
        data.add_point(point->handle, point->x, point->value);
        return true;
    }
    case CHM_GETPOINT: {
        auto point = require<point_info>(lparam);
        point->value = data.get_point(point->handle, point->x);
        return true;
    }
    case CHM_GETPOINTCOUNT:
        result = static_cast<LRESULT>(data.point_count(static_cast<std::uint32_t>(wparam)));
        return true;
    case CHM_SAVEIMAGE:
        on_save_image(wparam, lparam);
        return true;
    default:
        return false;
    }
}

void chart_t::on_create()
{
    // The window starts as a bar chart, the same as CHM_SETSTYLE with the kind CHS_BAR.
    style = CHS_BAR;
    graph = make_graph(CHS_BAR, &data);
    data.alpha_mask = 0xFF000000;
}

void chart_t::on_set_text(LPARAM text)
{
    // The whole window is invalidated so the next paint shows the new title.
    data.title = to_utf16(require_text(reinterpret_cast<const char*>(text)));
    InvalidateRect(window, nullptr, TRUE);
}

LRESULT chart_t::on_get_text(WPARAM size, LPARAM buffer) const
{
    // A null buffer or a size below the UTF-16 length plus one returns 0 with nothing written;
    // copy_out then checks the UTF-8 length, which can be longer, and throws if it does not fit.
    if (size < data.title.size() + 1 || !buffer)
        return 0;
    return copy_out(data.title, reinterpret_cast<char*>(buffer), static_cast<std::int64_t>(size));
}

void chart_t::on_paint()
{
    paint_scope scope { window };
    HDC dc = BeginPaint(window, &scope.paint);
    // Drawn off-screen into a bitmap the size of the clip box, then copied in one block, so the
    // window never shows a half-drawn chart. Declared in this order, the bitmap leaves the
    // memory context before either is deleted, and both go before the paint ends.
    memory_dc_ptr memory(CreateCompatibleDC(dc));
    if (!memory)
        throw win32_error(static_cast<LONG>(GetLastError()));
    RECT box {};
    // The clip box is in logical units; converting its corners to device units gives the pixel
    // size of the bitmap.
    GetClipBox(dc, &box);
    POINT corners[2] = { { box.left, box.top }, { box.right, box.bottom } };
    LPtoDP(dc, corners, 2);
    gdi_object_ptr bitmap(CreateCompatibleBitmap(dc, corners[1].x - corners[0].x, corners[1].y - corners[0].y));
    if (!bitmap)
        throw win32_error(static_cast<LONG>(GetLastError()));
    selection_t selected(memory.get(), bitmap.get());
    // Back in logical units, the memory context's origin is moved to the clip box's corner, so
    // drawing at window coordinates lands inside the smaller bitmap.
    DPtoLP(dc, corners, 2);
    if (!SetWindowOrgEx(memory.get(), corners[0].x, corners[0].y, nullptr))
        throw win32_error(static_cast<LONG>(GetLastError()));
    RECT client {};
    if (!GetClientRect(window, &client))
        throw win32_error(static_cast<LONG>(GetLastError()));
    // The graph is laid out for the whole client area even when only part of it is repainted; only
    // the clip box is copied out.
    graph->draw_to_dc(memory.get(), client.right - client.left, client.bottom - client.top);
    if (!BitBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, memory.get(), box.left, box.top,
            SRCCOPY))
        throw win32_error(static_cast<LONG>(GetLastError()));
}

void chart_t::on_set_style(std::uint32_t mask, std::uint32_t bits)
{
    // The graph is replaced only when the mask covers every kind bit; a partial kind mask merges
    // those bits into style without changing the graph.
    if ((mask & CHS_KIND_MASK) == CHS_KIND_MASK)
        graph = make_graph(bits & CHS_KIND_MASK, &data); // the old graph goes with its last holder
    // Masked bits are cleared and then bits are set, and bits is not limited by the mask: mask
    // CHS_GRID with bits 0 clears the grid, while mask 0 with bits CHS_GRID still sets it.
    std::uint32_t merged = (((graph->flags & ~CHS_KIND_MASK) | style) & ~mask) | bits;
    style = merged;
    graph->flags = merged & ~CHS_KIND_MASK;
    data.show_grid = (merged & CHS_GRID) != 0;
    data.show_legend = (merged & CHS_LEGEND_MASK) != 0;
    InvalidateRect(window, nullptr, TRUE);
}

void chart_t::on_set_caption(WPARAM which, LPARAM text)
{
    auto caption = to_utf16(require_text(reinterpret_cast<const char*>(text)));
    // A nonzero wparam names the value axis caption, zero the category axis caption.
    if (which)
        data.value_caption = std::move(caption);
    else
        data.category_caption = std::move(caption);
}

void chart_t::on_add_series(LPARAM info)
{
    auto add = require<series_add>(info);
    auto name = to_utf16(require_text(add->name));
    // The new series' handle is written back into the caller's structure.
    add->handle = data.add_series(name);
}

void chart_t::on_set_series(LPARAM info)
{
    auto set = require<const series_info>(info);
    // The series is looked up before the name is converted or set.
    data.find_series(set->handle);
    if (set->mask & SIF_TEXT)
        data.set_series_name(set->handle, to_utf16(require_text(set->text)));
}

LRESULT chart_t::on_get_series(LPARAM info) const
{
    auto get = require<series_info>(info);
    auto const& series = data.find_series(get->handle);
    if (!(get->mask & SIF_TEXT))
        return 0;
    auto needed = static_cast<std::int64_t>(series.name.size()) + 1;
    // -2 asks the caller to retry: size is set to the name's UTF-16 length plus one and nothing is
    // copied.
    if (!get->text || get->size < needed) {
        get->size = static_cast<std::int32_t>(needed);
        return -2;
    }
    // On success size becomes the number of bytes copied, without the zero.
    get->size = copy_out(series.name, get->text, get->size);
    return 0;
}

void chart_t::on_set_x_label(LPARAM info)
{
    auto set = require<const x_label_info>(info);
    bool set_text = (set->mask & XLF_TEXT) != 0;
    // The text pointer is checked and converted only when XLF_TEXT is set; otherwise an empty text
    // is passed.
    auto text = set_text ? to_utf16(require_text(set->text)) : std::u16string();
    data.set_x_label(set->x, (set->mask & XLF_COLOR) != 0, set->color, set_text, text);
}

void chart_t::on_get_x_label(LPARAM info) const
{
    auto get = require<x_label_info>(info);
    auto const& label = data.get_x_label(get->x);
    if (get->mask & XLF_TEXT) {
        auto needed = static_cast<std::int64_t>(label.text.size()) + 1;
        if (!get->text || get->size < needed) {
            get->size = static_cast<std::int32_t>(needed);
            // Returning here leaves color unfilled even when XLF_COLOR was also asked for.
            return;
        }
        get->size = copy_out(label.text, get->text, get->size);
    }
    if (get->mask & XLF_COLOR) {
        auto c = label.color;
        // The lowest and third bytes change places and the top byte is dropped, e.g. 0xFF112233
        // becomes 0x00332211.
        get->color = ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16);
    }
}

void chart_t::on_save_image(WPARAM size, LPARAM file_name)
{
    // wparam carries the size structure and lparam the file name; both must be non-null, and the
    // size goes to save_image as given, not the window's client size.
    auto image_size = require<const chart_image_size>(static_cast<LPARAM>(size));
    auto name = to_utf16(require_text(reinterpret_cast<const char*>(file_name)));
    save_image(*graph, name, image_size->width, image_size->height);
}

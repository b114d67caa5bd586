/*
 * Hosts a chart window inside a Qt widget. The constructor registers the class, creates the window
 * at the given size and hooks the window's invalidations to the widget's update(). Each paint
 * first lets the chart draw into its own surface, then draws that surface onto the widget. Resizes
 * reach the window through MoveWindow.
 */
#include "chart_widget.h"

#include <QImage>
#include <QPainter>
#include <QResizeEvent>
#include <stdexcept>

#include "kvchart/kvchart.h"

chart_widget_t::chart_widget_t(int width, int height, QWidget* parent)
    : QWidget(parent)
    , initial_size(width, height)
{
    if (!InitKvChartControls())
        throw std::runtime_error("the chart window class could not be registered");
    window = CreateWindowExA(
        0, KVCHART_CLASS_NAME, "", WS_CHILD | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
    if (!window)
        throw std::runtime_error("the chart window could not be created");
    SetWindowInvalidateHook(window, &chart_widget_t::invalidated, this);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(width, height);
}

chart_widget_t::~chart_widget_t()
{
    if (window)
        DestroyWindow(window);
}

void chart_widget_t::invalidated(HWND, void* context)
{
    static_cast<chart_widget_t*>(context)->update();
}

void chart_widget_t::paintEvent(QPaintEvent*)
{
    // The chart paints into its own surface; the widget shows that surface as it is.
    UpdateWindow(window);
    window_surface_view view {};
    if (!GetWindowSurface(window, &view))
        return;
    // The QImage wraps the surface's pixels without copying them and is used only within this
    // paint.
    QImage image(view.pixels, view.width, view.height, view.stride, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(this);
    // White goes down first, since the widget is marked opaque and the surface may be smaller than
    // the widget.
    painter.fillRect(rect(), Qt::white);
    painter.drawImage(0, 0, image);
}

void chart_widget_t::resizeEvent(QResizeEvent* event)
{
    MoveWindow(window, 0, 0, event->size().width(), event->size().height(), TRUE);
}

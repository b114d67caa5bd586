// A Qt widget that hosts a chart window: it shows the window's surface on paint events,
// forwards its size to the window, and repaints when the window is invalidated.
#pragma once

#include <QWidget>

#include "platform/window.h"

class chart_widget_t : public QWidget {
    Q_OBJECT
public:
    chart_widget_t(int width, int height, QWidget* parent = nullptr);
    ~chart_widget_t() override;
    HWND chart() const { return window; }
    QSize sizeHint() const override { return initial_size; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static void invalidated(HWND window, void* context);
    HWND window { nullptr };
    QSize initial_size;
};

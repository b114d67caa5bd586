// Template icons and the program icon, drawn with QPainter so that they scale cleanly to each
// size the image lists and the window manager ask for.
#include "resources/images.h"

#include <QPainter>
#include <QPainterPath>

#include "resources/resource_ids.h"

namespace {

// A sheet of paper with a folded top-right corner, in a square of `size` pixels.
QPainterPath page_outline(qreal size)
{
    const qreal left = size * 0.16, right = size * 0.84, top = size * 0.06, bottom = size * 0.94;
    const qreal fold = size * 0.22;
    QPainterPath path;
    path.moveTo(left, top);
    path.lineTo(right - fold, top);
    path.lineTo(right, top + fold);
    path.lineTo(right, bottom);
    path.lineTo(left, bottom);
    path.closeSubpath();
    return path;
}

void draw_page(QPainter& painter, qreal size)
{
    painter.setPen(QPen(QColor(90, 90, 90), size / 32.0 + 0.5));
    painter.setBrush(Qt::white);
    painter.drawPath(page_outline(size));
    const qreal right = size * 0.84, top = size * 0.06, fold = size * 0.22;
    QPainterPath corner;
    corner.moveTo(right - fold, top);
    corner.lineTo(right - fold, top + fold);
    corner.lineTo(right, top + fold);
    painter.setBrush(QColor(220, 220, 220));
    painter.drawPath(corner);
}

// Lines of text on a page: the plain text report.
void draw_text_template(QPainter& painter, qreal size)
{
    draw_page(painter, size);
    painter.setPen(QPen(QColor(60, 60, 60), size / 16.0));
    const qreal left = size * 0.26;
    const qreal widths[] = { 0.38, 0.48, 0.40, 0.48, 0.30 };
    qreal y = size * 0.36;
    for (qreal width : widths) {
        painter.drawLine(QPointF(left, y), QPointF(left + width * size, y));
        y += size * 0.12;
        if (y > size * 0.86)
            break;
    }
}

// A page with a coloured title band and a small bar chart: the HTML report.
void draw_html_template(QPainter& painter, qreal size)
{
    draw_page(painter, size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(38, 98, 178));
    painter.drawRect(QRectF(size * 0.22, size * 0.30, size * 0.56, size * 0.12));
    const QColor bars[] = { QColor(230, 126, 34), QColor(46, 160, 67), QColor(38, 98, 178) };
    const qreal heights[] = { 0.20, 0.34, 0.26 };
    const qreal base = size * 0.86, bar_width = size * 0.14;
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(bars[i]);
        const qreal x = size * 0.24 + i * size * 0.18;
        painter.drawRect(QRectF(x, base - heights[i] * size, bar_width, heights[i] * size));
    }
}

QPixmap blank(int size_px)
{
    QPixmap pixmap(size_px, size_px);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

QPixmap template_image(int image, int size_px)
{
    QPixmap pixmap = blank(size_px);
    if (image != IMAGE_TEXT_TEMPLATE && image != IMAGE_HTML_TEMPLATE)
        return pixmap;
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (image == IMAGE_TEXT_TEMPLATE)
        draw_text_template(painter, size_px);
    else
        draw_html_template(painter, size_px);
    return pixmap;
}

QList<QPixmap> load_image_list(int bitmap_id)
{
    int size_px = 0;
    if (bitmap_id == IDB_TEMPLATES_SMALL)
        size_px = 16;
    else if (bitmap_id == IDB_TEMPLATES_LARGE)
        size_px = 32;
    else
        return {};
    QList<QPixmap> images;
    for (int image = 0; image <= IMAGE_HTML_TEMPLATE; ++image)
        images.push_back(template_image(image, size_px));
    return images;
}

QIcon program_icon()
{
    QIcon icon;
    for (int size_px : { 16, 32, 48, 64 }) {
        QPixmap pixmap = blank(size_px);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal s = size_px;
        // A rounded blue tile with three rising bars and a trend line: logs turned into a report.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(28, 78, 150));
        painter.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.18, s * 0.18);
        painter.setBrush(QColor(255, 255, 255));
        const qreal heights[] = { 0.28, 0.46, 0.64 };
        for (int i = 0; i < 3; ++i) {
            const qreal x = s * 0.20 + i * s * 0.22;
            painter.drawRect(QRectF(x, s * 0.82 - heights[i] * s, s * 0.16, heights[i] * s));
        }
        painter.setPen(QPen(QColor(255, 190, 60), s / 14.0 + 0.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(s * 0.18, s * 0.44), QPointF(s * 0.82, s * 0.14));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon view_icon(int command)
{
    // Large icons: one big tile; small icons: four small ones.
    QPixmap pixmap = blank(16);
    QPainter painter(&pixmap);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(38, 98, 178));
    if (command == ID_VIEW_LARGE_ICONS) {
        painter.drawRect(QRect(3, 3, 10, 10));
    } else {
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column)
                painter.drawRect(QRect(2 + column * 7, 2 + row * 7, 5, 5));
    }
    return QIcon(pixmap);
}

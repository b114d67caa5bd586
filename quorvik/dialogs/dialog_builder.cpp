/*
 * Turns a dialog resource table into Qt widgets. build_dialog sets the dialog font on the parent
 * and derives dialog_units from it. It then calls create_control for each control_template in
 * table order; create_control picks a widget through make_widget, places it in pixels and applies
 * the WS_VISIBLE and WS_DISABLED styles. Button, edit, combo and list signals go to lambdas that
 * call the owner's send_command or send_notify with the control id, so the owner must outlive the
 * widgets.
 */
#include "dialogs/dialog_builder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>

#include "dialogs/messages.h"
#include "dialogs/window_impl_base.h"

namespace {

// Rounds a * b / c to the nearest integer, as MulDiv does.
int mul_div(int a, int b, int c)
{
    // The product is formed in double, so a large a * b does not overflow int, and lround rounds
    // halves away from zero: mul_div(10, 7, 4) gives 17.5, which becomes 18.
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

QString caption_of(const control_template& control)
{
    return QString::fromUtf8(control.caption.data(), static_cast<qsizetype>(control.caption.size()));
}

// A group box gets a QGroupBox with no signal, both check box types get a QCheckBox, and every
// other button type gets a QPushButton.
QWidget* make_button(const control_template& control, QWidget* parent, window_impl_base* owner)
{
    const int id = control.id;
    switch (control.style & BS_TYPEMASK) {
    case BS_GROUPBOX:
        return new QGroupBox(caption_of(control), parent);
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX: {
        auto* box = new QCheckBox(caption_of(control), parent);
        // clicked is emitted for a user's click, not for setChecked, so checking the box from code
        // sends no BN_CLICKED.
        QObject::connect(box, &QCheckBox::clicked, [owner, id] { owner->send_command(id, BN_CLICKED); });
        return box;
    }
    default: {
        auto* button = new QPushButton(caption_of(control), parent);
        button->setDefault((control.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        QObject::connect(button, &QPushButton::clicked, [owner, id] { owner->send_command(id, BN_CLICKED); });
        return button;
    }
    }
}

// An etched horizontal line becomes a sunken QFrame, and every other static type becomes a QLabel.
// Only SS_LEFT text wraps; other text stays on one line, which fit_caption may later widen.
QWidget* make_static(const control_template& control, QWidget* parent)
{
    const DWORD type = control.style & SS_TYPEMASK;
    if (type == SS_ETCHEDHORZ) {
        auto* line = new QFrame(parent);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        return line;
    }
    auto* label = new QLabel(parent);
    if (type == SS_BITMAP) {
        // A picture control takes the size of the picture put into it.
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    } else {
        label->setText(caption_of(control));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(type == SS_LEFT);
    }
    // SS_SUNKEN adds a sunken panel frame to any label type, pictures included.
    if (control.style & SS_SUNKEN)
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return label;
}

// activated is emitted only for a user's choice, so changing the index from code sends no
// CBN_SELCHANGE. NoInsert keeps typed text out of the item list. Only editable boxes report
// CBN_EDITCHANGE.
QWidget* make_combo_box(const control_template& control, QWidget* parent, window_impl_base* owner, bool editable)
{
    const int id = control.id;
    auto* box = new QComboBox(parent);
    box->setEditable(editable);
    box->setInsertPolicy(QComboBox::NoInsert);
    QObject::connect(box, &QComboBox::activated, [owner, id] { owner->send_command(id, CBN_SELCHANGE); });
    if (editable)
        QObject::connect(box, &QComboBox::editTextChanged, [owner, id] { owner->send_command(id, CBN_EDITCHANGE); });
    return box;
}

// LVS_ICON gives a grid of 32-pixel icons; every other view type gives 16-pixel icons that flow
// left to right and wrap. Selection changes, whether made by the user or by code, send
// LVN_ITEMCHANGED.
QWidget* make_list_view(const control_template& control, QWidget* parent, window_impl_base* owner)
{
    const int id = control.id;
    auto* list = new QListWidget(parent);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setResizeMode(QListView::Adjust);
    list->setMovement(QListView::Static);
    if ((control.style & LVS_TYPEMASK) == LVS_ICON) {
        list->setViewMode(QListView::IconMode);
        list->setIconSize(QSize(32, 32));
    } else {
        list->setViewMode(QListView::ListMode);
        list->setFlow(QListView::LeftToRight);
        list->setWrapping(true);
        list->setIconSize(QSize(16, 16));
    }
    QObject::connect(
        list, &QListWidget::itemSelectionChanged, [owner, id] { owner->send_notify(id, LVN_ITEMCHANGED); });
    return list;
}

QWidget* make_widget(const control_template& control, QWidget* parent, window_impl_base* owner)
{
    switch (control.kind) {
    case control_class::button:
        return make_button(control, parent, owner);
    case control_class::static_text:
        return make_static(control, parent);
    case control_class::edit: {
        const int id = control.id;
        auto* edit = new QLineEdit(caption_of(control), parent);
        // textChanged also fires on setText, so set_item_text on an edit sends EN_CHANGE too.
        QObject::connect(edit, &QLineEdit::textChanged, [owner, id] { owner->send_command(id, EN_CHANGE); });
        return edit;
    }
    case control_class::combo_box:
        // Only CBS_DROPDOWN is editable here; a combo_box_ex is always editable.
        return make_combo_box(control, parent, owner, (control.style & CBS_TYPEMASK) == CBS_DROPDOWN);
    case control_class::combo_box_ex:
        return make_combo_box(control, parent, owner, true);
    case control_class::list_view:
        return make_list_view(control, parent, owner);
    case control_class::progress_bar: {
        auto* bar = new QProgressBar(parent);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        return bar;
    }
    }
    return nullptr;
}

// The dialog font here is a little wider than the system's, so a one-line caption that the
// table sized to the system's font may not fit. Such a control grows to the right, as far as
// the dialog allows, rather than clip or wrap its caption.
void fit_caption(QWidget* widget, int dialog_width)
{
    int needed = 0;
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        needed = box->sizeHint().width();
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        // Empty labels, and labels at least two text lines tall, keep their size. With a 15-pixel
        // line height, a label 30 pixels tall counts as multi-line.
        if (label->text().isEmpty() || label->height() >= 2 * label->fontMetrics().height())
            return;
        QString shown = label->text();
        // '&' marks a mnemonic and is not drawn, so it is left out of the measurement.
        shown.remove(u'&');
        needed = label->fontMetrics().horizontalAdvance(shown) + 2 * label->frameWidth() + 1;
    }
    // The control only grows, and its width is capped at the dialog's right edge. For a dialog 300
    // wide, a control at x 250 that needs 80 pixels gets 50.
    if (needed > widget->width())
        widget->resize(std::min(needed, dialog_width - widget->x()), widget->height());
}

} // namespace

QFont dialog_font(const dialog_template& resource)
{
    QFont font(resource.font == "MS Shell Dlg" ? QStringLiteral("Liberation Sans")
                                               : QString::fromUtf8(resource.font.data(), resource.font.size()));
    font.setPointSize(resource.font_size_pt);
    return font;
}

// The average width is the advance of the 52 letters divided by 26, then halved with rounding up.
// An advance of 338 gives 13, and (13 + 1) / 2 gives 7.
dialog_units::dialog_units(const QFont& font)
{
    QFontMetrics metrics(font);
    const int alphabet
        = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    base_width = (alphabet / 26 + 1) / 2;
    base_height = metrics.height();
}

int dialog_units::x(int units) const
{
    // With base_width 7, 100 units give 175 pixels; with base_height 16, y(20) gives 40.
    return mul_div(units, base_width, 4);
}

int dialog_units::y(int units) const
{
    return mul_div(units, base_height, 8);
}

QRect dialog_units::rect(int left, int top, int cx, int cy) const
{
    return QRect(x(left), y(top), x(cx), y(cy));
}

QWidget* create_control(
    const control_template& control, QWidget* parent, const dialog_units& units, window_impl_base* owner)
{
    QWidget* widget = make_widget(control, parent, owner);
    // IDC_STATIC controls get no object name, so item() cannot find them, and any number of them
    // may share that id.
    if (control.id != IDC_STATIC)
        widget->setObjectName(QString::number(control.id));
    QRect area = units.rect(control.x, control.y, control.cx, control.cy);
    // A combo box's height in the table includes its drop-down list; the closed box keeps its
    // natural height.
    if (control.kind == control_class::combo_box || control.kind == control_class::combo_box_ex)
        area.setHeight(widget->sizeHint().height());
    widget->setGeometry(area);
    widget->setVisible((control.style & WS_VISIBLE) != 0);
    widget->setEnabled((control.style & WS_DISABLED) == 0);
    return widget;
}

void build_dialog(const dialog_template& resource, QWidget* parent, window_impl_base* owner)
{
    // The font is set before measuring, so the children inherit it and the units match the text
    // they draw.
    parent->setFont(dialog_font(resource));
    dialog_units units(parent->font());
    const int dialog_width = units.x(resource.cx);
    QLabel* pending_label = nullptr;
    for (const auto& control : resource.controls) {
        QWidget* widget = create_control(control, parent, units, owner);
        fit_caption(widget, dialog_width);
        // A label's mnemonic moves the focus to the control that follows it, as in the system's
        // dialogs.
        if (pending_label && widget->focusPolicy() != Qt::NoFocus)
            pending_label->setBuddy(widget);
        // Only the control that comes right after a label can become its buddy. If a separator
        // frame follows the label, it clears pending_label, and the label gets no buddy.
        pending_label = qobject_cast<QLabel*>(widget);
        if (pending_label && !pending_label->text().contains(u'&'))
            pending_label = nullptr;
    }
    parent->setFixedSize(dialog_width, units.y(resource.cy));
}

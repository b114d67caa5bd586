/*
 * Runs dialogs built from resource tables. make_window looks up the template by id and creates a
 * routed_dialog with the title and close-box flags. It then builds the controls, binds the window
 * to this object and routes WM_INITDIALOG, all before the window shows. do_modal runs the window
 * with exec and deletes it, while create keeps it modeless and hidden until show. Controls are
 * found by object names that hold their decimal ids.
 */
#include "dialogs/dialog_impl.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "common/win32_error.h"
#include "dialogs/dialog_builder.h"
#include "resources/dialog_template.h"
#include "support/unattended.h"

namespace {

// The dialog window: hands Escape and the close box to the handler chain as IDCANCEL and
// closes only through end_dialog.
class routed_dialog final : public QDialog {
public:
    routed_dialog(window_impl_base* owner, QWidget* parent)
        : QDialog(parent)
        , owner(owner)
    {
    }

    // QDialog calls reject for Escape and for the close box. Instead of closing, it sends IDCANCEL
    // so that the handler chain decides what happens.
    void reject() override
    {
        // A disabled Cancel button keeps Escape from cancelling, as in the system's dialogs.
        auto* cancel = findChild<QWidget*>(QString::number(IDCANCEL));
        if (cancel && !cancel->isEnabled())
            return;
        owner->send_command(IDCANCEL, BN_CLICKED);
    }
    // Does nothing, so no accept path closes the window; only done(), called from end_dialog, ends
    // it.
    void accept() override { }

private:
    window_impl_base* owner;
};

} // namespace

dialog_impl::~dialog_impl()
{
    destroy();
}

QDialog* dialog_impl::make_window(QWidget* owner)
{
    const dialog_template& resource = find_dialog_template(id);
    auto* dialog = new routed_dialog(this, owner);
    // CustomizeWindowHint with only the title hint leaves out the minimize and maximize buttons;
    // the close box appears only with WS_SYSMENU.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (resource.style & WS_SYSMENU)
        flags |= Qt::WindowCloseButtonHint;
    dialog->setWindowFlags(flags);
    dialog->setWindowTitle(QString::fromUtf8(resource.caption.data(), resource.caption.size()));
    build_dialog(resource, dialog, this);
    bind(dialog);
    // The program ships no dialog initialisation data, so the controls keep their table state.
    route(WM_INITDIALOG, 0, 0);
    return dialog;
}

INT_PTR dialog_impl::do_modal(QWidget* owner)
{
    // Nobody could answer a modal dialog: it ends as cancelled without showing.
    if (is_unattended())
        return IDCANCEL;
    QDialog* dialog = make_window(owner);
    dialog->setModal(true);
    // exec returns the value that end_dialog passed to done().
    const int result = dialog->exec();
    delete dialog;
    return result;
}

void dialog_impl::create(QWidget* owner)
{
    // An earlier window is destroyed first, so one object holds at most one window.
    destroy();
    make_window(owner)->setModal(false);
}

void dialog_impl::show()
{
    if (QWidget* dialog = window())
        dialog->show();
}

void dialog_impl::destroy()
{
    // Deleting null does nothing, so destroy also works with no window, as in the destructor.
    delete window();
}

void dialog_impl::end_dialog(INT_PTR result)
{
    if (auto* dialog = qobject_cast<QDialog*>(window()))
        dialog->done(static_cast<int>(result));
}

void dialog_impl::throw_missing_control()
{
    throw win32_error(ERROR_CONTROL_ID_NOT_FOUND);
}

QWidget* dialog_impl::item(int control_id) const
{
    QWidget* dialog = window();
    QWidget* control = dialog ? dialog->findChild<QWidget*>(QString::number(control_id)) : nullptr;
    if (!control)
        throw_missing_control();
    return control;
}

void dialog_impl::set_item_text(int control_id, std::string_view text)
{
    const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QWidget* control = item(control_id);
    // The text goes to the property the widget shows. Any other widget, including a combo box that
    // cannot be edited, only stores it as its window title.
    if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(value);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(value);
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(value);
    else if (auto* box = qobject_cast<QComboBox*>(control); box && box->isEditable())
        box->setEditText(value);
    else
        control->setWindowTitle(value);
}

std::string dialog_impl::item_text(int control_id) const
{
    QWidget* control = item(control_id);
    QString value;
    if (auto* label = qobject_cast<QLabel*>(control))
        value = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        value = button->text();
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        value = edit->text();
    else if (auto* box = qobject_cast<QComboBox*>(control))
        value = box->currentText();
    else
        value = control->windowTitle();
    // Converted back to UTF-8, matching the decoding in set_item_text.
    return value.toStdString();
}

#include "dialogs/file_dialog_impl.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>

#include "common/win32_error.h"
#include "dialogs/dialog_builder.h"
#include "resources/dialog_template.h"
#include "support/unattended.h"

namespace {

QString from_utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The leading bytes of `text` that fit the buffer with its NUL, never splitting a character.
std::string fit_buffer(std::string_view text)
{
    std::size_t length = std::min(text.size(), file_name_buffer_size - 1);
    while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return std::string(text.substr(0, length));
}

// "desc\0pattern\0desc\0pattern\0" as Qt name filters "desc (pattern)"; a description without
// its pattern is dropped.
QStringList name_filters(std::string_view filter)
{
    QStringList parts;
    std::size_t start = 0;
    while (start < filter.size()) {
        std::size_t end = filter.find('\0', start);
        if (end == std::string_view::npos)
            end = filter.size();
        parts.push_back(from_utf8(filter.substr(start, end - start)));
        start = end + 1;
    }
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        filters.push_back(QStringLiteral("%1 (%2)").arg(parts[i], patterns));
    }
    return filters;
}

// The standard dialog's widget behind a system control id.
QWidget* standard_control(QFileDialog* dialog, int id)
{
    const char* name = nullptr;
    switch (id) {
    case stc2:
        name = "fileTypeLabel";
        break;
    case stc3:
        name = "fileNameLabel";
        break;
    case cmb1:
        name = "fileTypeCombo";
        break;
    case edt1:
        name = "fileNameEdit";
        break;
    default:
        return nullptr;
    }
    return dialog->findChild<QWidget*>(QLatin1String(name));
}

} // namespace

// The standard dialog: its confirmation goes through the owner first.
class file_dialog_impl::routed_file_dialog final : public QFileDialog {
public:
    routed_file_dialog(file_dialog_impl* owner, QWidget* parent)
        : QFileDialog(parent)
        , owner(owner)
    {
    }

    void accept() override
    {
        const QString path = selectedFiles().value(0);
        // A folder typed or chosen is opened by the dialog itself.
        if (path.isEmpty() || QFileInfo(path).isDir() || owner->confirm(path))
            QFileDialog::accept();
    }

private:
    file_dialog_impl* owner;
};

file_dialog_impl::file_dialog_impl(file_dialog_mode mode, std::string_view title, std::string_view default_extension,
    std::string_view initial_file, std::string_view filter, DWORD options, int template_id)
    : mode(mode)
    , title(title)
    , default_extension(default_extension)
    , filter(filter)
    , flags(options | OFN_EXPLORER | OFN_ENABLESIZING | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE)
    , template_id(template_id)
    , buffer(fit_buffer(initial_file))
{
}

file_dialog_impl::~file_dialog_impl()
{
    delete dialog.data();
}

bool file_dialog_impl::confirm(const QString& path)
{
    QFileInfo info(path);
    if (mode == file_dialog_mode::save && (flags & OFN_OVERWRITEPROMPT) && info.exists()) {
        const std::string question = info.fileName().toStdString() + " already exists.\nDo you want to replace it?";
        const char* caption = title.empty() ? "Save As" : title.c_str();
        if (MessageBoxA(to_hwnd(dialog), question.c_str(), caption, MB_YESNO | MB_ICONWARNING) != IDYES)
            return false;
    }
    pending = path;
    auto result = send_notify(0, CDN_FILEOK);
    pending.clear();
    // A hook that answers non-zero refuses the file; the dialog stays open.
    return !result || *result == 0;
}

INT_PTR file_dialog_impl::do_modal(QWidget* owner_window)
{
    // Nobody could confirm a file: the dialog ends as cancelled without showing.
    if (is_unattended())
        return IDCANCEL;
    if (!owner_set) {
        owner = owner_window;
        owner_set = true;
    }
    auto* standard = new routed_file_dialog(this, owner.data());
    dialog = standard;
    standard->setOption(QFileDialog::DontUseNativeDialog);
    // The overwrite question is asked by confirm(), through the program's message boxes.
    standard->setOption(QFileDialog::DontConfirmOverwrite);
    standard->setAcceptMode(mode == file_dialog_mode::save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    standard->setFileMode(mode == file_dialog_mode::open && (flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                                                        : QFileDialog::AnyFile);
    if (!title.empty())
        standard->setWindowTitle(from_utf8(title));
    if (!default_extension.empty())
        standard->setDefaultSuffix(from_utf8(default_extension));
    if (auto filters = name_filters(filter); !filters.isEmpty())
        standard->setNameFilters(filters);
    if (!buffer.empty())
        standard->selectFile(from_utf8(buffer));

    if (template_id != 0) {
        const dialog_template& resource = find_dialog_template(template_id);
        auto* child = new QWidget(standard);
        build_dialog(resource, child, this);
        if (auto* grid = qobject_cast<QGridLayout*>(standard->layout()))
            grid->addWidget(child, grid->rowCount(), 0, 1, grid->columnCount());
        else
            standard->layout()->addWidget(child);
        bind(child);
        route(WM_INITDIALOG, 0, 0);
    }
    send_notify(0, CDN_INITDONE);

    const bool confirmed = standard->exec() == QDialog::Accepted;
    // The confirmed path is kept whole: paths here may be longer than the buffer, and a cut
    // one would name another file.
    if (confirmed)
        buffer = standard->selectedFiles().value(0).toStdString();
    delete standard;
    return confirmed ? IDOK : IDCANCEL;
}

std::string file_dialog_impl::chosen_path() const
{
    if (QFileDialog* open_dialog = dialog.data()) {
        if (!pending.isEmpty())
            return pending.toStdString();
        return open_dialog->selectedFiles().value(0).toStdString();
    }
    return buffer;
}

LRESULT file_dialog_impl::send_message_to_parent(UINT message, WPARAM wparam, LPARAM lparam)
{
    QFileDialog* standard = dialog.data();
    if (!standard)
        throw win32_error(ERROR_INVALID_WINDOW_HANDLE);
    switch (message) {
    case CDM_HIDECONTROL:
        if (QWidget* control = standard_control(standard, static_cast<int>(wparam))) {
            control->hide();
            return TRUE;
        }
        return FALSE;
    case CDM_GETFILEPATH: {
        // wparam is the buffer size, lparam the buffer; the result is the size needed.
        const std::string path = chosen_path();
        auto* out = reinterpret_cast<char*>(lparam);
        if (out && wparam > 0) {
            const std::size_t copied = std::min<std::size_t>(path.size(), wparam - 1);
            std::copy_n(path.data(), copied, out);
            out[copied] = '\0';
        }
        return static_cast<LRESULT>(path.size() + 1);
    }
    default:
        return 0;
    }
}

QWidget* file_dialog_impl::item(int control_id) const
{
    QWidget* child = window();
    QWidget* control = child ? child->findChild<QWidget*>(QString::number(control_id)) : nullptr;
    if (!control)
        throw win32_error(1421);
    return control;
}

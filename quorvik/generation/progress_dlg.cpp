#include "generation/progress_dlg.h"

#include <QCoreApplication>

#include <algorithm>
#include <string>

#include "common/win32_error.h"
#include "platform/com_error.h"
#include "platform/window.h"
#include "resources/resource_ids.h"

namespace {

// The system's progress bar clamps a position to its range; Qt's ignores one outside it.
void set_position(QProgressBar* bar, long long position)
{
    bar->setValue(static_cast<int>(std::clamp<long long>(position, bar->minimum(), bar->maximum())));
}

} // namespace

progress_dlg_t::progress_dlg_t()
    : dialog_impl(IDD_PROGRESS)
{
    on_init_dialog([this](UINT, WPARAM, LPARAM) -> LRESULT {
        cancelled = false;
        overall = item_as<QProgressBar>(IDC_PROGRESS_OVERALL);
        task = item_as<QProgressBar>(IDC_PROGRESS_TASK);
        return TRUE;
    });
    // Escape and the close box arrive here as the same command; the dialog stays open until the
    // run ends.
    on_command(IDC_CANCEL, BN_CLICKED, [this](UINT, WPARAM, LPARAM) -> LRESULT {
        cancelled = true;
        return 0;
    });
}

void progress_dlg_t::begin(QWidget* run_owner)
{
    owner = run_owner;
    create(run_owner);
    show();
    if (owner)
        owner->setEnabled(false);
}

void progress_dlg_t::end()
{
    if (owner)
        owner->setEnabled(true);
    destroy();
}

bool progress_dlg_t::show_error(std::string_view text)
{
    if (!owner)
        return false;
    MessageBoxA(to_hwnd(owner), std::string(text).c_str(), "Brimvale Analyzer", MB_OK | MB_ICONERROR);
    return true;
}

void progress_dlg_t::update_window()
{
    if (QWidget* dialog = window(); dialog && dialog->isVisible())
        dialog->repaint();
}

void progress_dlg_t::set_task(std::string_view name, int weight)
{
    set_item_text(IDC_PROGRESS_TASK_NAME, name);
    task_start = task_end;
    task_end = task_end + weight;
    update_window();
}

void progress_dlg_t::set_sub_task(std::string_view text)
{
    set_item_text(IDC_PROGRESS_SUB_TEXT, text);
    update_window();
}

void progress_dlg_t::set_sub_percent(int percent)
{
    if (cancelled)
        throw com_error(E_FAIL, "cancelled by user");
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // A click on Cancel among those events counts from the next percent on.
    if (!task || !overall)
        throw win32_error(ERROR_INVALID_WINDOW_HANDLE);
    set_position(task, percent);
    // Wide arithmetic: weights far beyond 100 must not overflow before the bar clamps them.
    set_position(overall, task_start + static_cast<long long>(task_end - task_start) * percent / 100);
    update_window();
}

void progress_dlg_t::add_warning(std::string_view text)
{
    ++warning_count;
    const std::string shown = warning_count == 1
        ? "Warning: " + std::string(text)
        : std::to_string(warning_count) + " warnings, the latest: " + std::string(text);
    set_item_text(IDC_PROGRESS_WARNINGS, shown);
    update_window();
}

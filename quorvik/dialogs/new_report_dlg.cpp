/*
 * Runs the New Report dialog. The constructor registers handlers on the message chain, and
 * WM_INITDIALOG fills the location box, the time ranges, the view tool bar and the template list.
 * Picking a template refreshes the description, the tabbed-pages box, the preview and which
 * controls are enabled. OK runs create_report, which assembles a new profile from COM objects,
 * copying the template's type and folder. It saves the profile, writes a desktop entry into the
 * group folder and records the location. A list row's index is used as the catalogue index, so
 * rows must stay in catalogue order.
 */
#include "dialogs/new_report_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStandardPaths>
#include <QToolBar>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "common/utf.h"
#include "dialogs/controls.h"
#include "dialogs/desktop_entry.h"
#include "dialogs/dialog_builder.h"
#include "dialogs/folder_dialog.h"
#include "platform/bstr.h"
#include "platform/com_error.h"
#include "platform/variant.h"
#include "reportcfg/classes.h"
#include "resources/images.h"
#include "resources/resource_ids.h"
#include "resources/string_table.h"
#include "support/debug_log.h"
#include "support/product_settings.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* history_key_path = "Software\\Brimvale Analyzer\\NewReportDialog";
// At most this many locations are kept; update_location_history cuts the list back to it.
constexpr DWORD history_size = 5;

// The time range items in the order the box shows them, each with its kind.
constexpr std::pair<int, time_range_kind> time_ranges[] = {
    { IDS_LAST_WEEK, trLastWeek },
    { IDS_LAST_DAY, trLastDay },
    { IDS_LAST_MONTH, trLastMonth },
    { IDS_LAST_HOUR, trLastHour },
    { IDS_WEEK_BEFORE, trWeekBefore },
    { IDS_DAY_BEFORE, trDayBefore },
    { IDS_MONTH_BEFORE, trMonthBefore },
    { IDS_HOUR_BEFORE, trHourBefore },
    { IDS_ALL, trAll },
};

template <class I> com_ptr<I> create_object(const CLSID& clsid)
{
    com_ptr<I> object;
    check(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, I::iid, object.put_void()));
    return object;
}

// The member-pointer parameter lets one helper read the name, the description or the template
// folder; the BSTR comes back as UTF-8.
std::string read_string(IProfile* profile, HRESULT (IProfile::*getter)(BSTR*))
{
    bstr_t text;
    check((profile->*getter)(text.put()));
    return text.utf8();
}

// A file name made from what the user typed: this platform's rule, a name with no "/" and no
// NUL, so the name can never reach into another folder.
fs::path file_name(const std::string& name, std::string_view extension)
{
    // The two-character view is needed so the NUL counts; a plain "/\0" literal would end at the
    // NUL. For example, "a/b" throws, and ".." passes as the plain file name "...quorvik".
    if (name.empty() || name.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
        throw fs::filesystem_error("invalid name", fs::path(name), std::make_error_code(std::errc::invalid_argument));
    return fs::path(name + std::string(extension));
}

} // namespace

bool is_html_template(IProfile* template_profile)
{
    com_ptr<IExportOptions> export_options;
    check(template_profile->get_export_options(export_options.put()));
    // A template with no export options counts as HTML.
    if (!export_options)
        return true;
    com_ptr<IFormatOptions> format_options;
    check(export_options->get_format_options(format_options.put()));
    if (!format_options)
        throw com_error(E_POINTER);
    LONG format = 0;
    check(format_options->get_format(&format));
    return format == ffHtml;
}

fs::path template_folder(const fs::path& root, IProfile* template_profile)
{
    const std::string folder = read_string(template_profile, &IProfile::get_template_);
    // The default template the catalogue makes names no folder; its files are the product's
    // own templates.
    return root / (folder.empty() ? fs::path("templates") : fs::path(folder));
}

fs::path absolute_location(const std::string& text)
{
    fs::path location(text);
    // Only "~" and "~/..." expand; "~user" stays a literal path.
    if (text == "~" || text.starts_with("~/")) {
        const char* home = std::getenv("HOME");
        if (home && *home)
            location = fs::path(home) / text.substr(std::min<std::size_t>(text.size(), 2));
    }
    // lexically_normal folds "." and ".." without touching the disk, for example "/srv/a/../b"
    // becomes "/srv/b"; symbolic links are left as they are.
    location = fs::absolute(location).lexically_normal();
    // "/srv/reports/" names the same folder as "/srv/reports"; the history keeps one form.
    if (!location.has_filename() && location != location.root_path())
        location = location.parent_path();
    return location;
}

void update_location_history(const std::string& location)
{
    registry_key_t history = registry_key_t::create(HKEY_LOCAL_MACHINE, history_key_path);
    std::vector<std::string> entries;
    // The entries are read as values "0" up to one less than the key's value count.
    const std::size_t count = history.values().size();
    for (std::size_t index = 0; index < count; ++index)
        entries.push_back(history.read_string(std::to_string(index)));
    // For example, with history [A, B, C], choosing B gives [B, A, C]; a new location in front of
    // five entries pushes the fifth out.
    std::erase(entries, location);
    entries.insert(entries.begin(), location);
    if (entries.size() > history_size)
        entries.resize(history_size);
    for (std::size_t index = 0; index < entries.size(); ++index)
        history.write_string(std::to_string(index), entries[index]);
}

new_report_dlg_t::new_report_dlg_t(IProfiles* catalogue, fs::path program_file)
    : dialog_impl(IDD_NEW_REPORT)
    , catalogue(catalogue)
    , program_file(std::move(program_file))
{
    on_init_dialog([this](UINT, WPARAM, LPARAM) -> LRESULT {
        init_dialog();
        return TRUE;
    });
    // A change of the list's item state reaches selection_changed.
    on_notify(IDC_TEMPLATE_LIST, LVN_ITEMCHANGED, [this](UINT, WPARAM, LPARAM) -> LRESULT {
        selection_changed();
        return 0;
    });
    // Toggling tabbed pages redraws the preview with the other HTML picture.
    on_command(IDC_TABBED_PAGES, BN_CLICKED, [this](UINT, WPARAM, LPARAM) -> LRESULT {
        if (auto selected = selected_template())
            update_preview(selected.get());
        return 0;
    });
    on_command(ID_VIEW_SMALL_ICONS, BN_CLICKED, [this](UINT, WPARAM, LPARAM) -> LRESULT {
        set_view(ID_VIEW_SMALL_ICONS);
        return 0;
    });
    on_command(ID_VIEW_LARGE_ICONS, BN_CLICKED, [this](UINT, WPARAM, LPARAM) -> LRESULT {
        set_view(ID_VIEW_LARGE_ICONS);
        return 0;
    });
    on_command(IDC_REPORT_NAME, EN_CHANGE, [this](UINT, WPARAM, LPARAM) -> LRESULT {
        update_ok_button();
        return 0;
    });
    on_command(IDC_BROWSE, BN_CLICKED, [this](UINT, WPARAM, LPARAM) -> LRESULT {
        browse();
        return 0;
    });
    on_command(IDC_CANCEL, BN_CLICKED, [this](UINT, WPARAM, LPARAM) -> LRESULT {
        end_dialog(IDCANCEL);
        return 0;
    });
    // The dialog closes only when create_report reaches its end.
    on_command(IDC_OK, BN_CLICKED, [this](UINT, WPARAM, LPARAM) -> LRESULT {
        create_report();
        return 0;
    });
}

void new_report_dlg_t::init_dialog()
{
    // The controls are looked up first because each fill step below uses them.
    list = item_as<QListWidget>(IDC_TEMPLATE_LIST);
    location_box = item_as<QComboBox>(IDC_LOCATION);
    time_range_box = item_as<QComboBox>(IDC_TIME_RANGE);
    fill_location_box();
    fill_time_ranges();
    create_tool_bar();
    fill_template_list();
    debug_log() << "selected template " << list_view_ctrl(list).selected_item() << std::endl;
}

void new_report_dlg_t::fill_location_box()
{
    const fs::path documents
        = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    const fs::path reports = documents / "Brimvale Reports";
    // The documents folder itself may not exist yet on a fresh account.
    fs::create_directories(reports);

    // The completer is parented to the box and the model to the completer, so Qt frees both along
    // with the box.
    auto* completer = new QCompleter(location_box);
    auto* folders = new QFileSystemModel(completer);
    folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    // An empty root path makes completion start at the top of the file system.
    folders->setRootPath(QString());
    completer->setModel(folders);
    location_box->setCompleter(completer);

    // Without the history key, the box gets no items and no key is created here.
    if (auto history = registry_key_t::open_if_exists(HKEY_LOCAL_MACHINE, history_key_path, KEY_ALL_ACCESS)) {
        combo_box_ctrl box(location_box);
        const std::size_t count = history->values().size();
        for (std::size_t index = 0; index < count; ++index)
            box.add_string(history->read_string(std::to_string(index)));
    }
    // Set after the items, which would otherwise take the edit field.
    location_box->setEditText(QString::fromStdString(reports.string()));
}

void new_report_dlg_t::fill_time_ranges()
{
    combo_box_ctrl box(time_range_box);
    for (const auto& [string_id, kind] : time_ranges) {
        // Each row's data holds its time_range_kind, so create_report saves the kind and not the
        // row number; row 0, the first entry of time_ranges, starts selected.
        const int position = box.add_string(load_string(string_id));
        box.set_item_data(position, kind);
    }
    box.set_cur_sel(0);
}

void new_report_dlg_t::create_tool_bar()
{
    // Above the preview's frame, beside the top of the template list.
    dialog_units units(window()->font());
    QRect group = item(IDC_PREVIEW_GROUP)->geometry();
    tool_bar = new QToolBar(window());
    tool_bar->setObjectName("tool_bar");
    tool_bar->setIconSize(QSize(16, 16));
    // The bar starts 7 dialog units down and ends 1 unit above the preview frame. For example, a
    // frame top of 120 px with units of 2 px gives a height of 120 − 14 − 2 = 104 px.
    tool_bar->setGeometry(group.left(), units.y(7), group.width(), group.top() - units.y(7) - units.y(1));
    tool_bar_ctrl bar(tool_bar);
    bar.add_check_group_button(view_icon(ID_VIEW_LARGE_ICONS), "Large Icons", ID_VIEW_LARGE_ICONS, true);
    bar.add_check_group_button(view_icon(ID_VIEW_SMALL_ICONS), "Small Icons", ID_VIEW_SMALL_ICONS, false);
    // Each action's data holds its command id, sent back through the chain as BN_CLICKED so that
    // set_view runs through the handlers registered in the constructor.
    QObject::connect(tool_bar, &QToolBar::actionTriggered,
        [this](QAction* action) { send_command(action->data().toInt(), BN_CLICKED); });
    tool_bar->show();
}

void new_report_dlg_t::fill_template_list()
{
    const QList<QPixmap> small_images = load_image_list(IDB_TEMPLATES_SMALL);
    const QList<QPixmap> large_images = load_image_list(IDB_TEMPLATES_LARGE);
    list_view_ctrl templates(list);
    LONG count = 0;
    check(catalogue->get_count(&count));
    for (LONG index = 0; index < count; ++index) {
        com_ptr<IProfile> profile;
        check(catalogue->item(variant_t(index).get(), profile.put()));
        const bool html = is_html_template(profile.get());
        const int image = html ? IMAGE_HTML_TEMPLATE : IMAGE_TEXT_TEMPLATE;
        QIcon icon;
        // value() gives a null pixmap when an image list is shorter than the index.
        icon.addPixmap(small_images.value(image));
        icon.addPixmap(large_images.value(image));
        templates.insert_item(
            templates.item_count(), read_string(profile.get(), &IProfile::get_name) + (html ? " (HTML)" : " (Text)"), icon);
    }
    if (count > 0)
        templates.select_item(0);
}

com_ptr<IProfile> new_report_dlg_t::selected_template() const
{
    const int selected = list_view_ctrl(list).selected_item();
    if (selected < 0)
        return nullptr;
    com_ptr<IProfile> profile;
    // The list's row number is used directly as the catalogue index.
    check(catalogue->item(variant_t(LONG { selected }).get(), profile.put()));
    return profile;
}

void new_report_dlg_t::selection_changed()
{
    const com_ptr<IProfile> selected = selected_template();
    auto* tabbed = item_as<QCheckBox>(IDC_TABBED_PAGES);
    const bool has_selection = selected != nullptr;
    if (has_selection) {
        set_item_text(IDC_DESCRIPTION, read_string(selected.get(), &IProfile::get_description));
        // Tabbed pages only apply to HTML templates.
        tabbed->setEnabled(is_html_template(selected.get()));
        update_preview(selected.get());
    } else {
        set_item_text(IDC_DESCRIPTION, "");
        tabbed->setEnabled(false);
    }
    // Without a selection, nothing can be chosen for the report.
    for (int control : { IDC_LOCATION, IDC_REPORT_NAME, IDC_BROWSE, IDC_TIME_RANGE })
        item(control)->setEnabled(has_selection);
    update_ok_button();
}

void new_report_dlg_t::update_ok_button()
{
    // Only an empty name is refused here; create_report checks for "/" and NUL.
    item(IDC_OK)->setEnabled(list_view_ctrl(list).selected_item() >= 0 && !item_text(IDC_REPORT_NAME).empty());
}

void new_report_dlg_t::update_preview(IProfile* template_profile)
{
    const char* picture = "report_text.png";
    if (is_html_template(template_profile))
        picture = item_as<QCheckBox>(IDC_TABBED_PAGES)->isChecked() ? "report_html_tabbed.png" : "report_html.png";
    const fs::path file = template_folder(read_root_directory(), template_profile) / picture;

    QImage image(QString::fromStdString(file.string()));
    if (image.isNull())
        throw std::runtime_error(file.string());
    // Transparent parts show on white, as the picture would on a page.
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        // The painter is scoped so that it finishes before opaque is converted.
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    preview_picture = QPixmap::fromImage(opaque);
    // The picture fills the preview's frame, keeping its proportions.
    auto* label = item_as<QLabel>(IDC_PREVIEW);
    const QRect frame = item(IDC_PREVIEW_GROUP)->geometry();
    // The room runs from the label's corner to the frame's inner edge, less 2 px. For example,
    // frame right 300 and label x 20 give a width of 278.
    const QSize room(frame.right() - label->x() - 2, frame.bottom() - label->y() - 2);
    // For example, a 400×300 picture scaled into 278×200 becomes 266×200.
    const QPixmap shown = preview_picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    label->resize(shown.size());
    label->setPixmap(shown);
}

void new_report_dlg_t::set_view(int command)
{
    if (command == ID_VIEW_SMALL_ICONS) {
        // Small icons: rows of 16 px icons wrapping left to right. Large icons: icon mode with 32
        // px icons.
        list->setViewMode(QListView::ListMode);
        list->setFlow(QListView::LeftToRight);
        list->setWrapping(true);
        list->setIconSize(QSize(16, 16));
    } else {
        list->setViewMode(QListView::IconMode);
        list->setIconSize(QSize(32, 32));
    }
}

void new_report_dlg_t::browse()
{
    folder_dialog browser("", BIF_RETURNONLYFSDIRS);
    // Only a result of 1 replaces the location text.
    if (browser.do_modal(window()) == 1)
        location_box->setEditText(QString::fromStdString(browser.chosen_path()));
}

void new_report_dlg_t::create_report()
{
    // The location is normalized once, so the profile, its desktop entry and the history all name
    // the same folder.
    const fs::path location = absolute_location(location_box->currentText().toStdString());
    const std::string location_text = location.string();
    if (!fs::exists(location)) {
        // Declining returns and leaves the dialog open with nothing written.
        if (MessageBoxA(handle(), "Folder does not exits, create?", "Confirm", MB_YESNO | MB_ICONINFORMATION) != IDYES)
            return;
        fs::create_directories(location);
    }

    const com_ptr<IProfile> template_profile = selected_template();
    if (!template_profile)
        throw com_error(E_POINTER);
    const std::string name = item_text(IDC_REPORT_NAME);
    const fs::path new_file = location / file_name(name, ".quorvik");
    // Both names are built before anything is created, so an invalid name fails with nothing
    // written.
    const fs::path entry_file = file_name(name, ".desktop");
    if (fs::exists(new_file)) {
        const std::string question = "A report profile named " + name + " exists. Replace it?";
        if (MessageBoxA(handle(), question.c_str(), "Confirm", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
    }

    // Each OK builds a new collection; the members let the caller read it after the dialog closes.
    new_profiles = create_object<IProfiles>(CLSID_Profiles);
    check(new_profiles->add(make_bstr(name).get(), new_profile.put()));
    const fs::path root = read_root_directory();

    bstr_t type;
    check(template_profile->get_type(type.put()));
    check(new_profile->put_type(type.get()));
    // The new profile stores the template's absolute folder, the root joined with the template's
    // folder.
    check(new_profile->put_template_(make_bstr(template_folder(root, template_profile.get()).string()).get()));

    auto time_range = create_object<ITimeRange>(CLSID_TimeRange);
    // The id is the item data of the current row, the time_range_kind from time_ranges.
    check(time_range->put_id(static_cast<LONG>(combo_box_ctrl(time_range_box).get_item_data(
        combo_box_ctrl(time_range_box).get_cur_sel()))));
    check(new_profile->put_time_range(time_range.get()));

    com_ptr<IFormatOptions> format_options;
    if (is_html_template(template_profile.get())) {
        auto html = create_object<IHtmlFormatOptions>(CLSID_HtmlFormatOptions);
        check(html->put_tabbed(item_as<QCheckBox>(IDC_TABBED_PAGES)->isChecked() ? VARIANT_TRUE : VARIANT_FALSE));
        format_options = html;
    } else {
        format_options = create_object<IFormatOptions>(CLSID_FormatOptions);
        check(format_options->put_format(ffText));
    }
    auto export_options = create_object<IExportOptions>(CLSID_ExportOptions);
    check(export_options->put_format_options(format_options.get()));
    auto url_location = create_object<IProtectedURL>(CLSID_URLLocation);
    // The export's URL location starts as an empty URL.
    check(url_location->put_url(make_bstr(u"").get()));
    check(export_options->put_urllocation(url_location.get()));
    check(new_profile->put_export_options(export_options.get()));

    auto file = new_profiles.query<IPersistFile>();
    if (!file)
        throw com_error(E_NOINTERFACE);
    // A FALSE fRemember keeps the file from becoming the collection's current file.
    check(file->Save(file_name_to_utf16(new_file.native()).c_str(), FALSE));
    // profile_file is set only once the save has succeeded.
    profile_file = new_file;

    desktop_entry_t entry;
    entry.name = name;
    entry.program = program_file.empty() ? fs::path(QApplication::applicationFilePath().toStdString()) : program_file;
    entry.profile_file = new_file;
    entry.working_directory = location;
    entry.icon = "quorvik";
    // Group is the product key's value that register_installation writes when it is missing.
    const fs::path group = registry_key_t::open(HKEY_LOCAL_MACHINE, product_key_path, KEY_ALL_ACCESS).read_string("Group");
    const fs::path shortcut_folder = group / "Report Profiles";
    fs::create_directories(shortcut_folder);
    entry.save(shortcut_folder / entry_file);

    // Only a fully successful OK reaches the history.
    update_location_history(location_text);
    end_dialog(IDOK);
}

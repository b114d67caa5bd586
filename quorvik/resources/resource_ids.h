// Resource identifiers of the report program: dialogs, their controls, strings and images.
#pragma once

// Dialogs.
constexpr int IDD_PROGRESS = 206;
constexpr int IDD_SAVE_LOCATION = 208;
constexpr int IDD_NEW_REPORT = 240;
constexpr int IDD_GENERATION_DONE = 251;

// Controls shared by every dialog.
constexpr int IDC_OK = 1;
constexpr int IDC_CANCEL = 2;
constexpr int IDC_YES = 6;
constexpr int IDC_NO = 7;

// Progress dialog.
constexpr int IDC_PROGRESS_OVERALL = 213;
constexpr int IDC_PROGRESS_SUB_TEXT = 214;
constexpr int IDC_PROGRESS_TASK = 215;
constexpr int IDC_PROGRESS_TASK_NAME = 216;
constexpr int IDC_PROGRESS_WARNINGS = 217;

// Save-location template and view prompt.
constexpr int IDC_DONT_ASK_AGAIN = 212;

// New Report dialog.
constexpr int IDC_TEMPLATE_LIST = 201;
constexpr int IDC_REPORT_NAME = 202;
constexpr int IDC_LOCATION = 203;
constexpr int IDC_BROWSE = 204;
constexpr int IDC_DESCRIPTION = 207;
constexpr int IDC_TIME_RANGE = 209;
constexpr int IDC_PREVIEW_GROUP = 210;
constexpr int IDC_TABBED_PAGES = 211;
constexpr int IDC_PREVIEW = 214;
constexpr int ID_VIEW_SMALL_ICONS = 105;
constexpr int ID_VIEW_LARGE_ICONS = 106;

// Strings: the labels of the time range kinds.
constexpr int IDS_ALL = 106;
constexpr int IDS_HOUR_BEFORE = 107;
constexpr int IDS_DAY_BEFORE = 108;
constexpr int IDS_WEEK_BEFORE = 109;
constexpr int IDS_MONTH_BEFORE = 110;
constexpr int IDS_LAST_HOUR = 111;
constexpr int IDS_LAST_DAY = 112;
constexpr int IDS_LAST_WEEK = 113;
constexpr int IDS_LAST_MONTH = 114;
constexpr int IDS_CUSTOM = 115;

// Template images, in the 16- and 32-pixel image lists.
constexpr int IDB_TEMPLATES_SMALL = 202;
constexpr int IDB_TEMPLATES_LARGE = 203;
constexpr int IMAGE_TEXT_TEMPLATE = 17;
constexpr int IMAGE_HTML_TEMPLATE = 18;

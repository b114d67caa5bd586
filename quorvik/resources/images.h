// The program's pictures, drawn rather than stored: the template icons of the image lists and
// the program icon.
#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>

// The image list of a bitmap resource (IDB_TEMPLATES_SMALL: 16 pixels, IDB_TEMPLATES_LARGE: 32
// pixels), indexed as the list view's image numbers: IMAGE_TEXT_TEMPLATE and IMAGE_HTML_TEMPLATE
// hold pictures, the places before them are transparent. An unknown id gives an empty list.
QList<QPixmap> load_image_list(int bitmap_id);

// One template picture at a size in pixels; transparent for an image number without a picture.
QPixmap template_image(int image, int size_px);

// The program's icon at 16, 32, 48 and 64 pixels.
QIcon program_icon();

// The picture of a view button of the template list (ID_VIEW_LARGE_ICONS, ID_VIEW_SMALL_ICONS).
QIcon view_icon(int command);

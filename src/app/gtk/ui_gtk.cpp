#include "ui_gtk.h"

#include <gio/gio.h>

#include <algorithm>
#include <limits>
#include <string>

#include "gobject_ptr.h"
#include "message_dialog.h"
#include "text/codepage.h"

namespace qn {

namespace {

// The UTF-8 form of a code page 936 text, written into `out`. Code page 936
// keeps the bytes below 0x80 as ASCII, so a text of them alone (numbers,
// links) is copied as it is, into the buffer's existing room.
void to_utf8(std::string_view cp936, std::string& out) {
    if (std::all_of(cp936.begin(), cp936.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        out.assign(cp936);
    } else {
        out = cp936_to_utf8(cp936);
    }
}

}  // namespace

// Like the window's other parts, the list is gone with the window once it
// has been closed: the operations then find no list.

int32_t GtkUi::lv_append_row() {
    if (!window_.exists() || window_.rows().count() == std::numeric_limits<int32_t>::max()) {
        return -1;
    }
    return window_.rows().append();
}

int32_t GtkUi::lv_row_count() { return window_.exists() ? window_.rows().count() : 0; }

void GtkUi::lv_set_cell(int32_t row, int32_t column, const Text& text) {
    if (!window_.exists()) {
        return;
    }
    // The list holds UTF-8; the program's texts are code page 936.
    to_utf8(text.view(), utf8_cell_);
    window_.rows().set(row, column, utf8_cell_);
}

Text GtkUi::lv_cell_text(int32_t row, int32_t column) {
    if (!window_.exists()) {
        return Text();
    }
    const std::string value = window_.rows().cell(row, column);
    return value.empty() ? Text() : Text(utf8_to_cp936(value));
}

int32_t GtkUi::lv_selected_row() {
    // A view not yet given its rows has no row to select.
    if (!window_.exists() || !window_.rows().attached()) {
        return -1;
    }
    GtkTreeModel* rows = nullptr;
    GtkTreeIter iter;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(window_.list()), &rows,
                                         &iter)) {
        return -1;
    }
    GtkTreePath* path = gtk_tree_model_get_path(rows, &iter);
    const int32_t index = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    return index;
}

void GtkUi::popup_menu_at_cursor() { window_.popup_menu_at_cursor(); }

void GtkUi::notice_box(const Text& text, int32_t style, const std::optional<Text>& title) {
    run_message_dialog(cp936_to_utf8(text.view()), style,
                       cp936_to_utf8(notice_box_title(title).view()));
}

void GtkUi::open_in_browser(const Text& url) {
    const std::string uri = cp936_to_utf8(url.view());
    GdkDisplay* display = gdk_display_get_default();
    const GObjectPtr<GdkAppLaunchContext> context(
        display != nullptr ? gdk_display_get_app_launch_context(display) : nullptr);
    // The desktop's default handler for the URL's scheme, started directly
    // with the URL as its argument: no shell sees the text.
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), G_APP_LAUNCH_CONTEXT(context.get()),
                                          &error)) {
        return;
    }
    const GErrorPtr failure(error);
    // Desktops that keep their defaults elsewhere answer through xdg-open,
    // given the URL as one argument. A failure is not reported.
    const GCharPtr opener(g_find_program_in_path("xdg-open"));
    if (opener) {
        gchar* argv[] = {opener.get(), const_cast<gchar*>(uri.c_str()), nullptr};
        g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr);
    }
}

}  // namespace qn

#include "list_rows.h"

#include <algorithm>

namespace qn {

ListRows::ListRows(GtkTreeView* view)
    : store_(gtk_list_store_new(LIST_COLUMN_COUNT, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING)),
      view_(view) {}

int32_t ListRows::count() const { return stored_ + (pending_.present ? 1 : 0); }

int32_t ListRows::append() {
    store_pending();
    const int32_t row = stored_;
    pending_.present = true;
    pending_.written.fill(false);
    // A view already showing the store shows the new row at once.
    if (attached_) {
        store_pending();
    }
    return row;
}

bool ListRows::find_stored(int32_t row, GtkTreeIter* iter) const {
    return row >= 0 &&
           gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(store_.get()), iter, nullptr, row) != FALSE;
}

void ListRows::set(int32_t row, int32_t column, const std::string& utf8) {
    if (column < 0 || column >= LIST_COLUMN_COUNT) {
        return;
    }
    const auto at = static_cast<size_t>(column);
    if (pending_.present && row == stored_) {
        pending_.cells[at].assign(utf8);
        pending_.written[at] = true;
        if (std::all_of(pending_.written.begin(), pending_.written.end(),
                        [](bool written) { return written; })) {
            store_pending();
        }
        return;
    }
    GtkTreeIter iter;
    if (find_stored(row, &iter)) {
        gtk_list_store_set(store_.get(), &iter, column, utf8.c_str(), -1);
    }
}

std::string ListRows::cell(int32_t row, int32_t column) const {
    if (column < 0 || column >= LIST_COLUMN_COUNT) {
        return {};
    }
    if (pending_.present && row == stored_) {
        const auto at = static_cast<size_t>(column);
        return pending_.written[at] ? pending_.cells[at] : std::string();
    }
    GtkTreeIter iter;
    if (!find_stored(row, &iter)) {
        return {};
    }
    gchar* value = nullptr;
    gtk_tree_model_get(GTK_TREE_MODEL(store_.get()), &iter, column, &value, -1);
    const GCharPtr owned(value);
    return owned ? std::string(owned.get()) : std::string();
}

void ListRows::store_pending() {
    if (!pending_.present) {
        return;
    }
    pending_.present = false;
    // The written cells go in with the row; unwritten ones stay unset, as
    // in a row inserted empty. The store copies the strings.
    std::array<gint, LIST_COLUMN_COUNT> columns{};
    std::array<GValue, LIST_COLUMN_COUNT> values{};
    gint n = 0;
    for (gint column = 0; column < LIST_COLUMN_COUNT; ++column) {
        const auto at = static_cast<size_t>(column);
        if (!pending_.written[at]) {
            continue;
        }
        const auto slot = static_cast<size_t>(n);
        columns[slot] = column;
        g_value_init(&values[slot], G_TYPE_STRING);
        g_value_set_static_string(&values[slot], pending_.cells[at].c_str());
        ++n;
    }
    GtkTreeIter iter;
    gtk_list_store_insert_with_valuesv(store_.get(), &iter, -1, columns.data(), values.data(), n);
    ++stored_;
    for (gint i = 0; i < n; ++i) {
        g_value_unset(&values[static_cast<size_t>(i)]);
    }
}

GtkListStore* ListRows::store() {
    store_pending();
    return store_.get();
}

void ListRows::attach() {
    store_pending();
    if (!attached_) {
        attached_ = true;
        gtk_tree_view_set_model(view_, GTK_TREE_MODEL(store_.get()));
    }
}

}  // namespace qn

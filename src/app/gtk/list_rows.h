// The rows of the main window's list: a GtkListStore of three UTF-8 text
// columns, filled while no view shows it.
//
// A GtkTreeView that shows a store answers every inserted and changed row
// at once (its row tree, its size, a redraw), which costs several times the
// store's own work for a list of thousands of rows filled while the window
// is still hidden. So the store is given to its view only when the view is
// needed: when the window is shown or when the view is read. And until
// then a new row is kept aside until its cells are written, then goes into
// the store in one insertion with its values: one row-inserted signal, no
// row-changed. Once the view shows the store, rows go in as they come.
//
// Seen through count(), cell() and store(), the rows are always exactly the
// ones appended, with the cells written.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <string>

#include "app/window_layout.h"
#include "gobject_ptr.h"

namespace qn {

class ListRows {
public:
    // An empty store of LIST_COLUMN_COUNT text columns, shown by `view`
    // once attach() has run; `view` must outlive these rows.
    explicit ListRows(GtkTreeView* view);

    // The rows appended so far.
    int32_t count() const;
    // Appends an empty row at the end; its index.
    int32_t append();
    // Writes one cell of an existing row; anything else is ignored.
    void set(int32_t row, int32_t column, const std::string& utf8);
    // The cell's text, empty for an unwritten cell, a missing row or column.
    std::string cell(int32_t row, int32_t column) const;

    // The store holding every row, the one kept aside included; rows are
    // added and written through these rows only.
    GtkListStore* store();
    // Stores the row kept aside and gives the store to the view.
    void attach();
    bool attached() const noexcept { return attached_; }

private:
    // The last row appended, not yet in the store.
    struct PendingRow {
        bool present = false;
        std::array<bool, LIST_COLUMN_COUNT> written{};
        std::array<std::string, LIST_COLUMN_COUNT> cells;  // their buffers are reused
    };

    bool find_stored(int32_t row, GtkTreeIter* iter) const;
    void store_pending();

    GObjectPtr<GtkListStore> store_;
    // The rows in the store, counted here: the store's own count walks its
    // tree, and the loader asks for the count several times a row.
    int32_t stored_ = 0;
    GtkTreeView* view_;
    PendingRow pending_;
    bool attached_ = false;
};

}  // namespace qn

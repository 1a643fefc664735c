// The program's one window on GTK: "Quennick", 406 x 250, not resizable,
// centred, holding the thread list "超级列表框1" (408 x 225 at (0, 0)) and the
// hidden menu item "a" whose one item "打开" the list's popup menu shows.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/window_layout.h"
#include "gobject_ptr.h"
#include "list_rows.h"

namespace qn {

// The window's event handlers, run on the main loop's thread.
struct MainWindowEvents {
    std::function<void()> list_right_click = {};  // a right click on a row or the empty list
    std::function<void()> open_chosen = {};       // the menu item "打开" was chosen
    std::function<void()> destroyed = {};         // the window has been closed
};

class MainWindow {
public:
    // Builds the window hidden, with its list realised and shown inside it;
    // nullptr when GTK cannot make one of them.
    static std::unique_ptr<MainWindow> create();
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    void set_events(MainWindowEvents events);

    // Shows and activates the window.
    void show();
    // Closes the window as its close box does.
    void close();
    // False once the window has been destroyed (closed).
    bool exists() const noexcept { return !destroyed_; }

    GtkWindow* window() const noexcept { return GTK_WINDOW(window_.get()); }
    // The list's view, showing every row: reading the view gives it its rows.
    GtkTreeView* list();
    // The list's rows, filled apart from the view until the view is needed.
    ListRows& rows() noexcept { return *rows_; }
    const ListRows& rows() const noexcept { return *rows_; }
    // The store holding every row.
    GtkListStore* store() { return rows_->store(); }

    // Pops up the visible items under "a" 3 pixels right of and below the
    // pointer and returns when the menu has closed. A chosen item's command
    // runs afterwards, from the main loop, as a posted command would.
    void popup_menu_at_cursor();

private:
    enum class Command { open_thread };

    MainWindow() = default;
    void run_command(Command command);

    static gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static gboolean on_list_button_press(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean on_list_button_release(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static void on_destroy(GtkWidget* widget, gpointer self);
    static gboolean on_pending_command(gpointer self);

    GObjectPtr<GtkWidget> window_;
    GObjectPtr<GtkTreeView> list_;
    std::optional<ListRows> rows_;
    MainWindowEvents events_;
    bool destroyed_ = false;
    bool right_button_down_ = false;
    std::optional<Command> pending_command_;
    guint pending_source_ = 0;
};

}  // namespace qn

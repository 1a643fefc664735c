// The start-up benchmark's anchor: the program's job done the plain way a
// GTK 3 user would write it. Reads the listing page (code page 936) from the
// file given as its argument, converts it to UTF-8 with g_convert, finds the
// thread anchors with PCRE2 (the loader's pattern, caseless, JIT), cuts the
// title and the link out of each, skips the two non-thread titles, fills a
// three-column GtkListStore, and only then builds the GtkTreeView on it and
// shows the window. It runs until the window is closed (the start-up probe
// closes it once the list has been drawn).
//
//     minimal_list PAGE_FILE       exit code 0, or 1 when a step fails
#define PCRE2_CODE_UNIT_WIDTH 8
#include <gtk/gtk.h>
#include <pcre2.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

// The text between the first `left` of `s` and the next `right`; empty when
// either is missing.
std::string_view between(std::string_view s, std::string_view left, std::string_view right) {
    const size_t start = s.find(left);
    if (start == std::string_view::npos) {
        return {};
    }
    const size_t from = start + left.size();
    const size_t end = s.find(right, from);
    return end == std::string_view::npos ? std::string_view() : s.substr(from, end - from);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    gchar* raw = nullptr;
    gsize raw_size = 0;
    if (argc != 2 || !g_file_get_contents(argv[1], &raw, &raw_size, nullptr)) {
        std::fprintf(stderr, "minimal_list: cannot read the page\n");
        return 1;
    }
    gsize size = 0;
    gchar* page =
        g_convert(raw, static_cast<gssize>(raw_size), "UTF-8", "GBK", nullptr, &size, nullptr);
    g_free(raw);
    if (page == nullptr) {
        std::fprintf(stderr, "minimal_list: the page is not GBK\n");
        return 1;
    }

    const char* pattern = "<a href=\"(.*?)\" onclick=\".*?\" class=\".*?\">.*?</a>";
    int error = 0;
    PCRE2_SIZE error_at = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                                     PCRE2_UTF | PCRE2_CASELESS, &error, &error_at, nullptr);
    if (code == nullptr) {
        return 1;
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);

    GtkListStore* store = gtk_list_store_new(3, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
    const std::string_view text(page, size);
    std::string number, title, link;
    int rows = 0;
    // The page is checked as UTF-8 once, by the first search.
    for (PCRE2_SIZE at = 0; pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(page), size, at,
                                        at == 0 ? 0 : PCRE2_NO_UTF_CHECK, match, nullptr) > 0;) {
        const PCRE2_SIZE* span = pcre2_get_ovector_pointer(match);
        const std::string_view anchor = text.substr(span[0], span[1] - span[0]);
        at = span[1] > span[0] ? span[1] : span[1] + 1;
        title = between(anchor, ">", "</a>");
        if (title == "<strong>登录</strong>" || title == "显示置顶") {
            continue;
        }
        link = between(anchor, "href=\"", "\"");
        number = std::to_string(++rows);
        gtk_list_store_insert_with_values(store, nullptr, -1, 0, number.c_str(), 1, title.c_str(),
                                          2, link.c_str(), -1);
    }
    pcre2_match_data_free(match);
    pcre2_code_free(code);
    g_free(page);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Quennick");
    gtk_window_set_default_size(GTK_WINDOW(window), 406, 250);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GtkWidget* frame = gtk_scrolled_window_new(nullptr, nullptr);
    GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    const char* headers[] = {"序号", "标题", "链接"};
    const int widths[] = {40, 200, 200};
    for (int i = 0; i < 3; ++i) {
        GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes(
            headers[i], gtk_cell_renderer_text_new(), "text", i, nullptr);
        gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
        gtk_tree_view_column_set_fixed_width(column, widths[i]);
        gtk_tree_view_append_column(GTK_TREE_VIEW(list), column);
    }
    gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(list), TRUE);
    gtk_container_add(GTK_CONTAINER(frame), list);
    gtk_container_add(GTK_CONTAINER(window), frame);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

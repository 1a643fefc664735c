// The fill of the Win32 thread list as start-up does it, timed under each
// way of filling worth weighing, the ways alternated round by round, each
// on a new hidden MainWindow, each through the loader's calls on Win32Ui
// (lv_append_row, then lv_set_cell three times, the row index read anew
// each time):
//
//   as built     the list holds back its redrawing while the window is
//                hidden (MainWindow::hold_list_redraw)
//   redrawing    the list made to redraw after the first row (WM_SETREDRAW
//                TRUE), as it did before it held back
//   item count   as built, with LVM_SETITEMCOUNT for the number of rows first
//
// For each way: the fill alone, and the fill with the window then shown and
// painted (ShowWindow, UpdateWindow), in ms: median [min-max].
//
//     app_win32_fill_bench.exe [ROWS [ROUNDS]]     default 20000 rows, 9 rounds
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "main_window.h"
#include "ui_win32.h"

namespace {

using qn::Text;

enum class Way { as_built, redrawing, item_count };
constexpr const char* WAY_NAMES[] = {"as built", "redrawing", "item count"};

struct Row {
    Text number, title, link;
};

void pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Fills a new hidden window; returns {fill ms, fill + show + paint ms}.
std::pair<double, double> fill_once(Way way, const std::vector<Row>& rows) {
    std::unique_ptr<qn::MainWindow> window = qn::MainWindow::create(GetModuleHandleW(nullptr));
    if (!window) {
        std::fprintf(stderr, "no window\n");
        std::exit(1);
    }
    qn::Win32Ui ui(*window);
    pump();
    const auto start = std::chrono::steady_clock::now();
    if (way == Way::item_count) {
        SendMessageW(window->list(), LVM_SETITEMCOUNT, rows.size(), 0);
    }
    for (const Row& row : rows) {
        ui.lv_append_row();
        if (way == Way::redrawing && &row == &rows.front()) {
            SendMessageW(window->list(), WM_SETREDRAW, TRUE, 0);
        }
        ui.lv_set_cell(ui.lv_row_count() - 1, 0, row.number);
        ui.lv_set_cell(ui.lv_row_count() - 1, 1, row.title);
        ui.lv_set_cell(ui.lv_row_count() - 1, 2, row.link);
    }
    const double fill = ms_since(start);
    window->show();
    UpdateWindow(window->hwnd());
    pump();
    const double shown = ms_since(start);
    if (ui.lv_row_count() != static_cast<int32_t>(rows.size()) ||
        ui.lv_cell_text(ui.lv_row_count() - 1, 2) != rows.back().link) {
        std::fprintf(stderr, "the list does not hold the rows written\n");
        std::exit(1);
    }
    return {fill, shown};
}

void print_spread(const char* label, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    std::printf("  %-12s %-22s %8.1f [%7.1f-%7.1f]\n", "", label, median, values.front(),
                values.back());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int row_count = argc > 1 ? std::max(1, _wtoi(argv[1])) : 20000;
    const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 9;
    std::vector<Row> rows;
    rows.reserve(static_cast<size_t>(row_count));
    for (int n = 1; n <= row_count; ++n) {
        // "标题" in code page 936, as the listing page's titles.
        rows.push_back({qn::txt_from_number(n), Text("\xb1\xea\xcc\xe2" + std::to_string(n)),
                        Text("thread-" + std::to_string(n) + "-1-1.html")});
    }
    constexpr Way ways[] = {Way::as_built, Way::redrawing, Way::item_count};
    std::vector<double> fill[3], shown[3];
    for (int round = 0; round <= rounds; ++round) {  // round 0 warms up
        for (Way way : ways) {
            const auto [f, s] = fill_once(way, rows);
            if (round > 0) {
                fill[static_cast<int>(way)].push_back(f);
                shown[static_cast<int>(way)].push_back(s);
            }
        }
    }
    std::printf("Win32 list, %d rows, %d alternated rounds after a warm-up: ms, median [min-max]\n",
                row_count, rounds);
    for (Way way : ways) {
        const int i = static_cast<int>(way);
        std::printf("  %s\n", WAY_NAMES[i]);
        print_spread("fill", fill[i]);
        print_spread("fill, show and paint", shown[i]);
    }
    return 0;
}

// Cookie merging for a response that sets N distinct cookies into a caller's
// short cookie text: the merge as built beside the merge as it was (one list
// scan per name and per kept item), alternating in one process.
//
//   net_bench_cookie [ROUNDS [N[,N...]]] [--old-rounds R]
//
// Each round times one merge of each kind on fresh copies of the same
// texts; the report gives the median, min and max of each, and whether
// both answered the same.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/cookie.h"

namespace {

using Clock = std::chrono::steady_clock;

// The merge as it was, for comparison only.
qn::Text scanning_merge(qn::Text& old_cookies, qn::Text& new_cookies) {
    using namespace qn;
    old_cookies = txt_strip_spaces(old_cookies);
    new_cookies = txt_strip_spaces(new_cookies);
    const TextList old_items = txt_split(old_cookies, ";");
    TextList merged = txt_split(new_cookies, ";");
    for (const Text& item : old_items.items()) {
        if (!cookie_has_key(merged, cookie_key(item))) {
            list_append(merged, item);
        }
    }
    std::string joined;
    for (const Text& item : merged.items()) {
        if (txt_cmp(txt_tail(item, 8), "=deleted") != 0) {
            joined.append(item.view());
            joined.append("; ");
        }
    }
    const Text kept(std::move(joined));
    const Text all = txt_head(kept, txt_len(kept) - 2);
    TextList seen;
    std::string deduped;
    const TextList pieces = txt_split(all, "; ");
    for (const Text& piece : pieces.items()) {
        if (list_index_of(seen, piece) == -1) {
            list_append(seen, piece);
            deduped.append(piece.view());
            deduped.append("; ");
        }
    }
    const Text result(std::move(deduped));
    old_cookies = txt_head(result, txt_len(result) - 2);
    return old_cookies;
}

struct Figures {
    std::vector<double> seconds;
    double median() {
        std::sort(seconds.begin(), seconds.end());
        return seconds[seconds.size() / 2];
    }
};

template <class Merge>
double timed(Merge merge, const qn::Text& old_text, const qn::Text& new_text, std::string* answer) {
    qn::Text old_cookies = old_text;
    qn::Text new_cookies = new_text;
    const auto start = Clock::now();
    merge(old_cookies, new_cookies);
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    *answer = old_cookies.str();
    return elapsed.count();
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
    std::vector<int> sizes = {20000, 80000, 160000};
    if (argc > 2) {
        sizes.clear();
        for (const char* p = argv[2]; *p != '\0';) {
            char* end = nullptr;
            sizes.push_back(static_cast<int>(std::strtol(p, &end, 10)));
            p = *end == ',' ? end + 1 : end;
        }
    }
    // The old merge may be given fewer rounds: it takes minutes at the top.
    int old_rounds = rounds;
    if (argc > 4 && std::strcmp(argv[3], "--old-rounds") == 0) {
        old_rounds = std::atoi(argv[4]);
    }
    for (const int n : sizes) {
        std::string received;
        for (int i = 0; i < n; ++i) {
            const std::string number = std::to_string(i);
            received.append("c").append(number).append("=").append(number).append(";");
        }
        const qn::Text new_text(received);
        const qn::Text old_text("c1=old; x=1");
        std::string fast_answer;
        std::string old_answer;
        // Warm-up: one of each.
        timed(qn::cookie_merge, old_text, new_text, &fast_answer);
        Figures fast;
        Figures scanning;
        for (int round = 0; round < rounds; ++round) {
            fast.seconds.push_back(timed(qn::cookie_merge, old_text, new_text, &fast_answer));
            if (round < old_rounds) {
                scanning.seconds.push_back(timed(scanning_merge, old_text, new_text, &old_answer));
            }
        }
        const auto [fast_min, fast_max] =
            std::minmax_element(fast.seconds.begin(), fast.seconds.end());
        std::printf("N=%d  hash sets: median %.4f s (min %.4f, max %.4f), %zu rounds\n", n,
                    fast.median(), *fast_min, *fast_max, fast.seconds.size());
        if (!scanning.seconds.empty()) {
            const auto [old_min, old_max] =
                std::minmax_element(scanning.seconds.begin(), scanning.seconds.end());
            std::printf("N=%d  list scans: median %.4f s (min %.4f, max %.4f), %zu rounds; %s\n", n,
                        scanning.median(), *old_min, *old_max, scanning.seconds.size(),
                        fast_answer == old_answer ? "same answer" : "ANSWERS DIFFER");
        }
        std::fflush(stdout);
    }
    return 0;
}

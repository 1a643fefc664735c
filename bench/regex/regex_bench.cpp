// RegexMatcher over a 16 MiB listing page as the loader drives it (create,
// match_count, two match_text calls per match), beside a bare PCRE2 JIT loop
// that does the same work by hand in the same run: it decodes the page from
// code page 936, runs the pattern over it and reads each match's text back
// in code page 936. The bare loop runs twice: with the code page conversion
// the Linux build uses (tables filled from iconv), and with glibc's iconv
// called directly. Also: the time `create` takes on a 1 MiB page built to
// make the loader's pattern backtrack, and a repeated group over a 1 MiB
// subject beside one bare PCRE2 JIT search.
//
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving
// (scripts/bench.sh does): each figure is then a median over N rounds taken
// in turn with the others, printed with its min and max.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <pcre2.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/owned.h"
#include "regex/engine.h"
#include "regex/regex_matcher.h"
#include "text/codepage.h"
#include "text/fixed_texts.h"
#include "text/text.h"

namespace {

using qn::Text;

constexpr size_t PAGE_BYTES = 16 * 1024 * 1024;
constexpr int ANCHORS = 100'000;

// The loader's pattern with its quote markers expanded.
const std::string& plain_pattern() {
    static const std::string p =
        qn::txt_substitute(qn::texts::THREAD_PATTERN, qn::texts::QUOTE_TOKEN, "\"").str();
    return p;
}

std::string cp(std::string_view utf8) { return qn::utf8_to_cp936(utf8); }

// A listing page in code page 936: rows of ordinary markup with one thread
// anchor each, every row the same share of the page.
const Text& listing_page() {
    static const Text page = [] {
        const std::string titles[] = {
            cp("【分享】一款好用的安全软件"), cp("【求助】系统启动变慢怎么办"),
            cp("【讨论】杀毒软件误报问题"),   cp("【原创】浏览器设置小技巧"),
            cp("【测试】新版防火墙体验"),     cp("【转载】病毒样本分析报告"),
        };
        const std::string author = cp("作者：卡饭用户");
        const std::string fillers[] = {
            "<td class=\"num\"><em>1024</em></td>",
            cp("<td class=\"by\"><em>最后发表</em></td>"),
            "<span class=\"xg1\">2024-05-01 12:00</span>",
            cp("<a href=\"space-uid-1.html\">查看</a>"),
        };
        std::string s;
        s.reserve(PAGE_BYTES);
        for (int i = 0; i < ANCHORS; ++i) {
            const size_t row_end = (static_cast<size_t>(i) + 1) * PAGE_BYTES / ANCHORS;
            const std::string id = std::to_string(100000 + i);
            s += "<tr><th><a href=\"thread-" + id + "-1-1.html\" onclick=\"atarget(this)\" " +
                 "class=\"s xst\">" + titles[i % 6] + id + "</a></th><td>" + author + "</td>\n";
            for (size_t f = 0; s.size() + fillers[f % 4].size() + 1 <= row_end; ++f) {
                s += fillers[f % 4];
            }
            s.append(row_end - 1 - s.size(), ' ');
            s += '\n';
        }
        return Text(std::move(s));
    }();
    return page;
}

void BM_MatcherAsTheLoaderDrivesIt(benchmark::State& state) {
    const Text& page = listing_page();
    int64_t bytes = 0;
    for (auto _ : state) {
        qn::RegexMatcher m;
        if (!m.create(qn::texts::THREAD_PATTERN, page, false, false, true, true)) {
            state.SkipWithError("create failed");
            return;
        }
        const int32_t n = m.match_count();
        if (n != ANCHORS) {
            state.SkipWithError("wrong match count");
            return;
        }
        for (int32_t i = 1; i <= n; ++i) {
            const Text title = m.match_text(i);
            const Text link = m.match_text(i);
            bytes += static_cast<int64_t>(title.view().size() + link.view().size());
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.view().size()));
}

// Positions asked for `asked` matches spread evenly over the page. Each
// position is a byte search that starts FirstIndex bytes into the page, so it
// walks over one byte per two-byte character before the match; the first
// question also reads the whole subject back as text once.
void BM_MatcherWithPositions(benchmark::State& state) {
    const Text& page = listing_page();
    const int32_t asked = static_cast<int32_t>(state.range(0));
    int64_t sum = 0;
    for (auto _ : state) {
        qn::RegexMatcher m;
        if (!m.create(qn::texts::THREAD_PATTERN, page, false, false, true, true)) {
            state.SkipWithError("create failed");
            return;
        }
        for (int32_t k = 1; k <= asked; ++k) {
            int32_t position = 0;
            benchmark::DoNotOptimize(m.match_text(k * (ANCHORS / asked), &position));
            sum += position;
        }
    }
    benchmark::DoNotOptimize(sum);
}

using Code = qn::Owned<pcre2_code, pcre2_code_free>;
using MatchData = qn::Owned<pcre2_match_data, pcre2_match_data_free>;
using MatchContext = qn::Owned<pcre2_match_context, pcre2_match_context_free>;
using JitStack = qn::Owned<pcre2_jit_stack, pcre2_jit_stack_free>;

// `pattern` compiled ignoring case and JIT-compiled; nothing when either fails.
Code jit_compiled(std::u16string_view pattern) {
    int error = 0;
    PCRE2_SIZE at = 0;
    Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                            PCRE2_CASELESS, &error, &at, nullptr));
    if (code && pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE) != 0) {
        code.reset();
    }
    return code;
}

// The baseline: the loader's pattern compiled by PCRE2 with JIT, run over
// the page decoded to UTF-16 with the toolkit's conversion, every match's
// text read back in code page 936, as a program written for this one page
// would do it.
void BM_BarePcre2JitLoop(benchmark::State& state) {
    const Text& page = listing_page();
    const std::u16string pattern = qn::cp936_to_utf16(plain_pattern());
    int64_t bytes = 0;
    for (auto _ : state) {
        const std::u16string subject = qn::cp936_to_utf16(page.view());
        const Code code = jit_compiled(pattern);
        if (!code) {
            state.SkipWithError("compile failed");
            return;
        }
        const MatchData data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
        size_t found = 0;
        PCRE2_SIZE start = 0;
        const auto* s = reinterpret_cast<PCRE2_SPTR>(subject.data());
        while (pcre2_jit_match(code.get(), s, subject.size(), start, 0, data.get(), nullptr) > 0) {
            const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
            const std::string text =
                qn::utf16_to_cp936(std::u16string_view(subject).substr(ov[0], ov[1] - ov[0]));
            bytes += static_cast<int64_t>(text.size());
            ++found;
            start = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
        }
        if (found != ANCHORS) {
            state.SkipWithError("wrong match count");
            return;
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.view().size()));
}

// One iconv conversion descriptor.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // Converts `in` into `out` (room enough); the bytes written.
    size_t convert(const char* in, size_t n, char* out, size_t room) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in);
        char* dst = out;
        size_t left = room;
        iconv(cd_, &src, &n, &dst, &left);
        return room - left;
    }

private:
    iconv_t cd_;
};

// The same bare loop with glibc's iconv called directly for the page and
// for each match's text.
void BM_BarePcre2JitLoopRawIconv(benchmark::State& state) {
    const Text& page = listing_page();
    const std::u16string pattern = qn::cp936_to_utf16(plain_pattern());
    Iconv decode("UTF-16LE", "CP936");
    Iconv encode("CP936", "UTF-16LE");
    if (!decode.ok() || !encode.ok()) {
        state.SkipWithError("no iconv CP936");
        return;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        const std::string_view p = page.view();
        const std::unique_ptr<char16_t[]> subject(new char16_t[p.size()]);
        const size_t units =
            decode.convert(p.data(), p.size(), reinterpret_cast<char*>(subject.get()),
                           p.size() * sizeof(char16_t)) /
            sizeof(char16_t);
        const Code code = jit_compiled(pattern);
        if (!code) {
            state.SkipWithError("compile failed");
            return;
        }
        const MatchData data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
        size_t found = 0;
        PCRE2_SIZE start = 0;
        const auto* s = reinterpret_cast<PCRE2_SPTR>(subject.get());
        std::vector<char> out;
        while (pcre2_jit_match(code.get(), s, units, start, 0, data.get(), nullptr) > 0) {
            const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
            out.resize(2 * (ov[1] - ov[0]));
            const size_t k =
                encode.convert(reinterpret_cast<const char*>(subject.get() + ov[0]),
                               (ov[1] - ov[0]) * sizeof(char16_t), out.data(), out.size());
            const std::string text(out.data(), k);
            bytes += static_cast<int64_t>(text.size());
            ++found;
            start = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
        }
        if (found != ANCHORS) {
            state.SkipWithError("wrong match count");
            return;
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.view().size()));
}

// Where the matcher's time goes, each part on its own: decoding the page to
// UTF-16 (the text toolkit's code page conversion, inside `create`) ...
void BM_PartDecodePage(benchmark::State& state) {
    const Text& page = listing_page();
    for (auto _ : state) {
        benchmark::DoNotOptimize(qn::cp936_to_utf16(page.view()));
    }
}

// ... the engine layer's "Execute" over the decoded page (the counterpart of
// the bare loop's search) ...
void BM_PartEngineExecute(benchmark::State& state) {
    using qn::regexp::As;
    using qn::regexp::Value;
    const Value subject = Value::text(qn::cp936_to_utf16(listing_page().view()));
    const Value pattern = Value::text(qn::cp936_to_utf16(plain_pattern()));
    const auto layer = qn::regexp::platform_engine();
    for (auto _ : state) {
        const auto engine = layer->instantiate(qn::regexp::REGEXP_CLASS);
        engine->put("IgnoreCase", Value::boolean(true));
        engine->put("Multiline", Value::boolean(false));
        engine->put("Global", Value::boolean(true));
        engine->put("Pattern", pattern);
        const Value args[] = {subject};
        const auto matches = engine->call("Execute", args, As::object).as_object();
        if (!matches || matches->get("Count", {}, As::number).as_number() != ANCHORS) {
            state.SkipWithError("wrong match count");
            return;
        }
    }
}

// ... and the loader's questions once `create` is done.
void BM_PartQuestions(benchmark::State& state) {
    qn::RegexMatcher m;
    if (!m.create(qn::texts::THREAD_PATTERN, listing_page(), false, false, true, true)) {
        state.SkipWithError("create failed");
        return;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        const int32_t n = m.match_count();
        for (int32_t i = 1; i <= n; ++i) {
            bytes += static_cast<int64_t>(m.match_text(i).view().size());
            bytes += static_cast<int64_t>(m.match_text(i).view().size());
        }
    }
    benchmark::DoNotOptimize(bytes);
}

// The questions' share that is the engine layer's own: "Item" and "Value"
// twice per match, without the conversion of the answer to code page 936.
void BM_PartLayerQuestions(benchmark::State& state) {
    using qn::regexp::As;
    using qn::regexp::Value;
    const Value subject = Value::text(qn::cp936_to_utf16(listing_page().view()));
    const auto engine = qn::regexp::platform_engine()->instantiate(qn::regexp::REGEXP_CLASS);
    engine->put("IgnoreCase", Value::boolean(true));
    engine->put("Global", Value::boolean(true));
    engine->put("Pattern", Value::text(qn::cp936_to_utf16(plain_pattern())));
    const Value args[] = {subject};
    const auto matches = engine->call("Execute", args, As::object).as_object();
    if (!matches) {
        state.SkipWithError("Execute failed");
        return;
    }
    int64_t units = 0;
    for (auto _ : state) {
        const int32_t n = static_cast<int32_t>(matches->get("Count", {}, As::number).as_number());
        for (int32_t i = 0; i < 2 * n; ++i) {
            const Value index[] = {Value::number(i / 2)};
            const auto match = matches->get("Item", index, As::object).as_object();
            units += static_cast<int64_t>(match->get("Value", {}, As::text).as_text().size());
        }
    }
    benchmark::DoNotOptimize(units);
}

// One line of 1 MiB on which every anchor start can stretch its lazy groups
// over every later quote and never finds "</a>".
void BM_BacktrackingPageCreate(benchmark::State& state) {
    std::string s = "<a href=\"";
    while (s.size() < 1024 * 1024) {
        s += "x\" onclick=\"x\" class=\"x\">x";
    }
    const Text page(std::move(s));
    bool created = true;
    for (auto _ : state) {
        qn::RegexMatcher m;
        created = m.create(qn::texts::THREAD_PATTERN, page, false, false, true, true);
        benchmark::DoNotOptimize(created);
    }
    state.counters["created"] = created ? 1 : 0;
}

// A repeated group over a 1 MiB subject: the matcher's search runs out of
// the JIT's first stack and is run again with larger ones; the baseline is
// one bare PCRE2 JIT search given a stack large enough from the start.
constexpr size_t LONG_SUBJECT_UNITS = 1024 * 1024;

void BM_MatcherRepeatedGroupLongSubject(benchmark::State& state) {
    const Text subject(std::string(LONG_SUBJECT_UNITS, 'a'));
    for (auto _ : state) {
        qn::RegexMatcher m;
        if (!m.create("(a|b)+", subject) || m.match_count() != 1) {
            state.SkipWithError("create failed");
            return;
        }
    }
}

void BM_BarePcre2JitRepeatedGroupLongSubject(benchmark::State& state) {
    const std::u16string subject(LONG_SUBJECT_UNITS, u'a');
    const std::u16string pattern = u"(a|b)+";
    for (auto _ : state) {
        const Code code = jit_compiled(pattern);
        if (!code) {
            state.SkipWithError("compile failed");
            return;
        }
        const JitStack stack(pcre2_jit_stack_create(32 * 1024, 512 * 1024 * 1024, nullptr));
        const MatchContext context(pcre2_match_context_create(nullptr));
        pcre2_jit_stack_assign(context.get(), nullptr, stack.get());
        const MatchData data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
        if (pcre2_jit_match(code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                            subject.size(), 0, 0, data.get(), context.get()) != 2) {
            state.SkipWithError("no match");
            return;
        }
    }
}

double min_of(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double max_of(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// Every figure with its median, min and max over the repetitions.
void spread(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)
        ->MinWarmUpTime(0.2)
        ->ComputeStatistics("min", min_of)
        ->ComputeStatistics("max", max_of);
}

BENCHMARK(BM_BarePcre2JitLoop)->Apply(spread);
BENCHMARK(BM_BarePcre2JitLoopRawIconv)->Apply(spread);
BENCHMARK(BM_MatcherAsTheLoaderDrivesIt)->Apply(spread);
BENCHMARK(BM_MatcherWithPositions)->Arg(1)->Arg(100)->Arg(1000)->Apply(spread);
BENCHMARK(BM_PartDecodePage)->Apply(spread);
BENCHMARK(BM_PartEngineExecute)->Apply(spread);
BENCHMARK(BM_PartQuestions)->Apply(spread);
BENCHMARK(BM_PartLayerQuestions)->Apply(spread);
BENCHMARK(BM_BacktrackingPageCreate)->Apply(spread);
BENCHMARK(BM_BarePcre2JitRepeatedGroupLongSubject)->Apply(spread);
BENCHMARK(BM_MatcherRepeatedGroupLongSubject)->Apply(spread);

// The machine's load when the run starts, from /proc/loadavg.
std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::AddCustomContext("load average (1, 5, 15 min)", load_average());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("load average at the end (1, 5, 15 min): %s\n", load_average().c_str());
    return 0;
}

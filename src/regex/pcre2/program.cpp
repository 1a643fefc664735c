// PCRE2 (16-bit code units, JIT) running patterns of the automation dialect.
#include "pcre2/program.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <array>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "base/owned.h"
#include "pcre2/dialect.h"

namespace qn::regexp {

namespace {

static_assert(dialect::NO_OFFSET == PCRE2_UNSET);

// The work bound: a match attempt from one start position may take this
// many steps (and, in the interpreter, this nesting depth of backtracking)
// before the search gives up, and a search that gives up ends the whole scan
// as a failed "Execute". A page that makes the pattern backtrack from its
// first anchor on thus fails within milliseconds instead of freezing the
// program.
constexpr uint32_t MATCH_LIMIT = 10'000'000;
constexpr uint32_t DEPTH_LIMIT = 100'000;

// The JIT's own stack is a resource, not a bound on work: a search that
// needs more (a repeated group over a long subject needs some for every
// iteration) is run again with a stack eight times larger, up to this size,
// and after that by the interpreter under the same work bound. The memory
// is reserved at this size but only taken as the search uses it.
constexpr size_t JIT_STACK_FIRST = 1024 * 1024;
constexpr size_t JIT_STACK_LAST = 512 * 1024 * 1024;

// Nesting PCRE2 accepts: the dialect's limit with room for the groups the
// translation adds around repeated groups.
constexpr uint32_t PARENS_NEST_LIMIT = 1000;

using Code = Owned<pcre2_code, pcre2_code_free>;
using CompileContext = Owned<pcre2_compile_context, pcre2_compile_context_free>;
using MatchData = Owned<pcre2_match_data, pcre2_match_data_free>;
using MatchContext = Owned<pcre2_match_context, pcre2_match_context_free>;
using JitStack = Owned<pcre2_jit_stack, pcre2_jit_stack_free>;

template <class T>
T* checked(T* p, uint64_t bytes) {
    if (!p) {
        fatal_out_of_memory(bytes);
    }
    return p;
}

}  // namespace

struct Program::Compiled {
    Code code;
    bool jit = false;  // JIT-compiled: searches go straight to the JIT's code
    uint32_t groups = 0;
    std::vector<uint32_t> group_numbers;
    std::vector<dialect::IterationCheck> checks;
};

namespace {

// The callout of an iteration check: fails an iteration that took no text,
// unless it is the first of a repeat whose minimum is one.
int check_iteration(pcre2_callout_block* block, void* data) {
    const auto& checks = static_cast<const Program::Compiled*>(data)->checks;
    size_t k = 0;
    for (PCRE2_SIZE i = 0; i < block->callout_string_length; ++i) {
        k = k * 10 + (block->callout_string[i] - u'0');
    }
    if (k >= checks.size()) {
        return 0;
    }
    const dialect::IterationCheck& check = checks[k];
    const PCRE2_SIZE* ov = block->offset_vector;
    const PCRE2_SIZE start = ov[2 * check.iteration_group];
    if (start != block->current_position) {
        return 0;
    }
    if (check.start_group != 0 && check.start_group < block->capture_top &&
        ov[2 * check.start_group] == start) {
        return 0;
    }
    return 1;
}

// One scan's match state: the match data, the limits, and the JIT stack it
// grows when a search needs more.
class Search {
public:
    explicit Search(const Program::Compiled& program)
        : program_(program),
          data_(checked(pcre2_match_data_create_from_pattern(program.code.get(), nullptr), 1024)),
          context_(checked(pcre2_match_context_create(nullptr), 1024)) {
        pcre2_set_match_limit(context_.get(), MATCH_LIMIT);
        pcre2_set_depth_limit(context_.get(), DEPTH_LIMIT);
        if (!program.checks.empty()) {
            pcre2_set_callout(context_.get(), check_iteration,
                              const_cast<Program::Compiled*>(&program));
        }
    }

    // PCRE2's answer for a search from `start`, never its JIT stack limit.
    int match(std::u16string_view subject, PCRE2_SIZE start) {
        const auto* units = reinterpret_cast<PCRE2_SPTR>(subject.data());
        while (true) {
            // pcre2_jit_match is pcre2_match without the checks that a
            // JIT-compiled pattern and a subject of valid length make moot.
            const int rc = program_.jit && options_ == 0
                               ? pcre2_jit_match(program_.code.get(), units, subject.size(), start,
                                                 0, data_.get(), context_.get())
                               : pcre2_match(program_.code.get(), units, subject.size(), start,
                                             options_, data_.get(), context_.get());
            if (rc != PCRE2_ERROR_JIT_STACKLIMIT) {
                return rc;
            }
            if (!grow_jit_stack()) {
                options_ |= PCRE2_NO_JIT;
            }
        }
    }

    const PCRE2_SIZE* offsets() const { return pcre2_get_ovector_pointer(data_.get()); }

private:
    bool grow_jit_stack() {
        const size_t size = stack_size_ == 0 ? JIT_STACK_FIRST : stack_size_ * 8;
        if (size > JIT_STACK_LAST) {
            return false;
        }
        JitStack stack(pcre2_jit_stack_create(32 * 1024, size, nullptr));
        if (!stack) {
            return false;  // no room to reserve it: the interpreter goes on
        }
        pcre2_jit_stack_assign(context_.get(), nullptr, stack.get());
        stack_ = std::move(stack);
        stack_size_ = size;
        return true;
    }

    const Program::Compiled& program_;
    MatchData data_;
    MatchContext context_;
    JitStack stack_;
    size_t stack_size_ = 0;
    uint32_t options_ = 0;
};

}  // namespace

Program::Program(std::unique_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}

Program::~Program() = default;

uint32_t Program::groups() const noexcept { return compiled_->groups; }

std::shared_ptr<const Program> Program::compile(std::u16string_view pattern, bool ignore_case,
                                                bool multiline) {
    std::optional<dialect::Translation> t = dialect::translate_pattern(pattern, multiline);
    if (!t) {
        return nullptr;
    }
    uint32_t options = PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF | PCRE2_DOLLAR_ENDONLY |
                       PCRE2_NEVER_UTF | PCRE2_NEVER_UCP | PCRE2_NEVER_BACKSLASH_C;
    if (ignore_case) {
        options |= PCRE2_CASELESS;
    }
    if (!t->checks.empty()) {
        // Callouts must see every iteration as the pattern wrote it.
        options |= PCRE2_NO_AUTO_POSSESS;
    }
    CompileContext context(checked(pcre2_compile_context_create(nullptr), 1024));
    pcre2_set_parens_nest_limit(context.get(), PARENS_NEST_LIMIT);
    int error = 0;
    PCRE2_SIZE error_at = 0;
    Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(t->source.data()), t->source.size(),
                            options, &error, &error_at, context.get()));
    if (!code) {
        if (error == PCRE2_ERROR_NOMEMORY) {
            fatal_out_of_memory(t->source.size() * 2);
        }
        return nullptr;
    }
    // The interpreter runs when JIT cannot.
    const bool jit = pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE) == 0;
    auto compiled = std::make_unique<Compiled>();
    compiled->code = std::move(code);
    compiled->jit = jit;
    compiled->groups = t->groups;
    compiled->group_numbers = std::move(t->group_numbers);
    compiled->checks = std::move(t->checks);
    return std::shared_ptr<const Program>(new Program(std::move(compiled)));
}

bool Program::scan(std::u16string_view subject, bool global,
                   const std::function<void(std::span<const size_t>)>& found) const {
    const Compiled& c = *compiled_;
    Search search(c);
    const size_t width = 2 * (static_cast<size_t>(c.groups) + 1);
    std::vector<size_t> renumbered(c.group_numbers.empty() ? 0 : width);
    PCRE2_SIZE start = 0;
    while (start <= subject.size()) {
        const int rc = search.match(subject, start);
        if (rc == PCRE2_ERROR_NOMATCH) {
            return true;
        }
        if (rc == PCRE2_ERROR_NOMEMORY) {
            fatal_out_of_memory(subject.size() * sizeof(char16_t));
        }
        if (rc < 0) {
            return false;  // the work bound
        }
        const PCRE2_SIZE* ov = search.offsets();
        if (c.group_numbers.empty()) {
            found(std::span<const size_t>(ov, width));
        } else {
            renumbered[0] = ov[0];
            renumbered[1] = ov[1];
            for (uint32_t k = 1; k <= c.groups; ++k) {
                const uint32_t n = c.group_numbers[k - 1];
                renumbered[2 * k] = ov[2 * n];
                renumbered[2 * k + 1] = ov[2 * n + 1];
            }
            found(renumbered);
        }
        if (!global) {
            return true;
        }
        // The next search starts where the match ended, or one unit further
        // on after an empty match.
        start = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
    }
    return true;
}

}  // namespace qn::regexp

// The engine layer on Linux: a "VBScript.RegExp"-shaped object over PCRE2
// with 16-bit code units, so match starts count UTF-16 units as the
// automation class counts wide characters. The pattern dialect is
// translated (dialect.h) and run (program.h) apart from these objects,
// which only hold options, outcomes and the automation members.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/memory_hint.h"
#include "pcre2/dialect.h"
#include "pcre2/program.h"
#include "regex/engine.h"

namespace qn::regexp {

namespace {

// --- names and values -----------------------------------------------------

// Member names are matched without regard to case, as automation does.
bool is_named(std::string_view member, std::string_view name) {
    return ascii::iequals(member, name);
}

// A flag as an automation engine reads one: a flag, a non-zero number, or a
// text reading "True"/"False" or a number.
bool to_flag(const Value& value, bool& out) {
    switch (value.kind()) {
        case Value::Kind::boolean:
            out = value.as_bool();
            return true;
        case Value::Kind::empty:
            out = false;
            return true;
        case Value::Kind::text: {
            std::string ascii;
            for (char16_t c : value.as_text()) {
                ascii.push_back(c < 0x80 ? static_cast<char>(c) : '?');
            }
            if (is_named(ascii, "true") || is_named(ascii, "false")) {
                out = is_named(ascii, "true");
                return true;
            }
            break;
        }
        default:
            break;
    }
    const Value n = coerce(value, As::number);
    if (n.kind() != Value::Kind::number) {
        return false;
    }
    out = n.as_number() != 0.0;
    return true;
}

// An index argument rounded as automation rounds a double to an integer
// (halves to even); false when there is none or it does not fit.
bool to_index(std::span<const Value> args, size_t& out) {
    if (args.size() != 1) {
        return false;
    }
    const Value n = coerce(args[0], As::number);
    if (n.kind() != Value::Kind::number) {
        return false;
    }
    const double d = std::nearbyint(n.as_number());
    if (!(d >= 0.0) || d > 2147483647.0) {
        return false;
    }
    out = static_cast<size_t>(d);
    return true;
}

Value answer(Value value, As as) { return as == As::any ? value : coerce(value, as); }

// --- objects --------------------------------------------------------------

// The outcome of one "Execute": the subject (held as the value it came in)
// and, per match, the start and end of the match and of each group
// (dialect::NO_OFFSET for a group that took no part).
static_assert(dialect::NO_OFFSET == MatchOffsets::NO_OFFSET);

struct Outcome {
    Value subject;
    std::vector<size_t> offsets;
    MatchOffsets view;

    size_t count() const { return view.count(); }
    const size_t* match(size_t i) const { return view.match(i); }
    Value slice(size_t from, size_t to) const {
        if (from == dialect::NO_OFFSET) {
            return Value();
        }
        return Value::text(std::u16string(view.subject.substr(from, to - from)));
    }
};

// A long scan's room for offsets, taken once: after this many matches, the
// count of the whole subject is estimated from the share it has scanned.
constexpr size_t ESTIMATE_AFTER = 64;

// Reserves room in `all` for the matches of the whole subject of `units`
// units, estimated from the ESTIMATE_AFTER matches found in its first
// `scanned` units, with an eighth more; growing by doubling instead would
// copy the offsets and fault in their pages several times over.
void reserve_for_the_rest(std::vector<size_t>& all, size_t width, size_t units, size_t scanned) {
    if (scanned == 0) {
        return;
    }
    const size_t expected = std::min(ESTIMATE_AFTER * (units / scanned + 1), units + 1);
    all.reserve((expected + expected / 8) * width);
    detail::hint_large_block(all.data(), all.capacity() * sizeof(size_t));
}

// The objects of an outcome: read-only views of one "Execute", or of one of
// its matches.
class OutcomeObject : public Object {
public:
    explicit OutcomeObject(std::shared_ptr<const Outcome> outcome, size_t match = 0)
        : outcome_(std::move(outcome)), match_(match) {}
    bool put(std::string_view, const Value&) override { return false; }
    Value call(std::string_view, std::span<const Value>, As) override { return Value(); }

protected:
    std::shared_ptr<const Outcome> outcome_;
    size_t match_;
};

class GroupCollection final : public OutcomeObject {
public:
    using OutcomeObject::OutcomeObject;

    Value get(std::string_view member, std::span<const Value> args, As as) override {
        if (is_named(member, "Count") && args.empty()) {
            return answer(Value::integer(static_cast<int32_t>(outcome_->view.groups)), as);
        }
        size_t i = 0;
        if (is_named(member, "Item") && to_index(args, i) && i < outcome_->view.groups) {
            const size_t* ov = outcome_->match(match_);
            return answer(outcome_->slice(ov[2 * (i + 1)], ov[2 * (i + 1) + 1]), as);
        }
        return Value();
    }
};

class Match final : public OutcomeObject {
public:
    using OutcomeObject::OutcomeObject;

    Value get(std::string_view member, std::span<const Value> args, As as) override {
        if (!args.empty()) {
            return Value();
        }
        const size_t* ov = outcome_->match(match_);
        if (is_named(member, "Value")) {
            return answer(outcome_->slice(ov[0], ov[1]), as);
        }
        if (is_named(member, "FirstIndex")) {
            return answer(Value::integer(static_cast<int32_t>(ov[0])), as);
        }
        if (is_named(member, "Length")) {
            return answer(Value::integer(static_cast<int32_t>(ov[1] - ov[0])), as);
        }
        if (is_named(member, "SubMatches")) {
            return answer(Value::object(std::make_shared<GroupCollection>(outcome_, match_)), as);
        }
        return Value();
    }
};

class MatchCollection final : public OutcomeObject {
public:
    using OutcomeObject::OutcomeObject;

    const MatchOffsets* match_offsets() const noexcept override { return &outcome_->view; }

    Value get(std::string_view member, std::span<const Value> args, As as) override {
        if (is_named(member, "Count") && args.empty()) {
            return answer(Value::integer(static_cast<int32_t>(outcome_->count())), as);
        }
        size_t i = 0;
        if (is_named(member, "Item") && to_index(args, i) && i < outcome_->count()) {
            return answer(Value::object(std::make_shared<Match>(outcome_, i)), as);
        }
        return Value();
    }
};

class RegExp final : public Object {
public:
    Value get(std::string_view member, std::span<const Value> args, As as) override {
        if (!args.empty()) {
            return Value();
        }
        if (is_named(member, "IgnoreCase")) {
            return answer(Value::boolean(ignore_case_), as);
        }
        if (is_named(member, "Multiline")) {
            return answer(Value::boolean(multiline_), as);
        }
        if (is_named(member, "Global")) {
            return answer(Value::boolean(global_), as);
        }
        if (is_named(member, "Pattern")) {
            return answer(Value::text(pattern_), as);
        }
        return Value();
    }

    bool put(std::string_view member, const Value& value) override {
        if (is_named(member, "Pattern")) {
            const Value text = coerce(value, As::text);
            if (text.kind() != Value::Kind::text) {
                return false;
            }
            pattern_ = std::u16string(text.as_text());
            program_.reset();
            return true;
        }
        bool flag = false;
        bool* field = is_named(member, "IgnoreCase")  ? &ignore_case_
                      : is_named(member, "Multiline") ? &multiline_
                      : is_named(member, "Global")    ? &global_
                                                      : nullptr;
        if (!field || !to_flag(value, flag)) {
            return false;
        }
        if (field != &global_ && *field != flag) {
            program_.reset();
        }
        *field = flag;
        return true;
    }

    Value call(std::string_view method, std::span<const Value> args, As as) override {
        if (is_named(method, "Execute") && args.size() == 1) {
            return answer(execute(args[0]), as);
        }
        if (is_named(method, "Replace") && args.size() == 2) {
            return answer(replace(args[0], args[1]), as);
        }
        if (is_named(method, "Test") && args.size() == 1) {
            return answer(test(args[0]), as);
        }
        return Value();
    }

private:
    const Program* program() {
        if (!program_) {
            program_ = Program::compile(pattern_, ignore_case_, multiline_);
        }
        return program_.get();
    }

    // The subject as text (a value that is one already is shared, not
    // copied); nothing when it converts to none.
    static std::optional<Value> subject_of(const Value& value) {
        Value text = coerce(value, As::text);
        if (text.kind() != Value::Kind::text) {
            return std::nullopt;
        }
        return text;
    }

    Value execute(const Value& subject_value) {
        const Program* p = program();
        std::optional<Value> subject = subject_of(subject_value);
        if (!p || !subject) {
            return Value();
        }
        auto outcome = std::make_shared<Outcome>();
        outcome->subject = std::move(*subject);
        const std::u16string_view units = outcome->subject.as_text();
        std::vector<size_t>& all = outcome->offsets;
        const bool ok = p->scan(units, global_, [&](std::span<const size_t> offsets) {
            if (all.size() == ESTIMATE_AFTER * offsets.size()) {
                reserve_for_the_rest(all, offsets.size(), units.size(), offsets[1]);
            }
            all.insert(all.end(), offsets.begin(), offsets.end());
        });
        if (!ok) {
            return Value();
        }
        outcome->view.subject = units;
        outcome->view.groups = p->groups();
        outcome->view.offsets = outcome->offsets;
        return Value::object(std::make_shared<MatchCollection>(std::move(outcome)));
    }

    Value replace(const Value& subject_value, const Value& replacement_value) {
        const Program* p = program();
        const std::optional<Value> subject = subject_of(subject_value);
        const Value replacement = coerce(replacement_value, As::text);
        if (!p || !subject || replacement.kind() != Value::Kind::text) {
            return Value();
        }
        const std::u16string_view s = subject->as_text();
        std::u16string out;
        size_t copied = 0;
        const dialect::Replacement pieces(replacement.as_text(), p->groups());
        const bool ok = p->scan(s, global_, [&](std::span<const size_t> offsets) {
            out.append(s.substr(copied, offsets[0] - copied));
            pieces.append(out, s, offsets);
            copied = offsets[1];
        });
        if (!ok) {
            return Value();
        }
        out.append(s.substr(copied));
        return Value::text(std::move(out));
    }

    Value test(const Value& subject_value) {
        const Program* p = program();
        const std::optional<Value> subject = subject_of(subject_value);
        if (!p || !subject) {
            return Value();
        }
        bool found = false;
        if (!p->scan(subject->as_text(), false, [&](std::span<const size_t>) { found = true; })) {
            return Value();
        }
        return Value::boolean(found);
    }

    bool ignore_case_ = false;
    bool multiline_ = false;
    bool global_ = false;
    std::u16string pattern_;
    std::shared_ptr<const Program> program_;
};

// The component library has nothing to do here; the depth is kept so the
// calls stay balanced as on Windows.
class Pcre2Engine final : public Engine {
public:
    void init() override { ++depth_; }
    void uninit() override {
        long d = depth_.load();
        while (d > 0 && !depth_.compare_exchange_weak(d, d - 1)) {
        }
    }
    ObjectRef instantiate(std::string_view class_name) override {
        if (!is_named(class_name, REGEXP_CLASS)) {
            return nullptr;
        }
        return std::make_shared<RegExp>();
    }

private:
    std::atomic<long> depth_{0};
};

}  // namespace

std::shared_ptr<Engine> platform_engine() {
    static const std::shared_ptr<Engine> engine = std::make_shared<Pcre2Engine>();
    return engine;
}

}  // namespace qn::regexp

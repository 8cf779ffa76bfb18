#pragma once

#include "jp/readers/ReadProblem.h"

#include <optional>
#include <utility>

namespace vq::jp {

/**
 * What a reader of outside bytes gives: the value it read, or the problem that refused the input (never both).
 * Used like std::optional (has_value, *, ->), with the reason kept beside it.
 *
 * A value type; any thread.
 */
template <typename Value>
class ReadResult
{
public:
    /** The value read. */
    ReadResult(Value read) : value(std::move(read)) {}

    /** A refusal; `refusal` must be a problem. */
    ReadResult(ReadProblem refusal) : why(std::move(refusal)) { jassert(why.isProblem()); }

    bool has_value() const noexcept { return value.has_value(); }
    explicit operator bool() const noexcept { return has_value(); }

    Value& operator*() & { return *value; }
    const Value& operator*() const& { return *value; }
    Value&& operator*() && { return *std::move(value); }
    Value* operator->() { return &*value; }
    const Value* operator->() const { return &*value; }

    /** The value, or `fallback` when the input was refused. */
    Value valueOr(Value fallback) const& { return value.has_value() ? *value : std::move(fallback); }
    Value valueOr(Value fallback) && { return value.has_value() ? *std::move(value) : std::move(fallback); }

    /** Why the input was refused; no problem when it was read. */
    const ReadProblem& problem() const noexcept { return why; }

private:
    std::optional<Value> value;
    ReadProblem why;
};

} // namespace vq::jp

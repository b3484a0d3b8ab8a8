// A result or an error message. Errors a user or a file can cause travel as values of this type.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace ardeno {

// Carries either a result or an error message out of a call; callers test ok() first, then read
// value() or error().
struct Error {
    std::string message;
};

template <typename T>
class [[nodiscard]] Expected {
public:
    // Both constructors are implicit, so a function can return a plain value or makeError(...)
    // directly.
    Expected(T value) : v_(std::move(value)) {}
    Expected(Error error) : v_(std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // std::get throws std::bad_variant_access when an error is held.
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    const std::string& error() const { return std::get<1>(v_).message; }

private:
    std::variant<T, Error> v_;
};

// With no value to store, default construction means success.
template <>
class [[nodiscard]] Expected<void> {
public:
    Expected() = default;
    Expected(Error error) : error_(std::move(error.message)), failed_(true) {}
    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_; }

private:
    std::string error_;
    // Kept apart from the text, so an empty message still counts as a failure.
    bool failed_ = false;
};

inline Error makeError(std::string message) { return Error{std::move(message)}; }

}  // namespace ardeno

/*
 * Holds typed image metadata as a tree: a value is a number, text, bytes, an array or a nested
 * dictionary, and a dictionary maps keys to such values. Arrays and dictionaries sit behind owning
 * pointers because the two types contain each other, so copying, comparing and describing a value
 * recurse through its children. Lookups go through find, and the nested-dictionary accessors,
 * ensureDictionary and merge build on it and on set. Copies share nothing with their source, so a
 * dictionary can be edited without touching the one it came from.
 */
#include "platform/ImageProperties.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <numeric>
#include <set>
#include <sstream>

namespace ardeno {

// ---------------------------------------------------------------------------------------------
// PropertyValue

PropertyValue::PropertyValue(PropertyArray values) : v_(std::make_unique<PropertyArray>(std::move(values))) {}

PropertyValue::PropertyValue(PropertyDictionary dictionary)
    : v_(std::make_unique<PropertyDictionary>(std::move(dictionary))) {}

// The owning pointers make the variant non-copyable, so v_ starts as integer 0 and the assignment
// below clones the content.
PropertyValue::PropertyValue(const PropertyValue& other) { *this = other; }

// Moving out of an array or dictionary leaves the source with its kind but a null pointer. Give it
// a new value before copying, comparing or describing it, since those dereference the pointer.
PropertyValue::PropertyValue(PropertyValue&& other) noexcept : v_(std::move(other.v_)) {}

PropertyValue& PropertyValue::operator=(const PropertyValue& other) {
    if (this == &other) return *this;
    // The std::get indices here and in the other switches follow the order of Kind, which kind()
    // casts straight from the variant index. Reordering either the enum or the variant means
    // changing both.
    switch (other.kind()) {
        case Kind::Integer:
            v_ = std::get<0>(other.v_);
            break;
        case Kind::Real:
            v_ = std::get<1>(other.v_);
            break;
        case Kind::Text:
            v_ = std::get<2>(other.v_);
            break;
        case Kind::Data:
            v_ = std::get<3>(other.v_);
            break;
        case Kind::Array:
            v_ = std::make_unique<PropertyArray>(*other.array());
            break;
        case Kind::Dictionary:
            v_ = std::make_unique<PropertyDictionary>(*other.dictionary());
            break;
    }
    return *this;
}

PropertyValue& PropertyValue::operator=(PropertyValue&& other) noexcept {
    v_ = std::move(other.v_);
    return *this;
}

// Defaulted here, where PropertyDictionary is complete; the header declares the value class before
// that type is defined, and unique_ptr needs the full type to delete it.
PropertyValue::~PropertyValue() = default;

// Integers beyond 2^53 may be rounded in the conversion to double.
std::optional<double> PropertyValue::number() const {
    if (auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&v_)) return *d;
    return std::nullopt;
}

std::optional<std::int64_t> PropertyValue::integer() const {
    if (auto* i = std::get_if<std::int64_t>(&v_)) return *i;
    if (auto* d = std::get_if<double>(&v_)) {
        // The bound stays just under 2^63 (about 9.22e18), so the cast cannot overflow. 3.0 gives
        // 3, while 2.5, NaN and infinity give nothing.
        if (std::isfinite(*d) && std::trunc(*d) == *d && std::fabs(*d) < 9.2e18)
            return static_cast<std::int64_t>(*d);
    }
    return std::nullopt;
}

const PropertyArray* PropertyValue::array() const {
    auto* p = std::get_if<std::unique_ptr<PropertyArray>>(&v_);
    return p ? p->get() : nullptr;
}

const PropertyDictionary* PropertyValue::dictionary() const {
    auto* p = std::get_if<std::unique_ptr<PropertyDictionary>>(&v_);
    return p ? p->get() : nullptr;
}

PropertyDictionary* PropertyValue::dictionary() {
    auto* p = std::get_if<std::unique_ptr<PropertyDictionary>>(&v_);
    return p ? p->get() : nullptr;
}

// Kinds must match first, so integer 1 differs from real 1.0 although number() gives the same for
// both.
bool PropertyValue::operator==(const PropertyValue& other) const {
    if (kind() != other.kind()) return false;
    switch (kind()) {
        case Kind::Integer:
            return std::get<0>(v_) == std::get<0>(other.v_);
        case Kind::Real:
            return std::get<1>(v_) == std::get<1>(other.v_);
        case Kind::Text:
            return std::get<2>(v_) == std::get<2>(other.v_);
        case Kind::Data:
            return std::get<3>(v_) == std::get<3>(other.v_);
        case Kind::Array:
            return *array() == *other.array();
        case Kind::Dictionary:
            return *dictionary() == *other.dictionary();
    }
    return false;
}

std::string PropertyValue::description() const {
    switch (kind()) {
        case Kind::Integer:
            return std::to_string(std::get<0>(v_));
        case Kind::Real: {
            char buf[64];
            // Seventeen significant digits identify a double exactly, so 0.1 prints as
            // 0.10000000000000001. A whole real such as 2.0 prints as 2, just like an integer.
            std::snprintf(buf, sizeof buf, "%.17g", std::get<1>(v_));
            return buf;
        }
        case Kind::Text:
            return "\"" + std::get<2>(v_) + "\"";
        case Kind::Data:
            return "<" + std::to_string(std::get<3>(v_).size()) + " bytes>";
        case Kind::Array: {
            std::string s = "[";
            // A size above 1 means something already follows the bracket, so the comma is skipped
            // before the first element: [1, 2].
            for (const auto& v : *array()) s += (s.size() > 1 ? ", " : "") + v.description();
            return s + "]";
        }
        case Kind::Dictionary:
            return dictionary()->description();
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// PropertyDictionary

const PropertyValue* PropertyDictionary::find(std::string_view key) const {
    // The map's transparent comparator lets a string_view be looked up without building a
    // std::string.
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

PropertyValue* PropertyDictionary::find(std::string_view key) {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

void PropertyDictionary::set(std::string_view key, PropertyValue value) {
    auto it = entries_.find(key);
    if (it != entries_.end())
        it->second = std::move(value);
    else
        entries_.emplace(std::string(key), std::move(value));
}

bool PropertyDictionary::erase(std::string_view key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
}

const PropertyDictionary* PropertyDictionary::dictionary(std::string_view key) const {
    const PropertyValue* v = find(key);
    return v ? v->dictionary() : nullptr;
}

PropertyDictionary* PropertyDictionary::dictionary(std::string_view key) {
    PropertyValue* v = find(key);
    return v ? v->dictionary() : nullptr;
}

// Any other kind of value under the key is replaced and lost. The returned reference lasts until
// that entry is overwritten or erased.
PropertyDictionary& PropertyDictionary::ensureDictionary(std::string_view key) {
    if (PropertyDictionary* d = dictionary(key)) return *d;
    set(key, PropertyDictionary{});
    return *dictionary(key);
}

// Merging {A: {y: 3}} into {A: {x: 1, y: 2}} gives {A: {x: 1, y: 3}}. If either side is not a
// dictionary, the incoming value replaces the old one whole; arrays are not joined.
void PropertyDictionary::merge(const PropertyDictionary& other) {
    for (const auto& [key, value] : other) {
        PropertyDictionary* mine = dictionary(key);
        if (mine && value.dictionary())
            mine->merge(*value.dictionary());
        else
            set(key, value);
    }
}

std::string PropertyDictionary::description() const {
    std::string s = "{";
    for (const auto& [key, value] : entries_)
        s += (s.size() > 1 ? ", " : "") + key + ": " + value.description();
    return s + "}";
}

}  // namespace ardeno

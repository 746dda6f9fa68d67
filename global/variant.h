#pragma once
// The tagged value: Empty, a number, a string, a Boolean, a matrix, an array of tagged values,
// or a copy of any record of the data model. A record's fields can be read by name without
// regard to case ("metaphenopop" finds MetaPhenoPop). Asking a value for the wrong kind of
// content is "Type mismatch"; a field name the record does not have is "Object doesn't support
// this property or method" (438).
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "records.h"
#include "platform/platform.h"

namespace kervano {

inline constexpr int kErrNoSuchMember = 438;

class Variant;
using VariantArray = std::vector<Variant>;

using VariantValue =
    std::variant<std::monostate, double, i16, bool, std::string, Matrix, VariantArray, T_Point2, T_Individual2,
                 T_Family, T_Population, T_MetaPopulation, T_Phenotype, T_PhenoIndiv2, T_PhenoFam, T_PhenoPop,
                 T_MetaPhenoPop, T_MetaData, T_MorfoIndiv, T_MorfoFam, T_MorfoPop, T_MorfoMetaPopulation,
                 T_MorfoMultiMetaPopulation>;

class Variant {
public:
    Variant() = default;  // Empty
    Variant(double v) : value_(v) {}
    Variant(i16 v) : value_(v) {}
    Variant(bool v) : value_(v) {}
    Variant(std::string v) : value_(std::move(v)) {}
    Variant(const char* v) : value_(std::string(v)) {}
    template <class T>
        requires(!std::is_same_v<std::decay_t<T>, Variant> && std::is_constructible_v<VariantValue, T &&> &&
                 !std::is_arithmetic_v<std::decay_t<T>> && !std::is_pointer_v<std::decay_t<T>>)
    Variant(T&& record) : value_(std::forward<T>(record)) {}

    bool isEmpty() const { return std::holds_alternative<std::monostate>(value_); }
    template <class T>
    bool holds() const {
        return std::holds_alternative<T>(value_);
    }
    // The content as T: "Type mismatch" when it holds anything else.
    template <class T>
    const T& as() const {
        if (const T* p = std::get_if<T>(&value_)) return *p;
        raise(err::TypeMismatch);
    }
    template <class T>
    T& as() {
        if (T* p = std::get_if<T>(&value_)) return *p;
        raise(err::TypeMismatch);
    }
    // Moves the content out as T ("Type mismatch" otherwise), leaving this Empty.
    template <class T>
    T take() {
        T out = std::move(as<T>());
        value_ = std::monostate{};
        return out;
    }

    // The field of the record held, found by name without regard to case; array fields come as
    // a VariantArray of their elements, a configuration matrix as a Matrix. "Type mismatch" when
    // no record is held.
    Variant field(std::string_view name) const;
    // The type's name: "Empty", "Double", "Integer", "Boolean", "String", "Matrix", "Array" or the
    // record's name such as "T_MetaPhenoPop".
    std::string typeName() const;

    const VariantValue& value() const { return value_; }

private:
    VariantValue value_;
};

}  // namespace kervano

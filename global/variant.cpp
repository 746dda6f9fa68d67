/*
 * Gives access by name to the fields of the records a Variant can hold. A macro writes one table
 * per record type, pairing each field name with a function that wraps the field in a Variant.
 * Field lookup and type naming both visit the stored value and decide at compile time, by whether
 * a table exists for its type, how to treat it. Nested data are reached one step at a time: a
 * field that is a list comes back as an array of Variants, whose elements can be asked for their
 * own fields.
 */
#include "variant.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <utility>

namespace kervano {
namespace {

// Wraps copies of the items, so changing the result leaves the record as it was. An empty vector
// gives an empty array, not an Empty value.
template <class T>
Variant arrayOf(const std::vector<T>& items) {
    VariantArray out;
    out.reserve(items.size());
    for (const auto& item : items) out.emplace_back(item);
    return Variant(std::move(out));
}

template <class R>
struct Field {
    const char* name;
    std::function<Variant(const R&)> get;
};

// Declared but not defined for types in general: only the specialisations below have a name, and
// the Record concept relies on that.
template <class R>
struct FieldTable;

// The braces of a row do not shield its commas from the preprocessor, so the rows arrive as
// several arguments and __VA_ARGS__ puts them back together. The function-local static builds each
// table once, on first use.
#define KERVANO_FIELDS(Record, Name, ...)                       \
    template <>                                                 \
    struct FieldTable<Record> {                                 \
        static constexpr const char* name = Name;               \
        static const std::vector<Field<Record>>& fields() {     \
            static const std::vector<Field<Record>> f{__VA_ARGS__}; \
            return f;                                           \
        }                                                       \
    };

// A field can be read by name only if it has a row here. Vectors go through arrayOf; single
// values, and Matrixpoints as a whole, are wrapped directly. The name is free text that the
// compiler does not check against the member.
KERVANO_FIELDS(T_Point2, "T_Point2", {"x", [](const T_Point2& r) { return Variant(r.x); }},
               {"y", [](const T_Point2& r) { return Variant(r.y); }})
KERVANO_FIELDS(T_Individual2, "T_Individual2", {"Key", [](const T_Individual2& r) { return Variant(r.Key); }},
               {"Points", [](const T_Individual2& r) { return arrayOf(r.Points); }})
KERVANO_FIELDS(T_Family, "T_Family", {"Key", [](const T_Family& r) { return Variant(r.Key); }},
               {"Individual", [](const T_Family& r) { return arrayOf(r.Individual); }})
KERVANO_FIELDS(T_Population, "T_Population", {"Key", [](const T_Population& r) { return Variant(r.Key); }},
               {"Family", [](const T_Population& r) { return arrayOf(r.Family); }})
KERVANO_FIELDS(T_MetaPopulation, "T_MetaPopulation",
               {"File", [](const T_MetaPopulation& r) { return Variant(r.File); }},
               {"Key", [](const T_MetaPopulation& r) { return Variant(r.Key); }},
               {"Population", [](const T_MetaPopulation& r) { return arrayOf(r.Population); }})
KERVANO_FIELDS(T_Phenotype, "T_Phenotype", {"Value", [](const T_Phenotype& r) { return Variant(r.Value); }})
KERVANO_FIELDS(T_PhenoIndiv2, "T_PhenoIndiv2", {"Key", [](const T_PhenoIndiv2& r) { return Variant(r.Key); }},
               {"Phenotypes", [](const T_PhenoIndiv2& r) { return arrayOf(r.Phenotypes); }})
KERVANO_FIELDS(T_PhenoFam, "T_PhenoFam", {"Key", [](const T_PhenoFam& r) { return Variant(r.Key); }},
               {"PhenoIndiv", [](const T_PhenoFam& r) { return arrayOf(r.PhenoIndiv); }})
KERVANO_FIELDS(T_PhenoPop, "T_PhenoPop", {"Key", [](const T_PhenoPop& r) { return Variant(r.Key); }},
               {"PhenoFam", [](const T_PhenoPop& r) { return arrayOf(r.PhenoFam); }})
KERVANO_FIELDS(T_MetaPhenoPop, "T_MetaPhenoPop", {"File", [](const T_MetaPhenoPop& r) { return Variant(r.File); }},
               {"Key", [](const T_MetaPhenoPop& r) { return Variant(r.Key); }},
               {"Tipo", [](const T_MetaPhenoPop& r) { return Variant(r.Tipo); }},
               {"PhenoPop", [](const T_MetaPhenoPop& r) { return arrayOf(r.PhenoPop); }})
KERVANO_FIELDS(T_MetaData, "T_MetaData",
               {"MetaPhenoPop", [](const T_MetaData& r) { return arrayOf(r.MetaPhenoPop); }},
               {"MetaPopulation", [](const T_MetaData& r) { return arrayOf(r.MetaPopulation); }},
               {"FileName", [](const T_MetaData& r) { return Variant(r.FileName); }})
KERVANO_FIELDS(T_MorfoIndiv, "T_MorfoIndiv",
               {"Matrixpoints", [](const T_MorfoIndiv& r) { return Variant(r.Matrixpoints); }})
KERVANO_FIELDS(T_MorfoFam, "T_MorfoFam", {"MIndiv", [](const T_MorfoFam& r) { return arrayOf(r.MIndiv); }})
KERVANO_FIELDS(T_MorfoPop, "T_MorfoPop", {"MFam", [](const T_MorfoPop& r) { return arrayOf(r.MFam); }})
KERVANO_FIELDS(T_MorfoMetaPopulation, "T_MorfoMetaPopulation",
               {"MPop", [](const T_MorfoMetaPopulation& r) { return arrayOf(r.MPop); }})
KERVANO_FIELDS(T_MorfoMultiMetaPopulation, "T_MorfoMultiMetaPopulation",
               {"MMPop", [](const T_MorfoMultiMetaPopulation& r) { return arrayOf(r.MMPop); }})

#undef KERVANO_FIELDS

bool equalsNoCase(std::string_view a, std::string_view b) {
    // Sizes are compared first, so std::equal cannot run past the end of b: "key" matches "Key",
    // but "Keys" fails at once. The casts are needed because tolower is undefined for negative
    // char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// For a type such as double, FieldTable is incomplete and the expression is invalid, which makes
// the concept false instead of stopping the build.
template <class T>
concept Record = requires { FieldTable<T>::name; };

}  // namespace

// With a T_Point2 inside, "X" gives the value of x and "z" raises kErrNoSuchMember; with a double
// inside, any name raises TypeMismatch. The result is a new Variant, not a reference into this
// one.
Variant Variant::field(std::string_view name) const {
    return std::visit(
        [&](const auto& v) -> Variant {
            using T = std::decay_t<decltype(v)>;
            if constexpr (Record<T>) {
                // A linear search is enough, as the longest table has four rows.
                for (const auto& f : FieldTable<T>::fields())
                    if (equalsNoCase(f.name, name)) return f.get(v);
                raise(kErrNoSuchMember);
            } else {
                raise(err::TypeMismatch);
            }
        },
        value_);
}

std::string Variant::typeName() const {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            // The records are tested first, then the plain types. The last branch takes whatever
            // is left, so a type newly added to the variant would be called "Array" until it gets
            // a branch or a table of its own.
            if constexpr (Record<T>) return FieldTable<T>::name;
            else if constexpr (std::is_same_v<T, std::monostate>) return "Empty";
            else if constexpr (std::is_same_v<T, double>) return "Double";
            else if constexpr (std::is_same_v<T, i16>) return "Integer";
            else if constexpr (std::is_same_v<T, bool>) return "Boolean";
            else if constexpr (std::is_same_v<T, std::string>) return "String";
            else if constexpr (std::is_same_v<T, Matrix>) return "Matrix";
            else return "Array";
        },
        value_);
}

}  // namespace kervano

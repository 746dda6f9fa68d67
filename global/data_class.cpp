// KERVANO_DATA: the store itself, its counts and the text utilities it publishes.
#include <new>

#include "kervano_data.h"
#include "text_utils.h"

namespace kervano {
namespace {

// Families of every population of a dataset, in 16-bit arithmetic: "Subscript out of range"
// for a dataset without populations or a population without families, "Overflow" past 32 767.
template <class Pops, class FamiliesOf>
i16 familiesNumber(const Pops& pops, FamiliesOf familiesOf) {
    if (pops.empty()) raise(err::Subscript);
    i16 total = 0;
    for (const auto& pop : pops) {
        const auto& fams = familiesOf(pop);
        if (fams.empty()) raise(err::Subscript);
        // The upper bound is one less than the count: 3 families give 2, and 2 + 1 = 3. The sum is
        // formed in long long so that the range check is left to add16.
        total = add16(total, static_cast<long long>(upperBound16(fams.size())) + 1);
    }
    return total;
}

// Turns a runtime error or a failed allocation into -1; other exceptions pass through. With
// familiesNumber, a caller therefore sees -1 for missing data and for overflow alike, and never 0.
template <class F>
i16 orMinusOne(F&& count) {
    try {
        return count();
    } catch (const RuntimeError&) {
        return -1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

}  // namespace

void KERVANO_DATA::putMetaData(const Variant& vData) { store_ = vData.as<T_MetaData>(); }

Variant KERVANO_DATA::MetaData() const { return Variant(store_); }

bool KERVANO_DATA::InitiallizeMetaPhenoPop(const std::optional<Variant>& rudtMetaPhenoPop) {
    // Leaves exactly one element, blank unless an argument is given. The reset comes before the
    // conversion, so a conversion that throws leaves the blank element behind.
    store_.MetaPhenoPop.assign(1, T_MetaPhenoPop{});
    if (rudtMetaPhenoPop) store_.MetaPhenoPop[0] = rudtMetaPhenoPop->as<T_MetaPhenoPop>();
    return false;
}

i16 KERVANO_DATA::PopFamiliesNumber() {
    return orMinusOne([&] {
        // Only the first metapopulation is counted, and indexing a vector does not check its
        // range, so the empty case must be raised first.
        if (store_.MetaPopulation.empty()) raise(err::Subscript);
        return familiesNumber(store_.MetaPopulation[0].Population, [](const T_Population& p) -> const auto& {
            return p.Family;
        });
    });
}

i16 KERVANO_DATA::PhenoPopFamiliesNumber() {
    return orMinusOne([&] {
        if (store_.MetaPhenoPop.empty()) raise(err::Subscript);
        return familiesNumber(store_.MetaPhenoPop[0].PhenoPop, [](const T_PhenoPop& p) -> const auto& {
            return p.PhenoFam;
        });
    });
}

void KERVANO_DATA::miReplace(std::string& strline, const std::string& ch, i16 pos, i16 nsustit) {
    // The qualification is needed: the bare name would find this member and call it again.
    kervano::miReplace(strline, ch, pos, nsustit);
}

std::string KERVANO_DATA::GetFileName(std::string strPath) { return kervano::GetFileName(std::move(strPath)); }

void KERVANO_DATA::SeparatePathAndFileName(const std::string& FullPath, std::string* Path, std::string* FileName) {
    kervano::SeparatePathAndFileName(FullPath, Path, FileName);
}

bool KERVANO_DATA::IsSeparator(const std::string& Character) { return kervano::IsSeparator(Character); }

}  // namespace kervano

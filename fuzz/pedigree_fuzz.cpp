// libFuzzer target: the pedigree and specimen-id readers. Whatever the bytes, a pedigree read has
// every id once, parents that exist, an order with every animal after its parents and the
// generations that order gives; a refusal names the file. Anything else is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "genetics/animal/animal.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void checkPedigree(const kervano::Pedigree& p) {
    const int q = p.animals();
    check(static_cast<int>(p.sire.size()) == q && static_cast<int>(p.dam.size()) == q && static_cast<int>(p.line.size()) == q);
    check(static_cast<int>(p.order.size()) == q && static_cast<int>(p.generation.size()) == q && p.rows <= q);
    std::unordered_set<std::string> ids(p.ids.begin(), p.ids.end());
    check(static_cast<int>(ids.size()) == q);
    std::vector<char> placed(static_cast<std::size_t>(q), 0);
    for (int a : p.order) {
        check(a >= 0 && a < q && !placed[static_cast<std::size_t>(a)]);
        int generation = 0;
        for (int parent : {p.sire[static_cast<std::size_t>(a)], p.dam[static_cast<std::size_t>(a)]}) {
            if (parent < 0) continue;
            check(parent < q && parent != a && placed[static_cast<std::size_t>(parent)]);
            generation = std::max(generation, p.generation[static_cast<std::size_t>(parent)] + 1);
        }
        check(p.generation[static_cast<std::size_t>(a)] == generation);
        check((a < p.rows) == (p.line[static_cast<std::size_t>(a)] > 0));
        placed[static_cast<std::size_t>(a)] = 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why;
    if (const std::optional<kervano::Pedigree> p = kervano::pedigreeFromText(text, "input", why)) {
        checkPedigree(*p);
    } else {
        check(why.rfind("input", 0) == 0);
    }
    why.clear();
    if (const std::optional<kervano::SpecimenIds> ids = kervano::specimenIdsFromText(text, "input", why)) {
        std::unordered_set<std::string> keys, names;
        for (const auto& e : ids->entries) {
            check(kervano::canonicalKey(e.key) == e.key && !e.id.empty());
            check(keys.insert(e.key).second && names.insert(e.id).second);
        }
    } else {
        check(why.rfind("input", 0) == 0);
    }
    return 0;
}

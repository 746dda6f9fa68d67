#pragma once
// The keys of the imported specimens: from their ids when those are keys, else by the rules.
#include <functional>
#include <string>
#include <vector>

#include "imported_landmarks.h"

namespace kervano::exchange {

struct Grouped {
    std::size_t specimen = 0;  // its index among the specimens
    KeyNumbers key;
    std::vector<std::string> labels;  // what each rule found (population, family, individual)
    // With a replicate rule: the individual the specimen measures (its number in its family) and
    // the replicate's label; 0 and "" without.
    long replicateOf = 0;
    std::string replicateLabel;
};

// The key of every specimen, in the order the data library files them (see importInputs).
std::vector<Grouped> groupSpecimens(const std::vector<Specimen>& specimens, const std::vector<Input>& inputs,
                                    const ImportOptions& options);

// The positions of keys in the order the data library files them: populations, families within
// them, individuals within those, each in order of first appearance. A key that comes again is
// refused with the message repeated(first, again) gives.
std::vector<std::size_t> treeOrder(const std::vector<KeyNumbers>& keys,
                                   const std::function<std::string(std::size_t, std::size_t)>& repeated);

// "P.F.I".
std::string keyText(const KeyNumbers& key);

// The specimens with their keys, as OUT.groups.csv holds them; with a replicate rule, the
// individual each measures and its replicate's label too.
std::string groupsTable(const std::vector<Specimen>& specimens, const std::vector<Input>& inputs,
                        const std::vector<Grouped>& grouped);

}  // namespace kervano::exchange

/*
 * Keeps tree nodes in insertion order with unique keys, and words the population labels.
 */
#include "dataset_tree.h"

#include "platform/platform.h"

namespace kervano {

void DatasetTree::add(const std::string& parent, const std::string& key, const std::string& text,
                      int pictureNumber) {
    // Checked before the key is inserted, so a refused node leaves its key free.
    if (!parent.empty() && keys_.count(parent) == 0) throw RuntimeError(35601, "Element not found");
    if (!keys_.insert(key).second) throw RuntimeError(35602, "Key is not unique in collection");
    nodes_.push_back({key, text, pictureNumber, parent});
}

std::string populationText(const std::string& key, std::optional<std::size_t> unlistedFamilies) {
    std::string text = "Population " + key;
    // Key "A" with 3 unlisted families gives "Population A(3families)".
    if (unlistedFamilies) text += "(" + decimalText(static_cast<long long>(*unlistedFamilies)) + "families)";
    return text;
}

}  // namespace kervano

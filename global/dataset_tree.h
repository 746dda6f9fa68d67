#pragma once
// What the plug-in windows share: their dataset trees as plain values (each window builds its
// list of nodes from the data object and a tree control shows them as they are) and the save
// dialog.
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace kervano {

// The save dialog of each report names the report it saves (the distances' title, which both
// windows once gave every report, said something false of the others).
inline constexpr const char* kSaveDialogTitle = "Save distances file";
inline constexpr const char* kSaveRwaTitle = "Save relative warps report";
inline constexpr const char* kSaveUniformTitle = "Save uniform component report";
inline constexpr const char* kSaveHalfSibTitle = "Save half-sib ANOVA report";
inline constexpr const char* kSaveFullSibTitle = "Save full-sib ANOVA report";
inline constexpr const char* kSaveGMatrixTitle = "Save G matrix report";
inline constexpr const char* kSaveDialogExtension = "dat";

// Pictures of the tree, by number; 0 is no picture.
namespace picture {
inline constexpr int None = 0;
inline constexpr int Root = 1;
inline constexpr int Dataset = 2;
inline constexpr int Population = 3;
inline constexpr int Family = 4;
inline constexpr int Individual = 5;
inline constexpr int NoData = 6;
}  // namespace picture

struct TreeNode {
    std::string key;
    std::string text;
    int picture = picture::None;
    std::string parent;  // empty for the root
    bool operator==(const TreeNode&) const = default;
};

// Nodes in the order they were added, each under a parent added before it. Adding a key that is
// already there, or under a parent that is not, fails as the tree control does (35602 "Key is
// not unique in collection", 35601 "Element not found").
class DatasetTree {
public:
    void add(const std::string& parent, const std::string& key, const std::string& text, int pictureNumber);
    const std::vector<TreeNode>& nodes() const { return nodes_; }
    // The key the window selects once the tree is built ("" for none).
    std::string selectedKey;

private:
    std::vector<TreeNode> nodes_;
    std::unordered_set<std::string> keys_;
};

// The text of a population node: "Population " and its key, followed by "(N" "families)" when
// its families are not listed.
std::string populationText(const std::string& key, std::optional<std::size_t> unlistedFamilies);

// The family nodes under population node "D" + populationKey: "Family " and each key, or one
// "Empty" node keyed "F" + the population node's key when there is none.
template <class Families>
void addFamilyNodes(DatasetTree& tree, const std::string& populationKey, const Families& families) {
    const std::string parent = "D" + populationKey;
    if (families.empty()) {
        tree.add(parent, "F" + parent, "Empty", picture::None);
        return;
    }
    for (const auto& family : families) tree.add(parent, "D" + family.Key, "Family " + family.Key, picture::Family);
}

}  // namespace kervano

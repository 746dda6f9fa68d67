// TPS: a specimen starts at "LM=n" (2-D, "x y" lines) or "LM3=n" (3-D, "x y z" lines), followed
// by n coordinate lines; "CURVES=c" announces c blocks
// of "POINTS=m" and m coordinate lines, kept with their sizes so that their curves go into the
// curves table; ID=, IMAGE=, SCALE=, COMMENT= and any other tag describe the specimen they follow.
// OUTLINES= blocks are read past: outline points are no landmarks.
#include <cmath>
#include <optional>

#include "imported_landmarks.h"

namespace kervano::exchange {
namespace {

// "NAME=VALUE" with a name of letters and digits: the name upper-cased and the value trimmed.
struct Tag {
    std::string name;
    std::string_view value;
};

std::optional<Tag> tagOf(std::string_view line) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) return std::nullopt;
    const std::string_view name = trim(line.substr(0, eq));
    if (name.empty()) return std::nullopt;
    for (const char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return std::nullopt;
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return Tag{upper, trim(line.substr(eq + 1))};
}

// What a count line announced: coordinate lines (LM=, POINTS=) or POINTS= blocks (CURVES=,
// OUTLINES=), and how many are still to come.
struct Announced {
    long owed = 0;
    bool keep = true;  // the points are landmarks
    long line = 0;     // where it was announced
    std::string what;  // "LM=12"
    long count = 0;

    std::string comesAfter() const { return std::to_string(count - owed); }
};

class TpsReader {
public:
    TpsReader(const Source& source, const ImportOptions& options, std::vector<Specimen>& out)
        : source_(source), options_(options), out_(out) {}

    void read() {
        for (const Line& line : source_.lines) {
            const std::string_view text = trim(line.text);
            if (text.empty()) continue;
            if (block_.owed > 0) {
                coordinates(line, text);
            } else if (const auto tag = tagOf(text)) {
                onTag(line.number, *tag, text);
            } else {
                refuse(source_, line.number,
                       inQuotes(text) + " is neither a TAG= line nor a coordinate line announced by LM= or POINTS=; "
                                      "correct the line or the count before it");
            }
        }
        if (block_.owed > 0)
            refuse(source_, block_.line,
                   "the file ends after " + block_.comesAfter() + " of the " + std::to_string(block_.count) +
                       " points " + block_.what + " announces; the file may be cut short: complete it or correct the count");
        if (curves_.owed > 0) owedBlocks("the file ends");
        finishSpecimen();
    }

private:
    void coordinates(const Line& line, std::string_view text) {
        if (tagOf(text))
            refuse(source_, block_.line,
                   block_.what + " announces " + std::to_string(block_.count) + " points, but line " +
                       std::to_string(line.number) + " (" + inQuotes(text) + ") comes after " + block_.comesAfter() +
                       "; correct the count");
        const auto parts = words(text);
        const int d = current_->dimension;
        requireCoordinates(source_, line.number, parts, text, d,
                           specimenTag_ + " on line " + std::to_string(current_->line) + " makes",
                           std::string(d == 3 ? "a coordinate line 'x y z'" : "a coordinate line 'x y'") + " (" +
                               block_.what + " on line " + std::to_string(block_.line) + " announces " +
                               std::to_string(block_.count) + " of them); correct the line or the count");
        --block_.owed;
        // Read once the specimen is complete, so that a refusal can name it by its ID=.
        if (block_.keep) pending_.push_back({line.number, parts});
    }

    void onTag(long line, const Tag& tag, std::string_view text) {
        if (curves_.owed > 0 && tag.name != "POINTS") owedBlocks("line " + std::to_string(line) + " is " + inQuotes(text));
        if (tag.name == "LM" || tag.name == "LM3") {
            finishSpecimen();
            current_ = &startSpecimen(out_, source_, line);
            current_->dimension = tag.name == "LM3" ? 3 : 2;
            specimenTag_ = tag.name + "=";
            startBlock(line, tag, true);
            return;
        }
        if (!current_)
            refuse(source_, line, inQuotes(text) + " comes before the first LM= line; a TPS specimen starts with LM= (or LM3=): "
                                                 "check that this is a TPS file");
        if (tag.name == "CURVES" || tag.name == "OUTLINES") {
            curves_ = announce(line, tag, tag.name == "CURVES" && options_.curves);
        } else if (tag.name == "POINTS") {
            if (curves_.owed == 0)
                refuse(source_, line, "POINTS= outside the blocks announced by CURVES= or OUTLINES=; correct their "
                                      "count or remove the block");
            --curves_.owed;
            startBlock(line, tag, curves_.keep);
            if (curves_.keep) current_->curves.push_back({line, static_cast<std::size_t>(block_.count)});
        } else if (tag.name == "ID" || tag.name == "SCALE") {
            if (current_->field(tag.name))
                refuse(source_, line, "a second " + tag.name + "= for the specimen of line " +
                                          std::to_string(current_->line) + "; keep one");
            current_->fields.push_back({tag.name, std::string(tag.value)});
        } else {
            // IMAGE=, COMMENT= and tags of other programs: the last one of a name counts.
            auto& fields = current_->fields;
            if (const Field* f = current_->field(tag.name)) fields.erase(fields.begin() + (f - fields.data()));
            fields.push_back({tag.name, std::string(tag.value)});
        }
    }

    Announced announce(long line, const Tag& tag, bool keep) {
        const long n = declaredCount(source_, line, tag.value, tag.name + "=");
        return {n, keep, line, tag.name + "=" + std::to_string(n), n};
    }

    void startBlock(long line, const Tag& tag, bool keep) {
        block_ = announce(line, tag, keep);
        if (keep && pending_.size() + static_cast<std::size_t>(block_.count) > static_cast<std::size_t>(kMaxCount))
            refuse(source_, line, "specimen " + specimenName(*current_) +
                                      " would have more than 32 767 landmarks, more than Kervano holds; check the counts");
    }

    [[noreturn]] void owedBlocks(const std::string& instead) {
        refuse(source_, curves_.line,
               curves_.what + " announces " + std::to_string(curves_.count) + " POINTS= blocks, but " + instead +
                   " after " + curves_.comesAfter() + "; correct the count");
    }

    // The id, the landmarks, the scale and the checks once every line of a specimen is read.
    void finishSpecimen() {
        if (!current_) return;
        Specimen& s = *current_;
        current_ = nullptr;
        if (const Field* id = s.field("ID"))
            s.id = id->value;
        else if (const Field* image = s.field("IMAGE"))
            s.id = image->value;
        for (const Point& p : pending_) addLandmark(s, source_, p.line, p.coordinates, options_);
        pending_.clear();
        if (s.xy.empty())
            refuse(source_, s.line, "specimen " + specimenName(s) + " has no landmarks" +
                                        (options_.curves ? "" : " without its curves") + "; remove it or add them");
        if (!options_.applyScale) return;
        const Field* scale = s.field("SCALE");
        if (!scale || scale->value.empty())
            refuse(source_, s.line, "specimen " + specimenName(s) +
                                        " has no SCALE= value to apply; give every specimen one or leave out --apply-scale");
        const Number factor = parseNumber(scale->value);
        if (factor.status != Number::Ok || !(factor.value > 0))
            refuse(source_, s.line, "specimen " + specimenName(s) + ": SCALE= " + inQuotes(scale->value) +
                                        " is not a positive number; correct it or leave out --apply-scale");
        for (double& v : s.xy) {
            v *= factor.value;
            if (!std::isfinite(v))
                refuse(source_, s.line, "specimen " + specimenName(s) + ": a coordinate times SCALE= " +
                                            inQuotes(scale->value) + " is beyond the range of a double; check the scale");
        }
    }

    const Source& source_;
    const ImportOptions& options_;
    std::vector<Specimen>& out_;
    Specimen* current_ = nullptr;  // stays valid: nothing is appended to out_ while it is read
    Announced block_;   // coordinate lines
    Announced curves_;  // POINTS= blocks
    struct Point {
        long line;
        std::vector<std::string_view> coordinates;
    };
    std::string specimenTag_;  // "LM=" or "LM3=", as the current specimen started
    std::vector<Point> pending_;  // the landmarks of the current specimen, as written
};

}  // namespace

void readTps(const Source& source, const ImportOptions& options, std::vector<Specimen>& out) {
    TpsReader(source, options, out).read();
}

}  // namespace kervano::exchange

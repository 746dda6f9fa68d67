#pragma once
// Helpers shared by the data library's tests: fixtures, temporary folders and tree summaries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "global/global.h"
#include "platform/recording_ui.h"

#include "tests/support/scratch_dir.h"

namespace kervano::testing {

// A fixture file by name; a missing fixture fails the test at once.
inline std::string fixture(const std::string& name) {
    const std::string path = std::string(KERVANO_FIXTURES) + "/" + name;
    if (!std::filesystem::exists(path)) ADD_FAILURE() << "missing fixture " << path;
    return path;
}

// A fresh folder for one test, removed with everything in it.
using TempDir = test_support::ScratchDir;

// Lines joined with CR LF, the last one ended too.
inline std::string crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

// The file name the readers' messages use: the text after the last "\" or ":", so on this
// platform, where folders are separated by "/", the whole path.
inline std::string messageName(const std::string& path) {
    const auto at = path.find_last_of("\\:");
    return at == std::string::npos ? path : path.substr(at + 1);
}

inline std::string readerError(long long line, const std::string& path, const std::string& individual,
                               const std::string& description) {
    std::string text = "An error has ocurred reading line " + std::to_string(line) + " of " + messageName(path) + ": \n";
    if (!individual.empty()) text += "  - Individual No. " + individual + "\n";
    return text + "  - " + description + "\n";
}

// Why a reader stops at an individual line of more than three parts (parts of them), and at a key
// given before (the key as P.F.I, and the line it was first given on).
inline std::string longKey(int parts) {
    return "A key has three parts, population.family.individual (such as 1.2.3), and this one has " +
           std::to_string(parts) +
           ": number every specimen with three parts, or convert the file with 'kervano import' and rules "
           "(--population, --family, --individual) that read its parts";
}
inline std::string keyAgain(const std::string& key, long long firstLine) {
    return "The key " + key + " was given before, on line " + std::to_string(firstLine) +
           ", and would join two specimens into one: give every specimen a key of its own";
}

inline RecordedBox infoBox(const std::string& text) { return {text, 64, "KERVANO"}; }
// A refusal is an error: the stop icon, not the information icon.
inline RecordedBox errorBox(const std::string& text) { return {text, 16, "KERVANO"}; }
inline RecordedBox rejectedBox() { return errorBox("Incorrect file or format not supported by KERVANO."); }
inline RecordedBox fewPointsBox() { return infoBox("WARNING: You need more than three points for RWA and Uniform"); }

// "P key|F key|I key n|..." in dataset order, n the number of points or values.
inline std::string summary(const T_MetaPopulation& d) {
    std::string s;
    for (const auto& p : d.Population) {
        s += "P " + p.Key + "|";
        for (const auto& f : p.Family) {
            s += "F " + f.Key + "|";
            for (const auto& i : f.Individual) s += "I " + i.Key + " " + std::to_string(i.Points.size()) + "|";
        }
    }
    return s;
}

inline std::string summary(const T_MetaPhenoPop& d) {
    std::string s;
    for (const auto& p : d.PhenoPop) {
        s += "P " + p.Key + "|";
        for (const auto& f : p.PhenoFam) {
            s += "F " + f.Key + "|";
            for (const auto& i : f.PhenoIndiv) s += "I " + i.Key + " " + std::to_string(i.Phenotypes.size()) + "|";
        }
    }
    return s;
}

// A data object with the recording UI and a fixed current folder installed for the test.
struct DataFixture : ::testing::Test {
    RecordingUi ui;
    FixedSystem system{"/tmp/fixed/", "/fixed/current"};
    ScopedServices guard{&ui, &system};
    KERVANO_DATA data;

    i16 load(const std::string& path, bool external = false) {
        i16 kind = 99;
        EXPECT_FALSE(data.LoadDataFile(path, kind, external));
        return kind;
    }
};

}  // namespace kervano::testing

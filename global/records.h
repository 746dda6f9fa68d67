#pragma once
// The records of the data model, fields in declaration order. Arrays are vectors with lower
// bound 0; an array without elements is an empty vector. Copying a record copies it deeply.
#include <string>
#include <vector>

#include "matrix.h"

namespace kervano {

struct T_Point2 {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const T_Point2&) const = default;
};

struct T_Individual2 {
    std::string Key;
    std::vector<T_Point2> Points;
    bool operator==(const T_Individual2&) const = default;
};

struct T_Family {
    std::string Key;
    std::vector<T_Individual2> Individual;
    bool operator==(const T_Family&) const = default;
};

struct T_Population {
    std::string Key;
    std::vector<T_Family> Family;
    bool operator==(const T_Population&) const = default;
};

// A landmark dataset.
struct T_MetaPopulation {
    std::string File;
    std::string Key;
    std::vector<T_Population> Population;
    bool operator==(const T_MetaPopulation&) const = default;
};

struct T_Phenotype {
    double Value = 0.0;
    bool operator==(const T_Phenotype&) const = default;
};

struct T_PhenoIndiv2 {
    std::string Key;
    std::vector<T_Phenotype> Phenotypes;
    bool operator==(const T_PhenoIndiv2&) const = default;
};

struct T_PhenoFam {
    std::string Key;
    std::vector<T_PhenoIndiv2> PhenoIndiv;
    bool operator==(const T_PhenoFam&) const = default;
};

struct T_PhenoPop {
    std::string Key;
    std::vector<T_PhenoFam> PhenoFam;
    bool operator==(const T_PhenoPop&) const = default;
};

// The Tipo of a score dataset: relative-warp or uniform scores computed by the morphometry
// analyses, analysed column by column by the genetics plug-in.
inline constexpr const char* kScoreDatasetType = "RWA";

// A phenotype dataset; Tipo kScoreDatasetType marks shape scores.
struct T_MetaPhenoPop {
    std::string File;
    std::string Key;
    std::string Tipo;
    std::vector<T_PhenoPop> PhenoPop;
    bool operator==(const T_MetaPhenoPop&) const = default;
};

// A landmark dataset of either dimension, laid out as the data model's tree: an individual holds
// its configuration as a k x Dimension matrix, row = landmark, columns x, y (and z). A
// three-dimensional points file fills one of Dimension 3; the analyses of space take it.
struct LandmarkIndividual {
    std::string Key;
    Matrix Points;  // k x Dimension
    bool operator==(const LandmarkIndividual&) const = default;
};

struct LandmarkFamily {
    std::string Key;
    std::vector<LandmarkIndividual> Individual;
    bool operator==(const LandmarkFamily&) const = default;
};

struct LandmarkPopulation {
    std::string Key;
    std::vector<LandmarkFamily> Family;
    bool operator==(const LandmarkPopulation&) const = default;
};

struct LandmarkDataset {
    std::string File;
    std::string Key;
    int Dimension = 3;  // 2 or 3: the columns of every configuration
    std::vector<LandmarkPopulation> Population;
    bool operator==(const LandmarkDataset&) const = default;
};

// The File of a score dataset of uniform scores: both shape analyses mark their scores with the
// same Tipo, and this tells the genetics reports to call them U1 and U2, not RW1 and RW2.
inline constexpr const char* kUniformScoresFile = "Uniform";

// What the scores of a score dataset are called, axis m being the name and m: "U" for uniform
// scores, "RW" for relative warps.
inline std::string scoreAxisName(const T_MetaPhenoPop& dataset) {
    return dataset.Tipo == kScoreDatasetType && dataset.File == kUniformScoresFile ? "U" : "RW";
}

// The whole store of the data object.
struct T_MetaData {
    std::vector<T_MetaPhenoPop> MetaPhenoPop;
    std::vector<T_MetaPopulation> MetaPopulation;
    std::string FileName;
    // The landmark datasets of three-dimensional points files, keyed as MetaPopulation's. A
    // store holds landmarks of one dimension at a time: while dataset 0 here has populations,
    // MetaPopulation's dataset 0 has none, and the other way round.
    std::vector<LandmarkDataset> SpaceLandmarks;
    bool operator==(const T_MetaData&) const = default;
};

// The matrix tree that mirrors the landmark tree for the shape analyses.
struct T_MorfoIndiv {
    Matrix Matrixpoints;  // k x 2: row = landmark, column 0 = x, column 1 = y
    bool operator==(const T_MorfoIndiv&) const = default;
};

struct T_MorfoFam {
    std::vector<T_MorfoIndiv> MIndiv;
    bool operator==(const T_MorfoFam&) const = default;
};

struct T_MorfoPop {
    std::vector<T_MorfoFam> MFam;
    bool operator==(const T_MorfoPop&) const = default;
};

struct T_MorfoMetaPopulation {
    std::vector<T_MorfoPop> MPop;
    bool operator==(const T_MorfoMetaPopulation&) const = default;
};

struct T_MorfoMultiMetaPopulation {
    std::vector<T_MorfoMetaPopulation> MMPop;
    bool operator==(const T_MorfoMultiMetaPopulation&) const = default;
};

}  // namespace kervano

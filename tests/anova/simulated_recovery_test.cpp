// The ANOVA recovers what the simulator put in: heritability and QST of body length on large
// simulated designs, within their sampling error.
//
// Tolerances: 4 standard errors of the estimate (two-sided, a normal estimate strays that far
// about once in 16 000 runs; the seeds are fixed, so each run is deterministic). The standard
// errors are the large-sample ones of the balanced nested design with normal effects, F families
// of n individuals in each of a populations (dff = a(F - 1) among-family, dfw = aF(n - 1)
// within-family degrees of freedom, sigma_w^2 = Vwithin, sigma_f^2 = Vfam, EMSf = sigma_w^2 +
// n sigma_f^2):
// - intraclass correlation t = Vfam / (Vfam + Vwithin):
//   SE(t) = sqrt(2 (1 - t)^2 (1 + (n - 1) t)^2 / (n (n - 1) dff)), and h2 = factor * t;
// - Vfam^ = (MSf - MSw) / n: Var = (2 EMSf^2 / dff + 2 sigma_w^4 / dfw) / n^2;
// - Vpop^ = (MSpop - MSf) / (nF) with fixed population effects of variance Vpop: the population
//   means scatter with tau^2 = EMSf / (nF), so Var = (2 tau^4 + 4 tau^2 Vpop) / (a - 1) +
//   2 EMSf^2 / (dff (nF)^2), and Cov(Vpop^, Vfam^) = -Var(MSf) / (n nF);
// - QST = Vpop / (Vpop + 2 factor Vfam) by the delta method from the two above.
#include <gtest/gtest.h>

#include <cmath>

#include "data/simulator.h"
#include "genetics/anova/anova.h"
#include "platform/recording_ui.h"
#include "tests/anova/anova_test_support.h"

namespace kervano {
namespace {

T_MetaPhenoPop phenotypesOf(const sim::Simulation& s) {
    const std::string dataset(1, '0');
    T_MetaPhenoPop d{{}, dataset, {}, {}};
    for (const sim::Specimen& sp : s.specimens) {
        const auto number = [](int n) { return static_cast<std::size_t>(n); };
        if (sp.family == 1 && sp.individual == 1)
            d.PhenoPop.push_back({testing::childKey(dataset, number(sp.population)), {}});
        T_PhenoPop& pop = d.PhenoPop.back();
        if (sp.individual == 1) pop.PhenoFam.push_back({testing::childKey(pop.Key, number(sp.family)), {}});
        T_PhenoFam& fam = pop.PhenoFam.back();
        fam.PhenoIndiv.push_back({testing::childKey(fam.Key, number(sp.individual)), {{sp.length}, {sp.weight}}});
    }
    return d;
}

struct Expected {
    double h2, seH2, qst, seQst, seH2Population;
};

Expected sampling(const sim::SimulationSettings& s) {
    const double a = s.populations, F = s.families, n = s.individuals;
    const double factor = s.halfSib ? 4.0 : 2.0;
    const double vw = s.length.vwithin, vf = s.length.vfam, vp = s.length.vpop;
    const double dff = a * (F - 1), dfw = a * F * (n - 1);
    const double t = vf / (vf + vw);
    const auto seT = [&](double df) {
        return std::sqrt(2 * (1 - t) * (1 - t) * (1 + (n - 1) * t) * (1 + (n - 1) * t) / (n * (n - 1) * df));
    };
    const double emsf = vw + n * vf;
    const double varMsf = 2 * emsf * emsf / dff;
    const double varVf = (varMsf + 2 * vw * vw / dfw) / (n * n);
    const double tau2 = emsf / (n * F);
    const double varVp = (2 * tau2 * tau2 + 4 * tau2 * vp) / (a - 1) + varMsf / ((n * F) * (n * F));
    const double cov = -varMsf / (n * n * F);
    const double D = vp + 2 * factor * vf;
    const double gp = 2 * factor * vf / (D * D), gf = -2 * factor * vp / (D * D);
    Expected e;
    e.h2 = factor * t;
    e.seH2 = factor * seT(dff);
    e.seH2Population = factor * seT(F - 1);
    e.qst = vp / D;
    e.seQst = std::sqrt(gp * gp * varVp + gf * gf * varVf + 2 * gp * gf * cov);
    return e;
}

TEST(SimulatedRecovery, HeritabilityAndQstOfBodyLength) {
    struct Case {
        const char* name;
        bool halfSib;
        sim::Components length;
        std::uint64_t seed;
        bool checkQst;
    };
    const std::vector<Case> cases = {
        {"half sibs, h2 0.4", true, {4.0, 1.0, 9.0}, 11, true},
        {"full sibs, h2 0.4", false, {4.0, 1.0, 4.0}, 12, true},
        {"half sibs, no family variance", true, {4.0, 0.0, 10.0}, 13, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimulationSettings s;
        s.populations = 20;
        s.families = 100;
        s.individuals = 10;
        s.landmarks = 4;
        s.halfSib = c.halfSib;
        s.length = c.length;
        s.seed = c.seed;
        const sim::Simulation simulation = sim::simulate(s);
        ASSERT_EQ(simulation.specimens.size(), 20000u);

        testing::ScratchDir dir;
        RecordingUi ui;
        FixedSystem system("/tmp/", "/tmp");
        ScopedServices guard(&ui, &system);
        T_PopulationAnova pa;
        T_MetaPopAnova ma;
        ASSERT_TRUE(CalculateNestedAnova(dir.file("r.dat"), phenotypesOf(simulation), pa, ma,
                                         c.halfSib ? "half" : "full", 1));
        EXPECT_TRUE(ui.boxes.empty());

        const Expected e = sampling(s);
        const double factor = c.halfSib ? 4.0 : 2.0;
        const double h2 = factor * ma.VAmongFam / (ma.VAmongFam + ma.VWithin);
        EXPECT_NEAR(h2, e.h2, 4 * e.seH2) << "SE " << e.seH2;
        // The per-population heritabilities scatter around the same value.
        double meanH2 = 0;
        for (double h : pa.Heritability) meanH2 += h / static_cast<double>(pa.Heritability.size());
        EXPECT_NEAR(meanH2, e.h2, 4 * e.seH2Population / std::sqrt(20.0));
        EXPECT_NEAR(ma.VWithin, s.length.vwithin, 4 * s.length.vwithin * std::sqrt(2.0 / (20 * 100 * 9)));
        if (c.checkQst) {
            EXPECT_NEAR(ma.QST, e.qst, 4 * e.seQst) << "SE " << e.seQst;
        }
    }
}

}  // namespace
}  // namespace kervano

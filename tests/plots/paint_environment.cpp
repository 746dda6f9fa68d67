// The painting the pictures need, set up once per test program as the batch front end sets it
// up: GuiForPainting on the offscreen platform.
#include <gtest/gtest.h>

#include <memory>

#include "plots/plots.h"

namespace {

class PaintEnvironment : public ::testing::Environment {
public:
    void SetUp() override { painting_ = std::make_unique<kervano::plots::GuiForPainting>(); }
    void TearDown() override { painting_.reset(); }

private:
    std::unique_ptr<kervano::plots::GuiForPainting> painting_;
};

[[maybe_unused]] ::testing::Environment* const kPainting = ::testing::AddGlobalTestEnvironment(new PaintEnvironment);

}  // namespace

#pragma once
// The quasi-Newton search the likelihood fits share.
#include <functional>
#include <vector>

namespace kervano::mv {

// f at theta, and its gradient in grad; infinity where f is not defined.
using Objective = std::function<double(const std::vector<double>& theta, std::vector<double>& grad)>;

// Minimises the objective from theta (changed in place) by BFGS with a backtracking line search;
// iterations receives the steps taken. True when converged (see minimise.cpp).
bool minimise(const Objective& objective, std::vector<double>& theta, int& iterations);

}  // namespace kervano::mv

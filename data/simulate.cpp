// simulate: writes sample data with known variance components (simulate --help).
#include <iostream>
#include <string>
#include <vector>

#include "simulator.h"

int main(int argc, char** argv) {
    return kervano::sim::runSimulate(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}

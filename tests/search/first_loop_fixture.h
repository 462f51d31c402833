// tests/fixtures/search/first_loop.csv: 60 rows of y, x1, x2, x3 and a weight column w.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/session.h"

namespace search_test {

// Columns of the fixture in file order: y, the three predictors in x, then the weights.
struct FirstLoopData {
    // Braces make three empty columns, one per predictor, not one column holding 3.
    std::vector<velmora::RealVec> x{3};
    velmora::RealVec y, w;
};

inline FirstLoopData ReadFirstLoopData() {
    FirstLoopData d;
    std::ifstream in(std::string(VELMORA_FIXTURES) + "/search/first_loop.csv");
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string cell;
        std::vector<velmora::Real> v;
        while (std::getline(row, cell, ',')) v.push_back(std::stold(cell));
        // Any line without exactly five cells is skipped whole, so all five columns keep one
        // length.
        if (v.size() != 5) continue;
        d.y.push_back(v[0]);
        for (int c = 0; c < 3; ++c) d.x[c].push_back(v[1 + c]);
        d.w.push_back(v[4]);
    }
    return d;
}

}  // namespace search_test

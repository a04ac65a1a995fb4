// The library functions of the colouring formulas, each behind one small
// function: the only calls of std::log and std::sin in the evaluator.
#include <cmath>

#include "point_formula.h"

double point_log(double m) { return std::log(m); }

double point_sin(double m) { return std::sin(m); }

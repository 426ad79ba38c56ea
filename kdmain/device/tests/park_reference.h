// A small reference of the parking impact analysis, written again from the
// formulas (features, the trees of stages 1 and 4, the direction record and
// the notice), to check the device's analysis on golden windows.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

namespace ref {

using Window = std::vector<std::array<double, 3>>;   // offset-free samples in g

// One tree as its table gives it: node -> {field, threshold, if true, if false};
// targets below 0 are labels (-label).
struct Node {
    std::string field;
    double threshold;
    int ifTrue;
    int ifFalse;
};
using Tree = std::map<int, Node>;

// The trees the analysis gives in full: stage 1 of both sets, stage 4 of the DA280 set.
const Tree& Stage1Bma253();
const Tree& Stage1Da280();
const Tree& Stage4Da280();

// Every root-to-leaf path of a tree: the nodes with the side taken, and the label.
struct Step {
    int node;
    bool taken;
};
struct Path {
    std::vector<Step> steps;
    int label;
};
std::vector<Path> Paths(const Tree& tree);

// Feature values by field name.
using Features = std::map<std::string, double>;
Features ComputeFeatures(const Window& window);
// The label of a tree for the features.
int Evaluate(const Tree& tree, const Features& features);

// The class the analysis decides, as far as the full trees tell: 5 for a
// strong window, 4 when stage 1 and stage 4 say so, 0 when the later stages decide.
int Classify(const Window& window, int kind, Features* features);

struct Direction {
    double magPeak = 0;
    double magPeakIndex = 0;
    double lobeIndex[3] = {0, 0, 0};
    double lobeValue[3] = {0, 0, 0};
    double lobeSum[3] = {0, 0, 0};
    double angleDegrees = 0;
    int direction = 0;
    int position[3] = {0, 0, 0};
    double confidence = 0;
};
// The direction analysis with the calibration deviations per axis.
Direction Decide(const Window& window, int accidentClass, int kind, const double deviation[3]);
// The seven notice bytes of a decided event.
std::array<int, 7> Notice(const Direction& direction);

}  // namespace ref

// The impact feature record and the staged decision trees that classify it.
#pragma once

// The waveform features of an analysis window (main axis, then minor axis).
typedef struct {
#define FEATURE(type, name) type name;
#include "impact_feature.def"
#undef FEATURE
} IMPACT_FEATURE;

// Field numbers of the record, in its order.
enum IMPACT_FEATURE_ID {
#define FEATURE(type, name) FEAT_##name,
#include "impact_feature.def"
#undef FEATURE
    FEAT_COUNT
};

#define IMPACT_SET_BOTH 0
#define IMPACT_SET_BMA253 1
#define IMPACT_SET_DA280 2

#define IMPACT_TEST_LT 0   // field < threshold (ints compared as doubles)
#define IMPACT_TEST_LE 1   // int field <= bound

#define IMPACT_ORIGIN_PRODUCT 0
#define IMPACT_ORIGIN_OURS 1

// One node: a test with its two targets (a node >= 0, or a label as its
// negative), or a leaf (field -1, the label in ifTrue as a negative).
typedef struct {
    int set;
    int stage;
    int node;
    int field;
    int test;
    double threshold;
    int ifTrue;
    int ifFalse;
    int origin;
} IMPACT_TREE_NODE;

// Label of the tree of `stage` (1-5); 0 for another stage or a broken tree.
int process_dt_bma253(IMPACT_FEATURE feat, int stage);
int process_dt_da280b(IMPACT_FEATURE feat, int stage);

// The whole table, and the name and value of a field (for logs and tests).
const IMPACT_TREE_NODE* ImpactTreeNodes(int* count);
const char* ImpactFeatureName(int field);
double ImpactFeatureValue(const IMPACT_FEATURE* feat, int field);
int ImpactFeatureIsInt(int field);

/*
 * Classifies an impact by walking a decision tree stored as table rows, which the preprocessor
 * builds from a definition list. The two process_dt functions choose the chip's set, and
 * ImpactTreeEvaluate follows the rows of one stage from node 0 until it meets a label. Feature
 * values are fetched by field number through a table of offsets. A result of 0 means that no label
 * was reached.
 */
#include "impact_tree.h"

#include <cstddef>
#include <type_traits>

#define N(k) (k)
// Leaves share the child columns with node numbers and are told apart by sign, so labels must be
// above 0: L(3) is stored as -3, while L(0) would read as node 0.
#define L(k) (-(k))
#define LT IMPACT_TEST_LT
#define LE IMPACT_TEST_LE
#define PRODUCT IMPACT_ORIGIN_PRODUCT
#define OURS IMPACT_ORIGIN_OURS
#define BMA253 IMPACT_SET_BMA253
#define DA280 IMPACT_SET_DA280
#define BOTH IMPACT_SET_BOTH

static const IMPACT_TREE_NODE impactTreeTable[] = {
#define IMPACT_NODE(set, stage, node, field, test, threshold, ifTrue, ifFalse, origin) \
    {set, stage, node, FEAT_##field, test, threshold, ifTrue, ifFalse, origin},
#define IMPACT_LEAF(set, stage, node, label, origin) {set, stage, node, -1, LT, 0.0, -(label), -(label), origin},
#include "impact_trees.def"
#undef IMPACT_NODE
#undef IMPACT_LEAF
};

#undef N
#undef L
#undef LT
#undef LE
#undef PRODUCT
#undef OURS
#undef BMA253
#undef DA280
#undef BOTH

typedef struct {
    const char* name;
    size_t offset;
    int isInt;
} IMPACT_FIELD;


// Indexed by FEAT_ number, so the entries must stand in the same order as those constants.
static const IMPACT_FIELD impactFields[FEAT_COUNT] = {
#define FEATURE(type, name) {#name, offsetof(IMPACT_FEATURE, name), std::is_same<type, int>::value ? 1 : 0},
#include "impact_feature.def"
#undef FEATURE
};

#define IMPACT_TREE_ROWS (static_cast<int>(sizeof(impactTreeTable) / sizeof(impactTreeTable[0])))
// More steps than any tree has levels: a table with a loop ends as broken.
#define IMPACT_TREE_MAX_STEPS 64

const IMPACT_TREE_NODE* ImpactTreeNodes(int* count)
{
    if (count != nullptr) *count = IMPACT_TREE_ROWS;
    return impactTreeTable;
}

const char* ImpactFeatureName(int field)
{
    if (field < 0 || field >= FEAT_COUNT) return "";
    return impactFields[field].name;
}

int ImpactFeatureIsInt(int field)
{
    if (field < 0 || field >= FEAT_COUNT) return 0;
    return impactFields[field].isInt;
}

double ImpactFeatureValue(const IMPACT_FEATURE* feat, int field)
{
    if (feat == nullptr || field < 0 || field >= FEAT_COUNT) return 0.0;
    const char* base = reinterpret_cast<const char*>(feat) + impactFields[field].offset;
    if (impactFields[field].isInt) return static_cast<double>(*reinterpret_cast<const int*>(base));
    return *reinterpret_cast<const double*>(base);
}

// The first match in table order wins, whether it belongs to the given set or to both.
static const IMPACT_TREE_NODE* ImpactTreeFind(int set, int stage, int node)
{
    for (int i = 0; i < IMPACT_TREE_ROWS; i++) {
        const IMPACT_TREE_NODE* row = &impactTreeTable[i];
        if (row->stage == stage && row->node == node && (row->set == set || row->set == IMPACT_SET_BOTH)) return row;
    }
    return nullptr;
}

static int ImpactTreeEvaluate(const IMPACT_FEATURE* feat, int set, int stage)
{
    if (stage < 1 || stage > 5) return 0;
    int node = 0;
    for (int step = 0; step < IMPACT_TREE_MAX_STEPS; step++) {
        const IMPACT_TREE_NODE* row = ImpactTreeFind(set, stage, node);
        if (row == nullptr) return 0;
        // A row without a field is a leaf in its own right; both its children hold the negated
        // label.
        if (row->field < 0) return -row->ifTrue;
        double value = ImpactFeatureValue(feat, row->field);
        bool holds;
        if (row->test == IMPACT_TEST_LE && impactFields[row->field].isInt) {
            // Integer fields compare against the threshold with its fraction cut off: for 2.5, a
            // value of 2 holds and 3 does not.
            holds = static_cast<int>(value) <= static_cast<int>(row->threshold);
        } else {
            holds = value < row->threshold;   // false for a value that is not a number
        }
        // A negative target ends the walk with its label, so -3 returns 3; otherwise it is the
        // next node of the same stage.
        int target = holds ? row->ifTrue : row->ifFalse;
        if (target < 0) return -target;
        node = target;
    }
    return 0;
}

int process_dt_bma253(IMPACT_FEATURE feat, int stage)
{
    return ImpactTreeEvaluate(&feat, IMPACT_SET_BMA253, stage);
}

int process_dt_da280b(IMPACT_FEATURE feat, int stage)
{
    return ImpactTreeEvaluate(&feat, IMPACT_SET_DA280, stage);
}

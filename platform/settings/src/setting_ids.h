// Names for the setting ids of the table, for the store's own sources and tests.
#pragma once

enum SettingId : int {
#define X(id, name, defaultValue, lowest, highest, what) SETID_##name = id,
#include "setting_table.def"
#undef X
};

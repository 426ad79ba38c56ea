// Stand-in for the maker's settings store: ints under int ids, with defaults.
#pragma once

int SettingSetDebeg(int owner, const char* model, const char* tag);
int SettingBackupLoad();       // > 0 only when a valid stored copy was loaded
int SettingLoad(int mode);     // 0 after a normal load; > 0: another model's settings
int IsSystemSettingLoad();
int SettingSave(int flag);
int CloseSetting(int final);
int MakeDefaultSetting();
int SetSettingUpdate();
int IsSettingUpdate();
int ClearSettingUpdate();

int GetSettingValue(int id);
int SaveSettingValue(int id, int value);
int GetSettingDefaultValue(int id);

// The recording-integrity report: which recordings named in the user-data
// log are gone from the card (written to the card's delete list), and which
// event and manual recordings changed since the last report (their size, or
// whether the repair tool's test mode finds them complete).
#pragma once

#include "screen_app.h"
#include "window_base.h"

#define KS_INTEGRITY_ENTRY_MAX 30000
#define KS_INTEGRITY_NAME_MAX 128
#define KS_INTEGRITY_LOG "/mnt/userdata/logfile.txt"
#define KS_INTEGRITY_DELETE_LIST "delete_list.txt"
#define KS_INTEGRITY_LAST_REPORT "integrity_report.txt"

enum { KS_STATUS_OK = 0, KS_STATUS_DELETED = 1, KS_STATUS_CHANGED = 2 };

typedef struct {
    char name[KS_INTEGRITY_NAME_MAX];
    int status;
} KS_INTEGRITY_ENTRY;

class CKSIntegrity : public CScreenApp {
public:
    CKSIntegrity(int id, const char* name, void* surface, void** fonts);
    ~CKSIntegrity() override;

    int Exit() override;
    int Reset(void* surface, void** fonts) override;
    int Reload() override;
    int onKeyEvent(KEY_MESSAGE message) override;
    int onTimerEvent(TIMER_MESSAGE message) override;
    int onMouseEvent(MOUSE_MESSAGE message) override;
    int onUserEvent(USER_MESSAGE message) override;
    // 1 delete report, 2 change report, 3 both.
    virtual int Reload(int type);
    void SetStartApp(int app);

    int DeleteIntegirity();
    int ChangeIntegirity();
    int NamePatternMatch(const char* pattern, const char* name);

    int GetEntryCount() const { return m_count; }
    const KS_INTEGRITY_ENTRY* GetEntry(int i) const { return i >= 0 && i < m_count ? m_entries[i] : nullptr; }
    int GetOkCount() const { return m_ok; }
    int GetFailCount() const { return m_fail; }
    int GetDeleteResult() const { return m_deleteResult; }
    int GetChangeResult() const { return m_changeResult; }

private:
    void FreeEntries();
    void ShowWindow(CWindowBase* window);
    KS_INTEGRITY_ENTRY* NewEntry(const char* name, int status);

    int m_count, m_ok, m_fail;
    int m_listTop;
    KS_INTEGRITY_ENTRY** m_entries;
    int m_startApp;
    int m_deleteResult, m_changeResult;
    CWindowBase* m_window;
};

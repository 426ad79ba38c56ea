/*
 * Checks the recordings on the card in two ways and shows the result. The deletion check walks a
 * log of paths and finds those whose file is gone; the change check compares the size and
 * completeness of each recording with the report saved by the previous run. Reload(type) drives
 * it: it shows a waiting window, runs the chosen checks and replaces the window with the report.
 * Both checks fill the same entry table and counters, so the entries of one must be freed before
 * the other starts.
 */
#include "ks_integrity.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app_list.h"
#include "board.h"
#include "file_scan.h"
#include "gui.h"
#include "gui_ipc.h"
#include "gui_msg.h"
#include "placeholder_wnd.h"
#include "platform_util.h"

namespace {

const char* const kCard = "/mnt/mmc";
const char* const kDashes = "-------------------------------------------------------";

// What the last change report found of one recording.
struct KS_LAST {
    long long size;
    int complete;   // 1 complete, 0 not, -1 unknown
};

// Each line holds a key, a size and a completeness value, such as "Event/a.avi 1048576 1". Lines
// that do not give all three are ignored, and a repeated key keeps its last line. A missing file
// gives an empty map, which makes the change check treat every recording as new.
std::map<std::string, KS_LAST> ReadLastReport(const std::string& host)
{
    std::map<std::string, KS_LAST> last;
    FILE* file = fopen(host.c_str(), "r");
    if (file == nullptr) return last;
    char line[512];
    while (fgets(line, sizeof(line), file) != nullptr) {
        char name[300];
        long long size = 0;
        int complete = -1;
        // The width 299 leaves room for the terminator in name.
        if (sscanf(line, "%299s %lld %d", name, &size, &complete) == 3) last[name] = KS_LAST{size, complete};
    }
    fclose(file);
    return last;
}

// The repair tool's test mode: 1 when it finds the recording complete, 0 when
// not, -1 when it could not be run.
int Complete(const char* path)
{
    // A negative status means the tool did not run and is kept apart as -1, so that it is not
    // mistaken for an incomplete recording.
    int status = BoardRunArgv({std::string(GetCurrPath()) + "/avimend", path, "1"});
    return status < 0 ? -1 : status == 0 ? 1 : 0;
}

}  // namespace

CKSIntegrity::CKSIntegrity(int id, const char* name, void* surface, void** fonts)
    : CScreenApp(id, name, surface, fonts, "BB_DEBUG_KSINTEGRITY"), m_count(0), m_ok(0), m_fail(0), m_listTop(0),
      m_entries(nullptr), m_startApp(1), m_deleteResult(0), m_changeResult(0), m_window(nullptr)
{
}

CKSIntegrity::~CKSIntegrity()
{
    CKSIntegrity::Exit();
}

void CKSIntegrity::SetStartApp(int app)
{
    m_startApp = app;
    AppDebug(0, "SetStartApp(%d)\n", app);
}

// Notes the recording app as the start app, then enters the integrity screen. The checks run only
// if entering succeeded, and param is handed on as their type.
void GotoKSIntegrityFromRecordingApp(int param)
{
    CKSIntegrity* integrity = GuiAppOf<CKSIntegrity>(GUI_APP_KS_INTEGRITY);
    if (integrity != nullptr) integrity->SetStartApp(GUI_APP_RECORDING);
    if (GuiAppEnter(GUI_APP_KS_INTEGRITY, "SetAppID", param) != nullptr && integrity != nullptr)
        integrity->Reload(param);
}

// Frees the entries but keeps the pointer table for refilling. It relies on m_count still telling
// how many slots are in use, so it has to run before anything sets that counter to 0.
void CKSIntegrity::FreeEntries()
{
    for (int i = 0; m_entries != nullptr && i < m_count; i++) {
        bbMemFree(m_entries[i]);
        m_entries[i] = nullptr;
    }
    m_count = m_ok = m_fail = 0;
    m_listTop = 0;
}

int CKSIntegrity::Exit()
{
    if (!m_exited) AppDebug(0, "Exit\n");
    m_exited = 1;
    delete m_window;
    m_window = nullptr;
    // The entries go first, as they can only be reached through the table freed next.
    FreeEntries();
    bbMemFree(m_entries);
    m_entries = nullptr;
    return 1;
}

int CKSIntegrity::Reset(void* surface, void** fonts)
{
    CScreenApp::Reset(surface, fonts);
    // The window was built for the former surface and fonts, so it is dropped. No new one is made
    // here; until Reload(type) runs, mouse events find no window and return 0.
    delete m_window;
    m_window = nullptr;
    return 1;
}

// Only reopens the screen for events; the checks are started by the overload that takes a type.
int CKSIntegrity::Reload()
{
    m_exited = 0;
    return 1;
}

// Takes ownership of the window and deletes the one shown before. A null window leaves the screen
// without one.
void CKSIntegrity::ShowWindow(CWindowBase* window)
{
    delete m_window;
    m_window = window;
    if (m_window != nullptr) m_window->DrawAll(1);
}

// Type 1 runs the deletion check, 2 the change check and 3 both; another value runs neither and
// reports two zeros. Everything happens within this call, so it returns only after the last file
// has been checked.
int CKSIntegrity::Reload(int type)
{
    AppDebug(0, "Reload. type:%d\n", type);
    FreeEntries();
    bbMemFree(m_entries);
    // If this allocation fails, NewEntry returns null and the checks give up at the first entry
    // they try to add.
    m_entries = static_cast<KS_INTEGRITY_ENTRY**>(bbMemAlloc(sizeof(KS_INTEGRITY_ENTRY*) * KS_INTEGRITY_ENTRY_MAX));
    m_deleteResult = m_changeResult = 0;
    ShowWindow(GuiComCreateKSIntegrityPrepareWnd(m_surface, m_fonts, 0, 0, 800, 480, type));
    if (type == 1 || type == 3) m_deleteResult = DeleteIntegirity();
    if (type == 2 || type == 3) {
        // ChangeIntegirity starts by setting m_count to 0, which would lose the entries of the
        // deletion check. Afterwards the table holds only the change results; the deletion count
        // lives on in m_deleteResult.
        if (type == 3) FreeEntries();
        m_changeResult = ChangeIntegirity();
    }
    ShowWindow(GuiComCreateKSIntegrityReportWnd(m_surface, m_fonts, 0, 0, 800, 480, type, m_changeResult,
                                                m_deleteResult));
    m_exited = 0;
    return 1;
}

// Appends an entry owned by the table, cutting a name that is too long for its field. It does not
// test for a full table: callers must stop once m_count reaches KS_INTEGRITY_ENTRY_MAX.
KS_INTEGRITY_ENTRY* CKSIntegrity::NewEntry(const char* name, int status)
{
    if (m_entries == nullptr) return nullptr;
    KS_INTEGRITY_ENTRY* entry = static_cast<KS_INTEGRITY_ENTRY*>(bbMemAlloc(sizeof(KS_INTEGRITY_ENTRY)));
    if (entry == nullptr) return nullptr;
    snprintf(entry->name, sizeof(entry->name), "%s", name);
    entry->status = status;
    m_entries[m_count++] = entry;
    return entry;
}

int CKSIntegrity::NamePatternMatch(const char* pattern, const char* name)
{
    return PatternMatch(pattern, name);
}

// Returns the number of logged files that no longer exist and writes their lines to a list on the
// card. The list is opened for writing before the log is looked at, so without a log it ends up
// empty and the result is 0.
int CKSIntegrity::DeleteIntegirity()
{
    m_count = m_ok = m_fail = 0;
    char listPath[64];
    snprintf(listPath, sizeof(listPath), "%s/%s", kCard, KS_INTEGRITY_DELETE_LIST);
    FILE* list = fopen(BoardPath(listPath).c_str(), "w");
    const std::string logHost = BoardPath(KS_INTEGRITY_LOG);
    FILE* log = nullptr;
    // Testing for the file first lets the debug output tell a missing log from one that cannot be
    // opened.
    if (access(logHost.c_str(), F_OK) != 0) {
        AppDebug(-1, "DeleteIntegirity. delete log(%s) is not found.\n", KS_INTEGRITY_LOG);
    } else if ((log = fopen(logHost.c_str(), "r")) == nullptr) {
        AppDebug(-1, "DeleteIntegirity. delete log(%s) open fail.\n", KS_INTEGRITY_LOG);
    }
    char line[128];
    while (log != nullptr && fgets(line, sizeof(line), log) != nullptr) {
        // Sent at entry 0 and then after every 1000 entries, since a long log keeps this loop
        // busy.
        if (m_count % 1000 == 0) GuiSendAliveMsg();
        char path[128];
        memcpy(path, line, sizeof(path));
        // Cutting at both characters handles logs with LF and with CR LF line ends; a leftover CR
        // would make every file look deleted.
        path[strcspn(path, "\n")] = '\0';
        path[strcspn(path, "\r")] = '\0';
        bool gone = access(BoardPath(path).c_str(), F_OK) != 0;
        // The line is written as it was read, line end included, so the list keeps the format of
        // the log.
        if (gone && list != nullptr) fwrite(line, 1, strlen(line), list);
        const char* slash = strrchr(path, '/');
        KS_INTEGRITY_ENTRY* entry = NewEntry(slash ? slash + 1 : path, gone ? KS_STATUS_DELETED : KS_STATUS_OK);
        if (entry == nullptr) {
            AppDebug(-1, "DeleteIntegirity. memory allocate error.\n");
            break;
        }
        if (gone)
            m_fail++;
        else
            m_ok++;
        AppDebug(3, "DeleteIntegirity. %s File is %s.\n", entry->name, gone ? "DELETED" : "OK");
        // Tested right after adding, so the next NewEntry cannot write past the table.
        if (m_count >= KS_INTEGRITY_ENTRY_MAX) {
            AppDebug(-1, "DeleteIntegirity. list is out of range:%d\n", m_count);
            break;
        }
    }
    if (log != nullptr) fclose(log);
    if (list != nullptr) fclose(list);
    AppDebug(0, "%s\n", kDashes);
    AppDebug(0, "DeleteIntegirity Report. List:%d, OK:%d, Fail:%d\n", m_count, m_ok, m_fail);
    AppDebug(0, "%s\n", kDashes);
    return m_fail;
}

// Returns how many recordings differ from the last report. The old report is read in full before
// the new one replaces it. Recordings that have disappeared are not counted here; they are simply
// absent from the new report.
int CKSIntegrity::ChangeIntegirity()
{
    m_count = m_ok = m_fail = 0;
    char reportPath[64];
    snprintf(reportPath, sizeof(reportPath), "%s/%s", kCard, KS_INTEGRITY_LAST_REPORT);
    const std::string reportHost = BoardPath(reportPath);
    const std::map<std::string, KS_LAST> last = ReadLastReport(reportHost);
    std::string report;
    bool full = false;
    for (const char* name : {"Event", "Camcorder"}) {
        // The break on a full table leaves only the loop over one folder; this flag ends the outer
        // loop as well.
        if (full) break;
        char folder[64];
        snprintf(folder, sizeof(folder), "%s/%s", kCard, name);
        const std::string host = BoardPath(folder);
        struct stat st;
        if (stat(host.c_str(), &st) != 0) {
            AppDebug(-1, "folder  - %s is not exist.\n", folder);
            continue;
        }
        AppDebug(1, "folder  - %s\n", folder);
        DIR* dir = opendir(host.c_str());
        if (dir == nullptr) {
            AppDebug(-1, "folder open error - %s\n", folder);
            continue;
        }
        while (struct dirent* entry = readdir(dir)) {
            const char* file = entry->d_name;
            std::string fileHost = host + "/" + file;
            // After this test st describes the current file, and its size is taken from there
            // further down.
            if (file[0] == '.' || stat(fileHost.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
                AppDebug(3, "%s/%s subfolder skip\n", folder, file);
                continue;
            }
            if (!NamePatternMatch(kFileScanRecordingPattern, file)) continue;
            AppDebug(3, "Check - %s\n", file);
            // Sent for each recording because the repair tool is run once per file.
            GuiSendAliveMsg();
            char path[192];
            // The limits add up to the buffer exactly: 63 for the folder, 1 for the slash, 127 for
            // the name and 1 for the terminator make 192.
            snprintf(path, sizeof(path), "%.63s/%.127s", folder, file);
            // The folder is part of the key, so equal names in Event and Camcorder stay apart.
            const std::string key = std::string(name) + "/" + file;
            const long long size = static_cast<long long>(st.st_size);
            const int complete = Complete(path);
            auto found = last.find(key);
            // A recording without an earlier line counts as OK. Completeness is compared only when
            // both runs know it: with the size the same, 1 before and 0 now is a change, but 1
            // before and -1 now is not.
            bool changed = found != last.end() &&
                           (found->second.size != size ||
                            (found->second.complete >= 0 && complete >= 0 && found->second.complete != complete));
            report += key + " " + std::to_string(size) + " " + std::to_string(complete) + "\n";
            KS_INTEGRITY_ENTRY* made = NewEntry(file, changed ? KS_STATUS_CHANGED : KS_STATUS_OK);
            if (made == nullptr) {
                AppDebug(-1, "ChangeIntegirity. memory allocate error.\n");
                break;
            }
            if (changed)
                m_fail++;
            else
                m_ok++;
            AppDebug(3, "ChangeIntegirity. %s File is %s.\n", file, changed ? "CHANGED" : "OK");
            if (m_count >= KS_INTEGRITY_ENTRY_MAX) {
                AppDebug(-1, "ChangeIntegirity. list is out of range:%d\n", m_count);
                full = true;
                break;
            }
        }
        closedir(dir);
    }
    // This report is what the next one compares with.
    const std::string partial = reportHost + ".part";
    // The report is written beside the old one and renamed over it only when complete, so a failed
    // write leaves the previous report in place for the next comparison.
    FILE* out = fopen(partial.c_str(), "w");
    if (out != nullptr) {
        bool written = fwrite(report.data(), 1, report.size(), out) == report.size();
        // fclose stands first so that it runs even after a short write. It also has to succeed, as
        // buffered data may not reach the file until then.
        written = fclose(out) == 0 && written;
        if (!written || rename(partial.c_str(), reportHost.c_str()) != 0) {
            AppDebug(-1, "ChangeIntegirity. report %s not written\n", reportPath);
            unlink(partial.c_str());
        }
    }
    AppDebug(0, "%s\n", kDashes);
    AppDebug(0, "ChangeIntegirity Report. List:%d, OK:%d, Fail:%d\n", m_count, m_ok, m_fail);
    AppDebug(0, "%s\n", kDashes);
    return m_fail;
}

int CKSIntegrity::onMouseEvent(MOUSE_MESSAGE message)
{
    if (Exited("onMouseEvent")) return 0;
    AppDebug(2, "MOUSE event : %s(%d, %d)\n",
             message.id == GUI_MSG_ID_UI_MOUSE_DOWN ? "GUI_MSG_ID_UI_MOUSE_DOWN" : "GUI_MSG_ID_UI_MOUSE_UP", message.x,
             message.y);
    // The window on show handles the taps; without one the event counts as not handled.
    return m_window != nullptr ? m_window->onMouseEvent(message) : 0;
}

int CKSIntegrity::onKeyEvent(KEY_MESSAGE message)
{
    if (Exited("onKeyEvent")) return 0;
    LogKey(message, 2);
    return 0;
}

int CKSIntegrity::onTimerEvent(TIMER_MESSAGE message)
{
    if (Exited("onTimerEvent")) return 0;
    LogUnusedTimer(message);
    return 0;
}

int CKSIntegrity::onUserEvent(USER_MESSAGE message)
{
    if (Exited("onUserEvent")) return 0;
    LogUserEvent(message, 2);
    return 0;
}

// The speed-camera database install: a new database on the card is copied
// beside the installed one, opened once by the engine's own loader, and only
// then renamed over it; a cut install or a file the engine refuses leaves the
// old one working and the card's file where it was.
#include "app_speedcam.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fnmatch.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app.h"
#include "app_file.h"
#include "board.h"
#include "device_manager.h"
#include "gps.h"
#include "pelora.h"
#include "platform_util.h"
#include "settings_getters.h"
#include "settings_store.h"
#include "speaker.h"

#define SPEEDCAM_CARD "/mnt/mmc"
#define SPEEDCAM_KEEP "speedcam_keep.bin"
#define SPEEDCAM_CHUNK 65536
#define SPEEDCAM_FILES "speedcam*.*"

// Stays null unless a caller sets it; the copy loop tests it before each call.
static void (*copyHook)(int64_t) = nullptr;

void AppSpeedCamSetCopyHook(void (*hook)(int64_t copied))
{
    copyHook = hook;
}

static void AppTildes(int width, const char* text)
{
    std::string line(static_cast<size_t>(width), '~');
    AppDebug(0, "%s\n", line.c_str());
    AppDebug(0, "%s", text);
    AppDebug(0, "%s\n", line.c_str());
}

// Counts the matching names and writes each one over the last, so `name` identifies a single
// database only when the result is 1. An unreadable folder counts as 0, and `name` is then left
// unwritten.
int AppPeloraFindDB(char* name, int size)
{
    std::vector<std::string> names;
    if (!AppFolderFiles(AppDebug, "[PELORA] ", SPEEDCAM_CARD, 1, &names)) return 0;
    int count = 0;
    for (const std::string& entry : names) {
        if (!PatternMatch(AppDebug, "speedcam+_[a-zA-Z]*\\.[b]{1}[i]{1}[n]{1}$", entry.c_str())) continue;
        // This name fits the pattern above but is passed over, so it neither counts as a candidate
        // nor makes a single other database look like one of two.
        if (entry == "speedcam_k.bin") continue;
        count++;
        if (name != nullptr && size > 0) {
            memset(name, 0, static_cast<size_t>(size));
            snprintf(name, static_cast<size_t>(size), "%s", entry.c_str());
        }
        AppDebug(0, "[PELORA] found new db:%s/%s, cnt:%d\n", SPEEDCAM_CARD, entry.c_str(), count);
    }
    return count;
}

// 1 when the engine opens the file as a camera database. Called while no
// GPS device holds the engine, which it leaves closed again.
static int AppSpeedCamLoads(const std::string& path, const std::string& source)
{
    PELORA_DB_INFO info;
    memset(&info, 0, sizeof(info));
    int result = pelora_init(path.c_str(), "/tmp", &info);
    // Released before the result is looked at, so the engine is closed on the refusal path as well
    // as on success.
    pelora_release();
    if (result != 0) {
        AppDebug(-1, "[PELORA] New DB is not a camera database(%d) - %s. the old db is kept.\n", result, source.c_str());
        return 0;
    }
    AppDebug(0, "[PELORA] New DB Check OK - version:%d\n", info.version);
    return 1;
}

// Copies in bounded chunks into a temporary file beside the target, synced,
// checked by size and by the engine's loader, then renamed over the target.
// 1 when installed.
static int AppSpeedCamInstall(const std::string& source, const std::string& target)
{
    // The temporary file sits in the target's own folder, which keeps the later rename within one
    // file system; a rename across file systems would fail. A leftover from a cut install is
    // emptied by O_TRUNC below.
    std::string temp = target + ".tmp";
    int in = open(BoardPath(source).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        AppDebug(-1, "[PELORA] New DB open error:%s(%s)\n", source.c_str(), strerror(errno));
        return 0;
    }
    struct stat info;
    // The size is taken before copying and is compared with the byte count afterwards. A failed
    // fstat leaves `out` at -1, so one branch handles both errors and closes the source.
    int out = fstat(in, &info) == 0 ? open(BoardPath(temp).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    if (out < 0) {
        AppDebug(-1, "[PELORA] New DB copy error:%s(%s)\n", temp.c_str(), strerror(errno));
        close(in);
        return 0;
    }
    char buffer[SPEEDCAM_CHUNK];
    int64_t copied = 0;
    int ok = 1;
    for (;;) {
        // A read cut short by a signal is repeated, a negative result fails the install, and 0 is
        // the end of the file.
        ssize_t n = read(in, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = 0;
        if (n <= 0) break;
        // write may take less than it was offered: if 40000 of 65536 bytes go out, the next turn
        // offers the remaining 25536 from offset 40000.
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) ok = 0;
            if (w > 0) done += w;
        }
        if (!ok) break;
        copied += n;
        if (copyHook != nullptr) copyHook(copied);
    }
    // The data must reach the storage before the rename; otherwise a power cut could leave the
    // target's name on a file whose contents were never written.
    if (ok && fsync(out) != 0) ok = 0;
    close(in);
    close(out);
    // Catches a source that shrank or grew during the copy, which the read loop alone would take
    // for a normal end.
    if (ok && copied != static_cast<int64_t>(info.st_size)) {
        AppDebug(-1, "[PELORA] New DB size error:%lld/%lld\n", static_cast<long long>(copied),
                 static_cast<long long>(info.st_size));
        ok = 0;
    }
    // The engine opens the temporary file, not the target, so a refusal costs only the copy. Both
    // descriptors are closed by now and the contents are complete.
    if (ok && !AppSpeedCamLoads(temp, source)) {
        unlink(BoardPath(temp).c_str());
        return 0;
    }
    // The rename is attempted only while `ok` holds. It replaces the target in one step, so the
    // name refers to either the old database or the new one, never to a half-written file.
    if (!ok || rename(BoardPath(temp).c_str(), BoardPath(target).c_str()) != 0) {
        AppDebug(-1, "[PELORA] New DB install error:%s(%s). the old db is kept.\n", target.c_str(), strerror(errno));
        unlink(BoardPath(temp).c_str());
        return 0;
    }
    // Pushes the renamed entry out before the caller starts deleting old databases.
    sync();
    return 1;
}

// Deletes the files of a folder whose names match "speedcam*.*", all but
// `keep`, each logged with `format`.
static void AppSpeedCamDelete(const char* folder, const char* keep, const char* format)
{
    std::vector<std::string> names;
    if (!AppFolderFiles(AppDebug, "[PELORA] ", folder, 0, &names)) return;
    std::string base = folder;
    // Both forms of folder are in use: "/mnt/userdata/" stays as it is and "/mnt/mmc" gains the
    // slash. back() needs a folder that is not empty.
    if (base.back() != '/') base += "/";
    for (const std::string& name : names) {
        // The wildcard is wider than the search pattern in AppPeloraFindDB: speedcam.ini matches
        // it too. A null `keep` spares nothing.
        if (fnmatch(SPEEDCAM_FILES, name.c_str(), 0) != 0 || (keep != nullptr && name == keep)) continue;
        std::string path = base + name;
        AppDebug(0, format, path.c_str());
        if (unlink(BoardPath(path).c_str()) != 0) {
            AppDebug(-1, "[PELORA] %s delete error:%d(%s)\n", path.c_str(), errno, strerror(errno));
        }
    }
    sync();
}

// The keep file wins over the search. Without it exactly one candidate is accepted; none, or two
// and more, ends here before the GPS device is touched.
int AppPeloraDBFileCheck()
{
    std::string keepPath = std::string(SPEEDCAM_CARD) + "/" + SPEEDCAM_KEEP;
    int keep = ExistsFile(keepPath.c_str()) > 0;
    std::string source = keepPath;
    if (!keep) {
        char name[128];
        if (AppPeloraFindDB(name, sizeof(name)) != 1) {
            AppDebug(-1, "[PELORA] There are too many new db files or there is not db file.\n");
            return 1;
        }
        source = std::string(SPEEDCAM_CARD) + "/" + name;
    }
    if (ExistsFile(source.c_str()) <= 0) {
        AppDebug(-1, "[PELORA] No New DB Found(%s)\n", source.c_str());
        return 1;
    }
    AppTildes(31, "[PELORA] New DB Found. Start.\n");

    // The GPS device goes away before the install because the loader check opens and releases the
    // same engine. The list entry and gpsDrv are cleared together, so neither still points at the
    // deleted object.
    if (gpsDrv != nullptr) gpsDrv->Disable();
    if (driverDrvList[DEVICE_ID_GPS] != nullptr) {
        delete driverDrvList[DEVICE_ID_GPS];
        driverDrvList[DEVICE_ID_GPS] = nullptr;
        gpsDrv = nullptr;
    }

    std::string target = std::string(SPEEDCAM_DB_FOLDER) + SPEEDCAM_DB_NAME;
    AppDebug(0, "[PELORA] New DB Copy - %s\n", source.c_str());
    int installed = AppSpeedCamInstall(source, target);
    if (installed) {
        // The old databases go only once the new one is in place.
        AppSpeedCamDelete(SPEEDCAM_DB_FOLDER, SPEEDCAM_DB_NAME, "[PELORA] Old DB Delete - %s\n");
        // The keep file stays on the card, so the next call of this check finds it and installs it
        // again.
        if (keep) {
            AppDebug(0, "[PELORA] New DB No Delete - %s\n", source.c_str());
        } else {
            // Clears the card of everything matching the wildcard, not just the file that was
            // installed, so the next start finds no candidate.
            AppSpeedCamDelete(SPEEDCAM_CARD, nullptr, "[PELORA] New DB Delete - %s\n");
        }
    } else {
        AppDebug(-1, "[PELORA] New DB No Delete - %s\n", source.c_str());
    }

    // The device is rebuilt after a failed install too, since the old one is already deleted. The
    // new object starts without the log and G-sensor links and the camera settings, so they are
    // all set again here.
    CGps* gps = new CGps(DEVICE_ID_GPS, "GPS Driver");
    driverDrvList[DEVICE_ID_GPS] = gps;
    gpsDrv = gps;
    gps->Enable();
    gps->SetLogDrv(logDrv);
    gps->SetGSensorDrv(gsensorDrv);
    AppTildes(29, "[PELORA] New DB Found. End.\n");

    // A muted speaker passes volume 0 to the new device in place of the stored volume.
    int muted = speakerDrv != nullptr && speakerDrv->GetMute() >= 1;
    gps->SetPeloraSetting(GetSettingValue(151) != 0, GetPeloraDistance(), muted ? 0 : GetPeloraVolume(),
                          GetGpsSpeedTypeValue());
    gps->SetPeloraMobileCamEnable(GetPeloraMobileCam());
    if (installed) gps->PeloraPlayWav(2);
    return 1;
}

// Both files must be present for the pair to count; a lone speedcam.bin gives 1. `caller` only
// goes into the log.
int AppSpeedCamDBFileCheck(int caller)
{
    AppDebug(0, "[SPEEDCAM] AppSpeedCamDBFileCheck(%d)\n", caller);
    std::string bin = std::string(SPEEDCAM_CARD) + "/speedcam.bin";
    std::string ini = std::string(SPEEDCAM_CARD) + "/speedcam.ini";
    if (ExistsFile(bin.c_str()) > 0 && ExistsFile(ini.c_str()) > 0) {
        AppTildes(31, "[SPEEDCAM] New DB Found. Start.\n");
        AppTildes(37, "[SPEEDCAM] New DB Found. Not support.\n");
        return 0;
    }
    return 1;
}

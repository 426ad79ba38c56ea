// Factory mode for the production line, the setup helper's last mounting
// angle kept on the card, and the small services beside them.
#include "app_factory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app.h"
#include "app_file.h"
#include "app_info.h"
#include "app_ipc.h"
#include "app_setting.h"
#include "app_sound.h"
#include "battery.h"
#include "board.h"
#include "device_manager.h"
#include "gsensor.h"
#include "ipc_catalogue.h"
#include "led.h"
#include "mic.h"
#include "platform_util.h"
#include "rearcam.h"
#include "settings_getters.h"
#include "speaker.h"
#include "temp.h"

#define APP_PROMPT_RING 55

// The saved angle starts as info->setupHelperLastAngle and is replaced by the G-sensor's own only
// when recordMode is 0 and the driver returns something other than -1. It goes to the card as one
// fixed 16-byte text record. A call that gets past the two early returns sets
// setupHelperAngleSaved at its end, so later calls stop at the first check while the flag stays
// set.
int AppSaveSetupHelperLastAngle()
{
    APP_CONTEXT* app = &appContext;
    KDMAIN_INFO* info = &app->info;
    if (app->setupHelperAngleSaved >= 1) {
        AppDebug(-1, "[SetupHelper] already saved. angle save skip\n");
        return 0;
    }
    if (GetSetuphelperValue() != 0) return 0;
    int angle = info->setupHelperLastAngle;
    if (info->recordMode == 0 && gsensorDrv != nullptr) {
        int a = gsensorDrv->GetSetupHelpDriveAngle();
        if (a == -1) {
            AppDebug(-1, "[SetupHelper] angle error:%d, keep prev angle:%d\n", -1, angle);
        } else {
            AppDebug(-1, "[SetupHelper] angle ok. change angle %d => %d\n", angle, a);
            angle = a;
        }
    }
    const char* path = SETUP_HELPER_ANGLE_PATH;
    std::string host = BoardPath(path);
    if (ExistsFile(path) <= 0) {
        // The file is created here at its full 16 bytes, zero-filled by ftruncate, because the
        // open for writing further down has no O_CREAT and needs the file to exist.
        int fd = open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            AppDebug(-1, "[SetupHelper] %s create failed errno(%d)\n", path, errno);
        } else {
            if (ftruncate(fd, SETUP_HELPER_ANGLE_SIZE) == 0) {
                AppDebug(0, "[SetupHelper] %s create\n", path);
            } else {
                AppDebug(-1, "[SetupHelper] %s truncate error (%d)\n", path, errno);
            }
            close(fd);
        }
    }
    // The buffer is zeroed and written whole, so digits of a longer old number cannot survive.
    // With 105 on the card and a new angle of 87, the record becomes "87" followed by 14 zero
    // bytes. A 32-bit int needs at most 11 characters and the terminator, which fits.
    char text[SETUP_HELPER_ANGLE_SIZE] = {};
    snprintf(text, sizeof(text), "%d", angle);
    // O_SYNC makes pwrite wait for the storage, so the angle does not sit in the page cache when
    // power goes away.
    int fd = open(host.c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
    if (fd < 0) {
        AppDebug(-1, "[SetupHelper] Open Error. error:%d(%s)\n", errno, strerror(errno));
    } else {
        ssize_t written = pwrite(fd, text, sizeof(text), 0);
        close(fd);
        if (written == static_cast<ssize_t>(sizeof(text))) {
            AppDebug(0, "[SetupHelper] %d(%s)\n", angle, text);
        } else {
            AppDebug(-1, "[SetupHelper] Open Error. error:%d(%s)\n", errno, strerror(errno));
        }
    }
    app->setupHelperAngleSaved = 1;
    return 0;
}

// The status fields are set first because later steps read them: AppInfoUpdate and the G-sensor
// take recordMode, and the closing IPC command sends the whole record to the screen.
void AppEnterFactoryMode()
{
    KDMAIN_INFO* info = &appContext.info;
    AppDebug(0, "AppEnterFactoryMode\n");
    info->sdStatus = 1;
    // ACC on gives mode 0; ACC off, or no battery driver, gives mode 1.
    info->recordMode = batteryDrv != nullptr && batteryDrv->GetACC() > 0 ? 0 : 1;
    info->recordStatus = 0;
    info->eventStatus = 0;
    info->adasWarning = 0;

    if (batteryDrv != nullptr) batteryDrv->SetLowVoltageEventGenerate(0);
    if (tempDrv != nullptr) tempDrv->SetEventGenerate(0);
    if (rearCamDrv != nullptr) rearCamDrv->Enable();
    // The settings are applied before the speaker and microphone are unmuted and set, so the
    // levels below are the later ones.
    AppNewSettingApply(1);
    if (speakerDrv != nullptr) {
        speakerDrv->Unmute();
        speakerDrv->SetVolume(GetSpeakerMaxVolume());
    }
    if (micDrv != nullptr) {
        micDrv->Unmute();
        micDrv->SetVolume(100);
    }
    if (ledDrv != nullptr) {
        ledDrv->SetSecurityMode(3);
        ledDrv->SetStatusMode(28);
    }
    AppPlayWav(APP_PROMPT_RING, 0);
    // This refresh must come before AppGuiIPCCommand, which sends a snapshot of the record as it
    // stands.
    AppInfoUpdate();
    AppCallFactoryRecord();
    if (tempDrv != nullptr) tempDrv->Enable();
    if (gsensorDrv != nullptr) {
        gsensorDrv->SetRecordMode(info->recordMode);
        gsensorDrv->Enable();
    }
    // tslib reads its calibration file's path from this variable. Setting it affects this process
    // and children started afterwards, not a program already running.
    setenv("TSLIB_CALIBFILE", "/mnt/blackbox/bin/default_pointercal", 1);
    AppGuiIPCCommand(IPC_MSG_ID_KDSCREEN_SIMPLE_FACTORY);
}

int AppInitSetupHelper()
{
    if (gsensorDrv != nullptr) gsensorDrv->InitSetupHelp();
    return 0;
}

int App_Get_HVCOUNT(int value)
{
    (void)value;
    return 0;
}

void AppUserManualCopy() {}

int AppFixedSizeCheck()
{
    // AppRecordIPCCommand copies recordInfo under the same lock, so a record being sent holds
    // either the old or the new value.
    pthread_mutex_lock(&recordInfoLock);
    appContext.recordInfo.fixedSizeMode = 0;
    pthread_mutex_unlock(&recordInfoLock);
    return 0;
}

void AppWifiPostReady(int status)
{
    AppDebug(0, "NET ready status (%d)\n", status);
}

// Stops at the first file in directory order that has a matching extension and can be read by
// stat; sizes are not added up. Slot 1 with type 2 searches "/mnt/mmc1/Event". When nothing is
// found, *size stays 0.
int AppFolderScan(int slot, int type, int64_t* size)
{
    static const char* const folders[] = {"Normal", "Event", "Motion", "Camcorder"};
    if (size != nullptr) *size = 0;
    // This check keeps type - 1 inside the four folder names.
    if (type < 1 || type > 4) {
        AppDebug(-1, "type error - %d\n", type);
        return 0;
    }
    char path[256];
    snprintf(path, sizeof(path), "%s/%s", slot > 0 ? "/mnt/mmc1" : "/mnt/mmc", folders[type - 1]);
    std::vector<std::string> names;
    if (!AppFolderFiles(AppDebug, "", path, 0, &names)) return 0;
    AppDebug(1, "folder  - %s\n", path);
    for (const std::string& name : names) {
        AppDebug(3, "insert - %s\n", name.c_str());
        // The text after the last dot counts, and case matters: "a.b.avi" passes, "a.AVI" does
        // not, and a name without a dot is skipped.
        size_t dot = name.rfind('.');
        std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
        struct stat info;
        if (!(extension == "SYS" || extension == "avi")) continue;
        if (stat(BoardPath(std::string(path) + "/" + name).c_str(), &info) != 0) continue;
        if (size != nullptr) *size = info.st_size;
        AppDebug(0, "fixed size = %lld bytes\n", static_cast<long long>(info.st_size));
        return 1;
    }
    return 0;
}

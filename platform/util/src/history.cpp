// The driving history: a few counters and the last position, kept as
// "key=value" lines in "/mnt/userdata/history.txt". Events are written at
// once; the rolling counters and the position when the history is suspended,
// terminated or given an off reason.
#include "board.h"
#include "board_lasting.h"
#include "platform_util.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace {

const char* const kFile = "/mnt/userdata/history.txt";
const char* const kBackup = "/mnt/userdata/history.bak";

// Holds the history in memory between Load and Save. Each public method takes the lock for its
// whole run, while Counting, Load and Save expect it to be held already: the mutex is not
// recursive, so a public method must not call another. Samples count only while the history is
// open and not suspended.
class History {
public:
    int Init(const int params[5])
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Loading comes first, so counters from earlier runs carry on and only the params are
        // replaced. With no file the map is empty and the increment below makes "sessions" 1.
        Load(BoardPath(kFile));
        for (int i = 0; i < 5; ++i) values_["param" + std::to_string(i)] = params[i];
        ++values_["sessions"];
        open_ = true;
        suspended_ = false;
        return Save();
    }

    int SetDrive(int driving, int impact, int manual)
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!Counting()) return 0;
        ++values_[driving ? "drive_samples" : "park_samples"];
        bool event = false;
        // Only the step from 0 to non-zero counts: impact values 0, 1, 1, 0, 1 make two events.
        if (impact && !lastImpact_) {
            ++values_["impact_events"];
            event = true;
        }
        if (manual && !lastManual_) {
            ++values_["manual_events"];
            event = true;
        }
        // Not reached while suspended, so an impact held across a suspension is not counted again
        // afterwards.
        lastImpact_ = impact != 0;
        lastManual_ = manual != 0;
        // Its result is dropped: the sample was taken even if the write failed, and the counts
        // stay in memory for the next save.
        if (event) Save();
        return 1;
    }

    int SetGps(double latitude, double longitude, int fixed, int speed, int north, int east)
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!Counting()) return 0;
        // Without a fix the last known position is kept, but the speed below is still considered.
        if (fixed) {
            // The hemisphere comes as a flag and is stored as a sign: 33.5 with north 0 becomes
            // -33.5.
            latitude_ = north ? latitude : -latitude;
            longitude_ = east ? longitude : -longitude;
            hasPosition_ = true;
        }
        // Looking up a missing key creates it as 0, so the maximum never starts below 0.
        if (speed > values_["max_speed"]) values_["max_speed"] = speed;
        return 1;
    }

    int SetOff(int reason)
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Tests open_ alone, so an off reason is still recorded while suspended.
        if (!open_) return 0;
        values_["off_reason"] = reason;
        return Save();
    }

    int Suspend(bool suspended)
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!open_) return 0;
        suspended_ = suspended;
        // Only suspending writes the file; restarting just lets counting go on.
        return suspended ? Save() : 1;
    }

    int Terminate()
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!open_) return 0;
        int saved = Save();
        // Closed even when the save failed. Later samples are refused until Init or Restore opens
        // the history again, and both reload from the file.
        open_ = false;
        return saved;
    }

    int Backup()
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Brings the file up to date first, so the copy includes counts still held in memory. A
        // closed history is copied as it stands on disk.
        if (open_) Save();
        std::ifstream in(BoardPath(kFile), std::ios::binary);
        if (!in) return 0;
        std::ofstream out(BoardPath(kBackup), std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
        // An empty source also answers 0, because inserting an empty buffer sets the stream's fail
        // bit.
        return out.good() ? 1 : 0;
    }

    int Restore()
    {
        std::lock_guard<std::mutex> hold(lock_);
        std::string file = BoardPath(kFile);
        // An existing file always wins over the copy. With neither present the history opens
        // empty, and unlike Init this does not count a session.
        if (access(file.c_str(), F_OK) != 0) {
            std::ifstream in(BoardPath(kBackup), std::ios::binary);
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            if (in) out << in.rdbuf();
        }
        Load(file);
        open_ = true;
        suspended_ = false;
        return Save();
    }

private:
    bool Counting() const { return open_ && !suspended_; }

    void Load(const std::string& path)
    {
        values_.clear();
        hasPosition_ = false;
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            size_t eq = line.find('=');
            // Lines without '=' are skipped, and the next save drops them.
            if (eq == std::string::npos) continue;
            std::string key = line.substr(0, eq), value = line.substr(eq + 1);
            // The position is kept apart because the map holds whole numbers and would cut off the
            // fraction.
            if (key == "latitude" || key == "longitude") {
                (key == "latitude" ? latitude_ : longitude_) = atof(value.c_str());
                hasPosition_ = true;
            } else {
                values_[key] = atol(value.c_str());
            }
        }
    }

    // Written aside and renamed, so a power cut never leaves half a file.
    int Save()
    {
        std::ostringstream text;
        for (const auto& v : values_) text << v.first << "=" << v.second << "\n";
        // Leaves the position out until one is known, so 0,0 is never saved as if it were real.
        if (hasPosition_) {
            char position[96];
            snprintf(position, sizeof position, "latitude=%.6f\nlongitude=%.6f\n", latitude_, longitude_);
            text << position;
        }
        std::string file = BoardPath(kFile);
        std::string aside = file + ".new";
        {
            // The inner block closes the stream before the rename.
            std::ofstream out(aside, std::ios::trunc);
            out << text.str();
            // Buffered text may fail only when flushed, so the check has to follow this.
            out.flush();
            if (!out) return 0;
        }
        return rename(aside.c_str(), file.c_str()) == 0 ? 1 : 0;
    }

    std::mutex lock_;
    std::map<std::string, long> values_;
    double latitude_ = 0, longitude_ = 0;
    bool hasPosition_ = false;
    bool open_ = false;
    bool suspended_ = false;
    bool lastImpact_ = false;
    bool lastManual_ = false;
};

// The controller's threads still count while exit() runs the destructors.
History& TheHistory()
{
    return board::Lasting<History>();
}

}  // namespace

int history_init(int a, int b, int c, int d, int e)
{
    const int params[5] = {a, b, c, d, e};
    return TheHistory().Init(params);
}

int history_set_drive(int driving, int impactEvent, int manualEvent)
{
    return TheHistory().SetDrive(driving, impactEvent, manualEvent);
}

int history_set_gps(double latitude, double longitude, int driving, int fixed, int speed, int north, int east)
{
    (void)driving;
    // `driving` is not used here; SetDrive does the counting of driving and parked samples.
    return TheHistory().SetGps(latitude, longitude, fixed, speed, north, east);
}

int history_set_off(int reason)
{
    return TheHistory().SetOff(reason);
}

int history_suspend()
{
    return TheHistory().Suspend(true);
}

int history_restart()
{
    return TheHistory().Suspend(false);
}

int history_terminate()
{
    return TheHistory().Terminate();
}

int history_backup()
{
    return TheHistory().Backup();
}

int history_restore()
{
    return TheHistory().Restore();
}

// The GPS receiver of a simulated board: a program's end of a serial port,
// NMEA sentences, drives generated from a route file and NMEA files cut into
// seconds, played into the port at the receiver's pace.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace hw {

// A program's end of a simulated serial port (BoardOpenSerial): what it sends
// arrives on the port's receive line; what the unit writes to the port can be read.
class SerialFeed {
public:
    explicit SerialFeed(const std::string& boardPort = "/dev/ttyS4");
    ~SerialFeed();
    SerialFeed(const SerialFeed&) = delete;
    SerialFeed& operator=(const SerialFeed&) = delete;

    // Waits until the unit has opened its port; false after the time-out.
    bool Connect(int timeoutMs);
    bool Connected() const { return fd_ >= 0; }
    bool Send(const std::string& bytes);
    // What the unit wrote to the port within the time (empty when nothing).
    std::string Receive(int timeoutMs);

private:
    std::string port_;
    int fd_ = -1;
};

// "$" + body + "*" + the two-digit checksum + CR LF.
std::string NmeaSentence(const std::string& body);

// One second of receiver output (no sentences: the receiver is silent).
struct NmeaSecond {
    std::vector<std::string> sentences;
};

// A drive from a route file (docs/board.md, "GPS receiver"): RMC, GGA, GSA and
// three GSV sentences each second. `start` is the UTC time of the first
// second unless the file names one; every time is `later` seconds on from
// there (a later round of a drive played in a loop). False with a message
// naming the line.
bool RouteToNmea(const std::string& routeText, time_t start, std::vector<NmeaSecond>* seconds, std::string* error,
                 time_t later = 0);
// An NMEA log cut into seconds: each RMC starts a new second.
std::vector<NmeaSecond> SplitNmea(const std::string& text);
// Plays the seconds into the port, `rate` seconds of output per real second,
// while keepGoing() answers true (when given). Each thing the unit wrote
// meanwhile goes to onUnitWrote (when given). False when the port went away.
bool PlayNmea(SerialFeed& port, const std::vector<NmeaSecond>& seconds, double rate,
              const std::function<bool()>& keepGoing = nullptr,
              const std::function<void(const std::string&)>& onUnitWrote = nullptr);

}  // namespace hw

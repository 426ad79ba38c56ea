// Small file helpers of the simulated hardware (host paths).
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <map>
#include <string>

namespace hw {

bool ReadWholeFile(const std::string& hostPath, std::string* text);
// Writes through a temporary file and a rename, so a reader never sees half a file.
bool WriteWholeFile(const std::string& hostPath, const std::string& text);
bool MakeParent(const std::string& hostPath);
// "key=value" lines; '#' starts a comment; blanks around both are dropped.
std::map<std::string, std::string> ParseConf(const std::string& text);
// The host path of a file of the simulation ("sim/NAME" in the board folder);
// empty when there is no board folder.
std::string SimPath(const std::string& name);
// The board's uevent socket: an abstract socket whose name is derived from
// the board folder ("@kd-uevent-" and a hash of its canonical path), so any
// folder path fits and two boards never share one. False without a board.
bool UeventAddress(struct sockaddr_un* address, socklen_t* length, std::string* shown);

}  // namespace hw

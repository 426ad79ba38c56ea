// The rear cameras of a simulated board: the HD video decoder's status nodes
// ("/sys/devices/platform/nvp6158c/status0" .. "status2", the status code of
// each input in hexadecimal) and its power node "sensor_power_en".
#pragma once

namespace hw {

// The decoder's status code for a camera of this picture width on an input
// (0: no camera); -1 when no code stands for that width there.
int RearStatusCode(int input, int width);
// A camera of `width` on the input (0..2); width 0 pulls it out.
bool SetRearCamera(int input, int width);
// A raw status code on the input.
bool SetRearStatusCode(int input, int code);
// The decoder's power line as the rear-camera device left it (1 on); -1 unreadable.
int RearPower();

}  // namespace hw

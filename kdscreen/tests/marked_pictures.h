// The tests' pictures on a board: the unit's own, each with its index marked
// in two corners (picture_mark.h), laid over those the board layout put there,
// so that a probe of the screen tells which picture was drawn where.
#pragma once

#include <string>

namespace kdscreen_test {

// Copies the marked set over the pictures of the board folder `root`; false,
// with the reason in *error, when it cannot.
bool LayMarkedPictures(const std::string& root, std::string* error);

}  // namespace kdscreen_test

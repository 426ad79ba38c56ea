// Whether the framework was started (qmr_init), for its interfaces' checks.
#pragma once

namespace qmr {

bool FrameworkStarted();

}  // namespace qmr

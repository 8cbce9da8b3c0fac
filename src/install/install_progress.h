// How install steps report their integer statuses (percentages offset by stage).
#pragma once

#include <functional>

namespace talvoren {

using InstallProgress = std::function<void(int status)>;

}  // namespace talvoren

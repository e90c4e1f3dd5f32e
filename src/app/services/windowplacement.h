#pragma once
// Where the window opens: inside the screen's available area (the screen
// less the task bar), 1366 x 768 where that fits, never larger, centred. Its
// minimum is 720 x 480, or the available area when that is smaller, so the
// login screen's narrow layout (at 800 or less) can still be reached.

#include <QRect>
#include <QSize>

namespace windowplacement {

inline constexpr QSize kPreferred{1366, 768};
inline constexpr QSize kMinimum{720, 480};

// An empty area (no screen known) gives the preferred size at the origin.
[[nodiscard]] QRect initialGeometry(const QRect &available);
[[nodiscard]] QSize minimumSize(const QRect &available);

} // namespace windowplacement

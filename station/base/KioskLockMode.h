#pragma once

// How the kiosk locks (Ctrl+Alt+Del, the task keys, the task bar) are to stand: all lifted,
// while the station is minimised and when it ends, or as the system page configures them.
enum class KioskLockMode { Lifted = 0, AsConfigured = 2 };

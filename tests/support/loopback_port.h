#pragma once

#include <cstdint>

// A port on 127.0.0.1 that nothing uses at the moment of asking, chosen at
// random below the range the system gives outgoing connections, so no
// client socket of a test running alongside can take it before the server
// binds it. Throws std::runtime_error when the system gives none.
[[nodiscard]] uint16_t FreeLoopbackPort();

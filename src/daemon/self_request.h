#pragma once

#include <cstdint>

#include "transport/tipsocket.h"

// Whether the web panel listening at `endpoint` answers: a plain one a
// request for its script (which queues nothing), a TLS one the connection
// alone. A panel on every address is asked on loopback.
[[nodiscard]] bool WebPanelAnswersAt(const TIPEndpoint& endpoint, bool secure, uint32_t timeoutMs);

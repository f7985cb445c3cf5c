// The one question long work asks of whoever started it, on its own so that
// every floor of the engine can ask it, the platform's file class included.
#pragma once

#include <functional>

namespace mivo {

// Asked by a read between its requests, a write to an output that waits for
// room, the scan and the rescale between tracks and about every
// kStopCheckBytes (from each of their threads, perhaps at once). True ends
// the work early. Empty: never asked.
using StopAsked = std::function<bool()>;

}  // namespace mivo

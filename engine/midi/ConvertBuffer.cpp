/*
 * Chains scan and rescale over one buffer, the lists carrying the offsets between them.
 */
#include "midi/ConvertBuffer.h"

#include "midi/LevelRescale.h"
#include "midi/MidiScan.h"

namespace mivo {

MessageText ConvertBuffer(std::uint8_t* buffer, std::int32_t size, LevelOffsetLists& lists, std::size_t threads,
                          Split split, const StopAsked& stopAsked, const ScannedLook& scanned)
{
    // The scan reads past the data, so the guard must come first.
    LayOutGuard(buffer, size);
    MessageText text = ScanMidi(buffer, size, lists, threads, split, stopAsked);
    if (!text.empty()) {
        return text;
    }
    // Once the rescale has run, the original values are overwritten.
    if (scanned) {
        scanned(buffer, lists);
    }
    if (!RescaleLevels(buffer, lists, threads, split, stopAsked)) {
        return MessageText(kStoppedText);
    }
    return text;
}

}  // namespace mivo

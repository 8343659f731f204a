#pragma once
// Answers to a viewer's record search, read from the day index files, and the record file a
// playback request names. Every name is built from numbers and drive letters checked against
// the drive table, never from request text, so no request reaches beyond the drives.
#include <optional>
#include <string>
#include <vector>

#include "plat/SystemTime.h"
#include "rec/HncsProtocol.h"

namespace rec {

// The answers of one search request in sending order (none for an unknown search type).
// channelCount bounds the channel: an out-of-range channel has no day file.
std::vector<hncs::SearchAnswerFields> SearchRecords(const std::string& indexFolder, int channelCount, int channel,
                                                    int32_t searchType, const SYSTEMTIME& day);

// The native path of the record file a playback start names, when the drive byte is a mapped
// letter, the channel is in range and the file exists; none otherwise.
std::optional<std::string> PlaybackFilePath(int channelCount, int channel, const SYSTEMTIME& recordStart,
                                            int32_t driveLetter);

}  // namespace rec

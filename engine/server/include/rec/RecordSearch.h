#pragma once
// Answers to a viewer's record search, read from the day index files, and the record file a
// playback request names. Every name is built from numbers and drive letters checked against
// the drive table, never from request text, so no request reaches beyond the drives.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plat/SystemTime.h"
#include "fmt/HncsProtocol.h"

namespace rec {

// Takes one answer; false when it could not be sent, which ends the search.
using SearchAnswerSink = std::function<bool(const hncs::SearchAnswerFields&)>;

// Hands the answers of one search request to the sink in sending order, each as soon as it is
// read, so that a day of any size is answered in constant memory (none for an unknown search
// type). channelCount bounds the channel: an out-of-range channel has no day file.
void SearchRecords(const std::string& indexFolder, int channelCount, int channel, int32_t searchType,
                   const SYSTEMTIME& day, const SearchAnswerSink& sink);

// The native path of the record file a playback start names, when the drive byte is a mapped
// letter, the channel is in range and the file exists; none otherwise.
std::optional<std::string> PlaybackFilePath(int channelCount, int channel, const SYSTEMTIME& recordStart,
                                            int32_t driveLetter);

}  // namespace rec

/*
 * Opens nothing: each open reports NoDriver and leaves the sink pointer untouched.
 */
#include "SoundSink.h"

namespace plat {

namespace {
SoundOpenResult OpenNone(const std::string&, std::unique_ptr<SoundSink>*) { return SoundOpenResult::NoDriver; }
}  // namespace

const SoundDriver kNoneSoundDriver{"none", "none", &OpenNone};

}  // namespace plat

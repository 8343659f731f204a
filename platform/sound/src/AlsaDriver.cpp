#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "SoundSink.h"

namespace plat {

namespace {

class AlsaSink : public SoundSink {
public:
    explicit AlsaSink(snd_pcm_t* pcm) : pcm_(pcm) {}
    ~AlsaSink() override { snd_pcm_close(pcm_); }

    bool Configure(const SoundFormat& format) override {
        if (format.bits != 8 && format.bits != 16) return false;
        frameBytes_ = static_cast<size_t>(format.channels) * (format.bits / 8);
        // About a tenth of a second queued in the device, with resampling where it needs it.
        return snd_pcm_set_params(pcm_, format.bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE,
                                  SND_PCM_ACCESS_RW_INTERLEAVED, format.channels, format.rate, 1, 100000) == 0;
    }
    bool Paced() const override { return true; }

    bool Write(const uint8_t* samples, size_t n) override {
        snd_pcm_uframes_t frames = n / frameBytes_;
        while (frames > 0) {
            snd_pcm_sframes_t done = snd_pcm_writei(pcm_, samples, frames);
            if (done < 0) done = snd_pcm_recover(pcm_, static_cast<int>(done), 1);
            if (done < 0) return false;
            frames -= static_cast<snd_pcm_uframes_t>(done);
            samples += static_cast<size_t>(done) * frameBytes_;
        }
        return true;
    }

    void Halt() override {
        snd_pcm_drop(pcm_);
        snd_pcm_prepare(pcm_);
    }

private:
    snd_pcm_t* pcm_;
    size_t frameBytes_ = 1;
};

// The sound library reports every failed lookup of its configuration on standard error, some
// eight lines an attempt; callers retry. Its own reports are silenced, and a missing device is
// said once per process in one line.
void QuietLibraryErrors(const char*, int, const char*, int, const char*, ...) {}

void ReportMissingDevice(const std::string& device, int rc) {
    static std::once_flag once;
    std::call_once(once, [&] {
        std::fprintf(stderr, "sound: no sound device \"%s\" (%s); sound stays silent\n",
                     device.c_str(), snd_strerror(rc));
    });
}

SoundOpenResult OpenAlsa(const std::string& argument, std::unique_ptr<SoundSink>* sink) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(&QuietLibraryErrors); });
    const std::string device = argument.empty() ? "default" : argument;
    snd_pcm_t* pcm = nullptr;
    const int rc = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    if (rc == -EBUSY || rc == -EAGAIN) return SoundOpenResult::Busy;
    if (rc < 0) ReportMissingDevice(device, rc);
    if (rc == -ENOENT || rc == -ENODEV || rc == -ENXIO) return SoundOpenResult::NoDriver;
    if (rc < 0) return SoundOpenResult::Failed;
    *sink = std::make_unique<AlsaSink>(pcm);
    return SoundOpenResult::Ok;
}

}  // namespace

const SoundDriver kAlsaSoundDriver{"alsa", "alsa", &OpenAlsa};

}  // namespace plat

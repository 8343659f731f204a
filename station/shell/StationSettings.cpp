/*
 * Builds the settings models around one shared context and engine, ties each to its file in the
 * configuration folder and loads them. The constructor first wires the models together and then
 * reads the files; LoadAll later repeats the reading on the same objects, so references to them
 * stay valid.
 */
#include "StationSettings.h"

#include "StationGlobals.h"
#include "VideoStandard.h"

// Members are built in their declared order, m_services first; the parameter has been moved from
// by then, so the models take everything from m_services. Its engine and station pointers are
// dereferenced here and must not be null.
StationSettings::StationSettings(const wxString& folder, Services services)
    : m_services(std::move(services)),
      cameraVideo(m_services.context, *m_services.engine, *m_services.station,
                  [this] {
                      // system is built after cameraVideo, so this must not be called during
                      // cameraVideo's construction. It reads the night hours at each call and thus
                      // follows later changes.
                      const SystemSettings& s = system.Settings();
                      return std::pair<int, int>(s.nightFrom, s.nightTo);
                  }),
      motion(m_services.context, *m_services.engine),
      ptz(folder, [] { return ChannelCount; }, m_services.ptzWarning),
      record(m_services.context, *m_services.engine),
      storage(m_services.context, *m_services.engine, m_services.driveExists),
      system(m_services.context, *m_services.engine, *m_services.station, m_services.power, m_services.programPath),
      network(m_services.context, *m_services.engine, m_services.protector),
      users(m_services.protector)
{
    // The opposite link, set once both models exist. Both lambdas hold this, so the object must
    // stay where it was built.
    system.SetFrameRates([this](int channel) { return cameraVideo.HourlyFrameRates(channel); });
    cameraVideo.Load(folder + "/CamBase.xml");
    motion.Load(folder + "/CamMove.xml");
    record.Load(folder + "/CamRec.xml", folder + "/CamSpeRec.xml");
    system.Load(folder + "/SysBase.xml");
    users.Load(folder + "/User.xml");
    storage.Load(folder + "/StorageBase.xml");
    network.Load(folder + "/NetBase.xml");
}

void StationSettings::LoadAll()
{
    cameraVideo.LoadConfig();
    motion.LoadConfig();
    ptz.LoadConfig();
    record.LoadConfig();
    system.LoadConfig();
    users.LoadConfig();
    storage.LoadConfig();
    network.LoadConfig();
}

// Copies the globals as they are now, so the start-up settings must be in place before the call; a
// later change to them does not reach the context.
ConfigContext StationConfigContext()
{
    ConfigContext context;
    context.channelCount = ChannelCount;
    context.videoStandard = VideoStandard;
    context.pictureWidth = KvlPictureSizeOf(VideoStandard).width;
    context.pictureHeight = KvlPictureSizeOf(VideoStandard).height;
    return context;
}

/*
 * Holds the motion settings between the settings file, the page and the engine. LoadConfig fills
 * the edited copy and publishes its action flags, edits change that copy and mark the camera, and
 * SaveConfig writes the marked cameras and sends them on through ApplyCamera. The flags other
 * threads read are a second, atomic copy, so an edit shows there only once it is applied.
 */
#include "MotionModel.h"

#include "PageValues.h"

using namespace page_values;

namespace {

// A camera's motion actions and sensitivity in its section, in the file's order (the block
// mask follows them).
template <class Walk, class Camera>
void WalkCamera(const Walk& field, const wxString& s, Camera& cam)
{
    field(s, "Invoke_Alarm", cam.invokeAlarm);
    field(s, "Send_Mail", cam.sendMail);
    field(s, "PlaySound", cam.playSound);
    field(s, "Sensitivity", cam.sensitivity);
}

const char* const kGlobal = "Global";
const char* const kMaskColour = "Mask_Color";

}  // namespace

MotionModel::MotionModel(ConfigContext context, ConfigEngine& engine) : m_context(context), m_engine(engine) {}

bool MotionModel::Load(const wxString& path)
{
    return m_file.Load(path);
}

void MotionModel::LoadConfig()
{
    // Only the edited copy and the action flags are filled here. The engine gets the mask and
    // sensitivity from ApplyCamera.
    const int blocks = BlockCount();
    for (int c = 0; c < m_context.channelCount; ++c) {
        const wxString s = CameraSection(c);
        CameraMotionSettings& cam = m_cameras[c];
        WalkCamera(FieldReader(m_file), s, cam);
        wxString bits;
        if (m_file.GetValue(s, "MaskBits", bits)) {
            // Blocks past the text are not watched, as are those beyond the picture.
            for (int i = 0; i < 400; ++i)
                cam.mask[i] = i < blocks && i < static_cast<int>(bits.length()) && bits[i] != '0' ? 1 : 0;
        }
        CopyActions(c);
    }
    Read(m_file, kGlobal, kMaskColour, m_maskColour);
}

void MotionModel::OnInitPage()
{
    m_changed.fill(false);
    m_globalChanged = false;
}

CameraMotionSettings& MotionModel::Edit(int channel)
{
    // Asking for the reference already marks the camera, so code that only reads should use
    // Camera().
    m_changed.at(channel) = true;
    return m_cameras.at(channel);
}

void MotionModel::PaintBlock(int channel, int block, bool add)
{
    if (block < 0 || block >= BlockCount())
        return;
    uint8_t& bit = m_cameras.at(channel).mask[block];
    if (bit != (add ? 1 : 0)) {
        bit = add ? 1 : 0;
        m_changed[channel] = true;
    }
}

void MotionModel::ClearMask(int channel)
{
    Edit(channel).mask.fill(0);
}

int MotionModel::BlockAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_context.pictureWidth || y >= m_context.pictureHeight)
        return -1;
    // In a picture 352 wide a row has 22 blocks, so the point (40, 20) gives 2 + 1 * 22 = 24.
    return x / 16 + (y / 16) * (m_context.pictureWidth / 16);
}

void MotionModel::SetMaskColour(RgbColour colour)
{
    m_maskColour = colour;
    m_globalChanged = true;
}

void MotionModel::CopyActions(int c)
{
    // Relaxed order is enough while each flag is read on its own; a reader may briefly see one new
    // flag beside an old one.
    m_applied[c].invokeAlarm.store(m_cameras[c].invokeAlarm, std::memory_order_relaxed);
    m_applied[c].sendMail.store(m_cameras[c].sendMail, std::memory_order_relaxed);
    m_applied[c].playSound.store(m_cameras[c].playSound, std::memory_order_relaxed);
}

void MotionModel::ApplyCamera(int channel)
{
    const CameraMotionSettings& cam = m_cameras.at(channel);
    std::vector<int> blocks(static_cast<size_t>(BlockCount()));
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = cam.mask[i];
    CopyActions(channel);
    m_engine.SetMotionDetect(channel, blocks, cam.sensitivity);
}

void MotionModel::SaveConfig()
{
    for (int c = 0; c < m_context.channelCount; ++c) {
        if (!m_changed[c])
            continue;
        const wxString s = CameraSection(c);
        const CameraMotionSettings& cam = m_cameras[c];
        WalkCamera(FieldWriter(m_file), s, cam);
        wxString bits;
        // The whole mask is written, 400 characters whatever the picture size.
        for (uint8_t bit : cam.mask)
            bits += bit ? '1' : '0';
        Write(m_file, s, "MaskBits", bits);
        ApplyCamera(c);
    }
    if (m_globalChanged)
        Write(m_file, kGlobal, kMaskColour, m_maskColour);
    m_file.Save();
}

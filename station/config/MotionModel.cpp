#include "MotionModel.h"

#include <algorithm>

#include "PageValues.h"
#include "SettingsValue.h"

using namespace page_values;

MotionModel::MotionModel(ConfigContext context, ConfigEngine& engine) : m_context(context), m_engine(engine) {}

bool MotionModel::Load(const wxString& path)
{
    return m_file.Load(path);
}

void MotionModel::LoadConfig()
{
    const int blocks = BlockCount();
    for (int c = 0; c < m_context.channelCount; ++c) {
        const wxString s = CameraSection(c);
        CameraMotionSettings& cam = m_cameras[c];
        Read(m_file, s, "Invoke_Alarm", cam.invokeAlarm);
        Read(m_file, s, "Send_Mail", cam.sendMail);
        Read(m_file, s, "PlaySound", cam.playSound);
        Read(m_file, s, "Sensitivity", cam.sensitivity);
        wxString bits;
        if (m_file.GetValue(s, "MaskBits", bits)) {
            // Blocks past the text are not watched, as are those beyond the picture.
            for (int i = 0; i < 400; ++i)
                cam.mask[i] = i < blocks && i < static_cast<int>(bits.length()) && bits[i] != '0' ? 1 : 0;
        }
        CopyActions(c);
    }
    const auto v = settings_value::IntList(m_file, "Global", "Mask_Color", 3, -1);
    auto part = [](int value, int old) { return value < 0 ? old : std::clamp(value, 0, 255); };
    m_maskColour = {part(v[0], m_maskColour.red), part(v[1], m_maskColour.green), part(v[2], m_maskColour.blue)};
}

void MotionModel::OnInitPage()
{
    m_changed.fill(false);
    m_globalChanged = false;
}

CameraMotionSettings& MotionModel::Edit(int channel)
{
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
    return x / 16 + (y / 16) * (m_context.pictureWidth / 16);
}

void MotionModel::SetMaskColour(RgbColour colour)
{
    m_maskColour = colour;
    m_globalChanged = true;
}

void MotionModel::CopyActions(int c)
{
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
        Write(m_file, s, "Invoke_Alarm", cam.invokeAlarm);
        Write(m_file, s, "Send_Mail", cam.sendMail);
        Write(m_file, s, "PlaySound", cam.playSound);
        Write(m_file, s, "Sensitivity", cam.sensitivity);
        wxString bits;
        for (uint8_t bit : cam.mask)
            bits += bit ? '1' : '0';
        Write(m_file, s, "MaskBits", bits);
        ApplyCamera(c);
    }
    if (m_globalChanged) {
        const RgbColour v = m_maskColour;
        Write(m_file, "Global", "Mask_Color", wxString::Format("%d,%d,%d", v.red, v.green, v.blue));
    }
    m_file.Save();
}

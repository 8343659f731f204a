/*
 * Owns the decoding channels for the whole life of the table and routes each request to one by
 * cell index, or by scanning the bindings. The table takes no lock of its own; claims and resets
 * rely on the locks inside each channel. All channels report to one shared news object, which the
 * render side reads. Snapshots go from a channel's current picture through a DIB to a free file
 * name.
 */
#include "channels/ChannelTable.h"

#include "channels/Dib.h"
#include "channels/LocalFiles.h"

namespace kvl {

CChannelTable::CChannelTable(int width, int height) {
    for (int i = 0; i < RVC_MAX_CHANNELS; ++i) {
        channels_[i] = std::make_unique<CDecodeChannel>(i, width, height);
        channels_[i]->SetPictureNews(&news_);
    }
}

// Joins the decode threads while every channel and the news object they publish to still exist.
CChannelTable::~CChannelTable() { StopThreads(); }

bool CChannelTable::Created() const {
    for (const auto& c : channels_)
        if (!c->Created()) return false;
    return true;
}

CDecodeChannel* CChannelTable::GetChannel(int cell) {
    if (cell < 0 || cell >= RVC_MAX_CHANNELS) return nullptr;
    return channels_[cell].get();
}

bool CChannelTable::ClaimChannel(int slot, int stationChannel, int cell, int mode, const SYSTEMTIME* recordTime) {
    CDecodeChannel* channel = GetChannel(cell);
    return channel && channel->Bind(slot, stationChannel, mode, recordTime);
}

void CChannelTable::ReleaseChannel(int cell) {
    if (CDecodeChannel* channel = GetChannel(cell)) channel->Reset();
}

// An idle channel holds NO_DVR (60000) as its slot, so a connection slot of 0..15 passes it by.
void CChannelTable::ResetSlot(int slot) {
    for (auto& c : channels_)
        if (c->Slot() == slot) c->Reset();
}

CDecodeChannel* CChannelTable::FindLive(int slot, int stationChannel) {
    for (auto& c : channels_)
        if (c->IsBoundTo(slot, stationChannel, kModeLive)) return c.get();
    return nullptr;
}

bool CChannelTable::IsPlaying(int slot, int stationChannel, const SYSTEMTIME& t) {
    for (auto& c : channels_) {
        if (!c->IsBoundTo(slot, stationChannel, kModePlayback)) continue;
        const SYSTEMTIME r = c->RecordTime();
        if (r.wYear == t.wYear && r.wMonth == t.wMonth && r.wDay == t.wDay && r.wHour == t.wHour &&
            r.wMinute == t.wMinute && r.wSecond == t.wSecond && r.wMilliseconds == t.wMilliseconds)
            return true;
    }
    return false;
}

bool CChannelTable::StartThreads() {
    bool all = true;
    // StartThread stands before the &&, so one failure does not keep later channels from starting;
    // those that started run on until StopThreads.
    for (auto& c : channels_) all = c->StartThread() && all;
    return all;
}

void CChannelTable::StopThreads() {
    for (auto& c : channels_) c->StopThread();
}

SnapshotResult SaveSnapshotFile(CDecodeChannel& channel, const std::string& folder, std::string* path) {
    if (!FolderExists(folder)) return SnapshotResult::NoFolder;
    Dib dib = CreateDib(channel.Width(), channel.Height(), 24);
    SYSTEMTIME time{};
    // Pixels and time are copied under one lock, so the name carries the time of the picture
    // saved.
    channel.GetSnapshot(FindDibBits(dib), &time);
    // A name already taken (the same second, or the same channel of another station) gets a
    // free variant: a snapshot never replaces an earlier one.
    const std::string file = FreeVariant(JoinStoragePath(folder, SnapshotFileName(channel.StationChannel(), time)));
    if (file.empty() || SaveDib(file, dib) != 0) return SnapshotResult::WriteFailed;
    if (path) *path = file;
    return SnapshotResult::Saved;
}

}  // namespace kvl

// Record search from the day index files and remote playback of record files written with the
// engine's own writers in a temporary drive tree.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>

#include "ServerTestKit.h"
#include "codec/PictureHeader.h"
#include "plat/fs/RecordPath.h"
#include "rec/RecordPaths.h"
#include "rec/RecordSearch.h"

namespace {

using namespace servertest;
namespace hncs = rec::hncs;

// Midnight of the recorded day. Hours searches pass it as it is, since they ask about the whole
// day and not about one hour.
const SYSTEMTIME kDay = Time(2009, 3, 14, 0, 0, 0);

// Pictures of one recorded second at 10 per second: 7 coded and 3 time-code pictures.
std::vector<RecordedPicture> OneSecond(const SYSTEMTIME& second) {
    // CodedPictures encodes with its own fixed times, 40 ms apart, so the times wanted here travel
    // beside the bytes in each entry and reach the picture only when it is stamped.
    const auto coded = CodedPictures(7);
    std::vector<RecordedPicture> pictures;
    for (int slot = 0; slot < 10; ++slot) {
        SYSTEMTIME time = second;
        // Slot 3 becomes 300 ms and slot 9 becomes 900 ms. This even spacing is what later shows
        // up as playback waits of 100.
        time.wMilliseconds = static_cast<uint16_t>(slot * 100);
        if (slot < 7) {
            pictures.push_back({coded[slot], time});
        } else {
            // The three slots after the coded pictures, at 700, 800 and 900 ms, hold a picture of
            // fixed size that already carries its own time.
            Bytes timeCode(codec::kTimeCodePictureSize);
            codec::WriteTimeCodePicture(timeCode.data(), time);
            pictures.push_back({timeCode, time});
        }
    }
    return pictures;
}

// Puts each entry's time into the caller's own bytes. WriteRecord stamps only the copy it writes
// to the file, so a test that compares received payloads with its pictures must call this first,
// or the time bytes would differ.
void Stamp(std::vector<RecordedPicture>& pictures) {
    for (auto& p : pictures) codec::StampPictureTime(p.picture.data(), p.time);
}

class NetSearchPlayback : public ::testing::Test {
protected:
    // Built before the test body runs, so the drive map and working folder are set when a server
    // starts. It is destroyed after the body's locals, so the server has stopped before the
    // folders are removed.
    DriveTree drives;
};

TEST_F(NetSearchPlayback, HoursSearchReturnsTheDayFilesHourFlags) {
    ServerFixture fixture;
    const auto second = OneSecond(Time(2009, 3, 14, 9, 10, 0));
    // The two records lie on different drives but share channel and day, so both entries go into
    // one day index and a single answer has to show both hours.
    WriteRecord('C', 0, Time(2009, 3, 14, 9, 10, 0), second, Time(2009, 3, 14, 9, 15, 0));
    WriteRecord('D', 0, Time(2009, 3, 14, 11, 0, 0), second, Time(2009, 3, 14, 11, 5, 0));
    Viewer viewer = LoginViewer(fixture);

    auto answers = Search(viewer, 0, hncs::SEARCH_HOURS, kDay, 1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].searchType, hncs::SEARCH_HOURS);
    EXPECT_EQ(answers[0].status, hncs::SEARCH_DATA);
    for (int h = 0; h < 24; ++h) EXPECT_EQ(answers[0].hourFlags[h], (h == 9 || h == 11) ? 1 : 0) << h;
    EXPECT_EQ(answers[0].driveLetter, 0);
    EXPECT_EQ(answers[0].recordStart.wYear, 0);

    // FakeEngine reports 16 channels, so 1 is a valid channel that simply has no records, while 16
    // is the first number past the end.
    for (int channel : {1, 16, -5}) {  // no day file, or out of range
        answers = Search(viewer, channel, hncs::SEARCH_HOURS, kDay, 1);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].status, hncs::SEARCH_DONE);
        EXPECT_EQ(answers[0].hourFlags, (std::array<uint8_t, 24>{}));
    }
}

TEST_F(NetSearchPlayback, RecordsSearchSkipsEntriesWhoseFileIsGone) {
    ServerFixture fixture;
    const auto second = OneSecond(Time(2009, 3, 14, 9, 0, 0));
    WriteRecord('C', 2, Time(2009, 3, 14, 9, 0, 0), second, Time(2009, 3, 14, 9, 5, 0));
    WriteRecord('D', 2, Time(2009, 3, 14, 9, 5, 0), second, Time(2009, 3, 14, 9, 10, 0));
    WriteRecord('C', 2, Time(2009, 3, 14, 9, 10, 7), second, Time(2009, 3, 14, 9, 15, 0));
    WriteRecord('C', 2, Time(2009, 3, 14, 10, 0, 0), second, Time(2009, 3, 14, 10, 5, 0));  // another hour
    // Removes the file but leaves its index entry. The 9:05 record can then be left out only if
    // the search looks for the file itself and does not rely on the index alone.
    std::filesystem::remove(*plat::fs::ToNativePath(rec::RecordFilePath('D', Time(2009, 3, 14, 9, 5, 0), 2)));
    Viewer viewer = LoginViewer(fixture);

    // Three answers are expected for hour 9: the records of 9:00:00 and 9:10:07, then the closing
    // one. The record of 10:00 belongs to another hour and must not appear.
    const auto answers = Search(viewer, 2, hncs::SEARCH_RECORDS, Time(2009, 3, 14, 9, 0, 0), 3);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].status, hncs::SEARCH_DATA);
    EXPECT_EQ(answers[0].recordStart.wMinute, 0);
    EXPECT_EQ(answers[0].driveLetter, 'C');
    EXPECT_EQ(answers[1].status, hncs::SEARCH_DATA);
    EXPECT_EQ(answers[1].recordStart.wMinute, 10);
    EXPECT_EQ(answers[1].recordStart.wSecond, 7);
    EXPECT_EQ(answers[1].recordStart.wDay, 14);
    // The closing answer repeats the start and drive of the last record found, here 9:10:07 on C.
    EXPECT_EQ(answers[2].status, hncs::SEARCH_DONE);
    EXPECT_EQ(answers[2].recordStart.wMinute, 10);
    EXPECT_EQ(answers[2].driveLetter, 'C');

    // An hour without entries, or no hour at all: only the done answer, carrying the request's day.
    for (int hour : {3, 24, 9999}) {
        const auto none = Search(viewer, 2, hncs::SEARCH_RECORDS, Time(2009, 3, 14, hour, 0, 0), 1);
        ASSERT_EQ(none.size(), 1u);
        EXPECT_EQ(none[0].status, hncs::SEARCH_DONE);
        // With nothing found, the requested hour comes back unchanged, even 24 or 9999, and the
        // drive stays 0.
        EXPECT_EQ(none[0].recordStart.wHour, hour);
        EXPECT_EQ(none[0].driveLetter, 0);
    }
    // An unknown search type gets one done answer that found nothing, so the viewer does not wait.
    const auto unknown = Search(viewer, 2, 7, kDay, 1);
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0].searchType, 7);
    EXPECT_EQ(unknown[0].status, hncs::SEARCH_DONE);
    EXPECT_EQ(unknown[0].hourFlags, (std::array<uint8_t, 24>{}));
    EXPECT_EQ(unknown[0].driveLetter, 0);
}

// Playback waits, recorded instead of slept.
struct PaceLog {
    std::mutex lock;
    std::vector<uint32_t> waits;
    void Add(uint32_t wait) {
        std::lock_guard guard(lock);
        waits.push_back(wait);
    }
};

TEST_F(NetSearchPlayback, RecordsSearchHandsOverEachAnswerAsItIsReadAndStopsWhenSendingFails) {
    const auto second = OneSecond(Time(2009, 3, 14, 9, 0, 0));
    for (int minute = 0; minute < 6; ++minute) {
        WriteRecord('C', 1, Time(2009, 3, 14, 9, minute, 0), second, Time(2009, 3, 14, 9, minute, 30));
    }
    // Counts the answers and also serves as the expected minute: the records start at minutes 0 to
    // 5, so answer n must carry minute n.
    int sent = 0;
    // Calls the search directly, without a server, to control what the sending callback returns.
    // The arguments after the folder are the channel count, 16, and the channel, 1.
    rec::SearchRecords(rec::kDefaultIndexFolder, 16, 1, hncs::SEARCH_RECORDS, Time(2009, 3, 14, 9, 0, 0),
                       [&sent](const hncs::SearchAnswerFields& answer) {
                           EXPECT_EQ(answer.status, hncs::SEARCH_DATA);
                           EXPECT_EQ(answer.recordStart.wMinute, sent);
                           // True asks for the next answer. On the third call sent becomes 3, the
                           // result is false, and neither the other three records nor a done
                           // answer may follow.
                           return ++sent < 3;  // the viewer went away after the third
                       });
    EXPECT_EQ(sent, 3);
}

TEST_F(NetSearchPlayback, PlaybackSendsEveryVideoChunkPacedByItsTimeThenTheEndPacket) {
    // Declared before the fixture because the observer keeps a reference to it: locals are
    // destroyed in reverse order, so the server stops while the log still exists.
    PaceLog pace;
    rec::NetServerSettings settings = QuickSettings();
    // Notes the wait the playback asks for and returns false at once, so the playback goes on
    // without the time passing.
    settings.paceObserver = [&](int32_t, uint32_t wait, const std::atomic<bool>&) {
        pace.Add(wait);
        return false;
    };
    ServerFixture fixture(settings);
    auto pictures = OneSecond(Time(2009, 3, 14, 9, 10, 0));
    // A gap of two seconds, then one more picture: not waited for.
    pictures.push_back({CodedPictures(1)[0], Time(2009, 3, 14, 9, 10, 3)});
    // Must come before the payload comparison below, so that these bytes equal the stamped ones in
    // the file.
    Stamp(pictures);
    const SYSTEMTIME start = Time(2009, 3, 14, 9, 10, 0);
    WriteRecord('D', 1, start, pictures, Time(2009, 3, 14, 9, 10, 4));
    Viewer viewer = LoginViewer(fixture);
    // Each request waits for its answer, as the viewer does.
    for (int channel : {0, 1}) {
        Send(viewer.control, hncs::LiveRequest(hncs::CMD_LIVE_OPEN, channel));
        ASSERT_EQ(Receive(viewer.control, hncs::kLiveOpenAnswerSize).size(), hncs::kLiveOpenAnswerSize);
    }

    // The record is on D and the request says 'd': a drive letter is accepted in either case. The
    // id 7 must come back in every packet of this playback.
    ASSERT_EQ(StartPlayback(viewer, 1, start, 'd', 7), hncs::PLAYBACK_OK);
    // Live pictures of two channels interleave with the playback on the one connection.
    const auto live = CodedPictures(1);
    fixture.server->SendLive(0, rec::LiveStream::Main, live[0].data(), live[0].size());
    fixture.server->SendLive(1, rec::LiveStream::Main, live[0].data(), live[0].size());

    std::vector<StreamPacket> played;
    int liveSeen = 0;
    StreamPacket packet;
    // The playback may end before the live pictures are queued: read until both are in.
    bool ended = false;
    // Only playback packets change the flag, so live pictures arriving after the end packet do not
    // clear it. If something never comes, ReceivePacket fails at the receive time-out and the
    // checks below report it.
    while ((!ended || liveSeen < 2) && ReceivePacket(viewer.transport, packet)) {
        if (packet.kind == hncs::STREAM_LIVE) {
            ++liveSeen;
            continue;
        }
        played.push_back(packet);
        ended = packet.kind == hncs::STREAM_PLAYBACK_END;
    }
    EXPECT_EQ(liveSeen, 2);
    // Ten pictures of the first second, one after the gap and the end packet make twelve.
    ASSERT_EQ(played.size(), pictures.size() + 1);
    for (size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(played[i].id, 7);
        EXPECT_EQ(played[i].kind, hncs::STREAM_PLAYBACK);
        EXPECT_EQ(played[i].payload, pictures[i].picture) << i;
    }
    EXPECT_EQ(played.back().id, 7);
    EXPECT_EQ(played.back().payload, pictures.back().picture);  // the end packet repeats the last picture
    // One wait for each of the eleven pictures: 0 for the first, nine times 100 within the second,
    // and 0 for the last, whose 2100 ms distance (9:10:00.900 to 9:10:03.000) is not waited for.
    // The end packet adds none.
    const std::vector<uint32_t> expectedWaits = {0, 100, 100, 100, 100, 100, 100, 100, 100, 100, 0};
    EXPECT_EQ(pace.waits, expectedWaits);
    // The viewer may read the end packet before the server has counted the playback as finished,
    // so the count is waited for and not read once.
    EXPECT_TRUE(WaitUntil([&] { return fixture.server->PlaybacksBusy() == 0; }));
}

TEST_F(NetSearchPlayback, PlaybackStartRefusesMissingFilesAndNamesOutsideTheDrives) {
    ServerFixture fixture;
    const SYSTEMTIME start = Time(2009, 3, 14, 9, 10, 0);
    WriteRecord('C', 0, start, OneSecond(start), Time(2009, 3, 14, 9, 11, 0));
    Viewer viewer = LoginViewer(fixture);
    struct Case {
        int channel;
        SYSTEMTIME start;
        int32_t drive;
    } refused[] = {
        {0, Time(2009, 3, 14, 9, 10, 1), 'C'},  // no such file
        {0, start, 'D'},                         // on the other drive
        {0, start, 'Q'},                         // unmapped letter
        {0, start, '.'}, {0, start, '\\'}, {0, start, '/'}, {0, start, 0}, {0, start, 0x100},  // no letter
        {16, start, 'C'}, {-1, start, 'C'}, {INT32_MAX, start, 'C'},                          // channels
    };
    for (const Case& c : refused) {
        EXPECT_EQ(StartPlayback(viewer, c.channel, c.start, c.drive, 1), hncs::PLAYBACK_NO_FILE)
            << c.channel << " " << c.drive;
    }
    // Read without waiting: a refused start must not have taken a playback place at all.
    EXPECT_EQ(fixture.server->PlaybacksBusy(), 0);
    // 0x100 | 'c' is 0x163, whose low byte 0x63 is 'c', so drive C is found. The plain 0x100
    // refused above has low byte 0, which is no letter.
    EXPECT_EQ(StartPlayback(viewer, 0, start, 0x100 | 'c', 1), hncs::PLAYBACK_OK);  // low byte used
}

TEST_F(NetSearchPlayback, EmptyAndUnreadableFilesEndAtOnceWithAnEmptyEndPacket) {
    ServerFixture fixture;
    const SYSTEMTIME audioOnly = Time(2009, 3, 14, 9, 0, 0);
    // With an empty picture list WriteRecord's loop never runs, so neither video nor audio chunks
    // are written, and the file holds only what opening and closing it produce.
    WriteRecord('C', 0, audioOnly, {}, Time(2009, 3, 14, 9, 1, 0));
    const SYSTEMTIME damaged = Time(2009, 3, 14, 9, 30, 0);
    const auto path = *plat::fs::ToNativePath(rec::RecordFilePath('C', damaged, 0));
    // A plain stream creates no folders, so this relies on the record above having made them. No
    // index entry is added, which shows that playback finds its file from drive, time and channel.
    std::ofstream(path) << "RIFF not really";
    Viewer viewer = LoginViewer(fixture);
    int32_t id = 40;
    for (const SYSTEMTIME& start : {audioOnly, damaged}) {
        // The start is accepted because the file exists. That it holds nothing to play shows only
        // in the stream, as an end packet of length 0 with the same id.
        ASSERT_EQ(StartPlayback(viewer, 0, start, 'C', ++id), hncs::PLAYBACK_OK);
        StreamPacket packet;
        ASSERT_TRUE(ReceivePacket(viewer.transport, packet));
        EXPECT_EQ(packet.kind, hncs::STREAM_PLAYBACK_END);
        EXPECT_EQ(packet.id, id);
        EXPECT_EQ(packet.length, 0);
    }
}

// Holds every playback at its first wait until released.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;
    // Blocks the calling playback until the gate opens or the playback is cancelled. Setting the
    // cancel flag does not notify the condition variable, so the wait wakes every 5 ms to look at
    // it; without that limit a stopped playback would stay here until Open.
    bool Pass(const std::atomic<bool>& cancel) {
        std::unique_lock guard(lock);
        ++waiting;
        changed.notify_all();
        while (!open && !cancel) changed.wait_for(guard, std::chrono::milliseconds(5));
        return false;
    }
    // The gate stays open afterwards, so the later waits of each playback pass straight through.
    void Open() {
        std::lock_guard guard(lock);
        open = true;
        changed.notify_all();
    }
};

TEST_F(NetSearchPlayback, NinthPlaybackIsBusyAndStopsEndPlaybacksOfTheirOwnConnectionOnly) {
    // Declared before the fixture so that it outlives the server whose playbacks wait in it.
    Gate gate;
    rec::NetServerSettings settings = QuickSettings();
    settings.paceObserver = [&](int32_t, uint32_t, const std::atomic<bool>& cancel) { return gate.Pass(cancel); };
    ServerFixture fixture(settings);
    const SYSTEMTIME start = Time(2009, 3, 14, 9, 10, 0);
    WriteRecord('C', 0, start, OneSecond(start), Time(2009, 3, 14, 9, 11, 0));
    Viewer first = LoginViewer(fixture);
    Viewer second = LoginViewer(fixture);
    // Both viewers use the ids 0 to 3, so a stop that looked at the id alone could hit the wrong
    // viewer's playback.
    for (int id = 0; id < 4; ++id) ASSERT_EQ(StartPlayback(first, 0, start, 'C', id), hncs::PLAYBACK_OK);
    for (int id = 0; id < 4; ++id) ASSERT_EQ(StartPlayback(second, 0, start, 'C', id), hncs::PLAYBACK_OK);
    // Each connection has only four playbacks, so the refusal shows that the limit of eight counts
    // over the whole server. The closed gate keeps all eight from ending meanwhile.
    EXPECT_EQ(StartPlayback(first, 0, start, 'C', 9), hncs::PLAYBACK_BUSY);
    EXPECT_EQ(fixture.server->PlaybacksBusy(), 8);

    // Ends id 2 of the first viewer only, which takes the count from 8 to 7.
    Send(first.control, hncs::PlaybackStopRequest(0, start, 2));
    EXPECT_TRUE(WaitUntil([&] { return fixture.server->PlaybacksBusy() == 7; }));
    // Closing the control connection alone must end the first viewer's remaining three, taking the
    // count from 7 to 4. The gate is still shut, so these playbacks can leave only through their
    // cancel flag.
    first.control.Close();  // a connection's end stops its playbacks
    EXPECT_TRUE(WaitUntil([&] { return fixture.server->PlaybacksBusy() == 4; }));
    gate.Open();
    // The other viewer's four play to their ends.
    int ends = 0;
    // Other packets are read and dropped while ends are counted. Had one of these four been
    // stopped by mistake, the count would fall short when receiving times out.
    StreamPacket packet;
    while (ends < 4 && ReceivePacket(second.transport, packet)) ends += packet.kind == hncs::STREAM_PLAYBACK_END;
    EXPECT_EQ(ends, 4);
    EXPECT_TRUE(WaitUntil([&] { return fixture.server->PlaybacksBusy() == 0; }));
}

}  // namespace

// The engine as the station runs it, on the virtual board: channels record into real files with
// their day index entries while a remote viewer logs in and watches a channel live.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "EngineFixture.h"
#include "ServerHolder.h"
#include "ServerTestKit.h"
#include "decoder/PictureDecoder.h"
#include "plat/Thread.h"
#include "fmt/AviFile.h"
#include "fmt/HncsProtocol.h"
#include "rec/RecordSchedule.h"

namespace {

namespace fs = std::filesystem;
namespace hncs = rec::hncs;
using enginetest::Board;
using enginetest::FolderEngineTest;

class EndToEndTest : public FolderEngineTest {
protected:
    std::vector<fs::path> Files(const fs::path& under, const std::string& extension) {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(under)) {
            if (entry.is_regular_file() && entry.path().extension() == extension) found.push_back(entry.path());
        }
        return found;
    }
};

TEST_F(EndToEndTest, RecordsEveryChannelAndServesLivePictures) {
    Init({Board(1, 2, 4)});
    const int on = 1;
    ASSERT_EQ(KvlEnableDrives("C", &on, 1), 0);
    ASSERT_EQ(KvlNetSetPort(0, 0), 0);  // free ports, read back below
    ASSERT_EQ(KvlNetAddUser("admin", "1234", 1), 0);
    ASSERT_EQ(KvlNetServerStart(), 0);
    ASSERT_EQ(KvlStartCapture(), 0);
    int rates[24];
    std::fill(rates, rates + 24, 25);
    for (int c = 0; c < channels; ++c) {
        ASSERT_EQ(KvlSetVideoFrameRate(c, rates), 0);
        ASSERT_EQ(KvlEnableScheduleRecord(c, 0, KVL_RECORD_NORMAL), 0);
        ASSERT_EQ(KvlEnableChannel(c, 1), 0);
        ASSERT_EQ(KvlOpenChannel(c, 0), 0);
    }
    // Under load channels start their files at different times: wait until every channel records
    // and its file has taken at least two further packets, so each closed file holds seconds.
    ASSERT_TRUE(servertest::WaitUntil([&] {
        for (int c = 0; c < channels; ++c) {
            int status = 0;
            if (KvlGetRecordStatus(c, &status) != 0 || status != rec::KVL_RECORD_STATUS_RECORDING) return false;
        }
        return true;
    }, 60000));
    std::map<fs::path, std::pair<std::uintmax_t, int>> growth;  // last size, times grown
    ASSERT_TRUE(servertest::WaitUntil([&] {
        for (const auto& path : Files(root_ / "C", ".avi")) {
            std::error_code error;
            const std::uintmax_t size = fs::file_size(path, error);
            if (error) continue;
            auto [it, added] = growth.try_emplace(path, size, 0);
            if (!added && size > it->second.first) it->second = {size, it->second.second + 1};
        }
        // Per channel, not per file: at the hour each channel goes on in a new file.
        std::set<int> grown;
        for (const auto& [path, seen] : growth) {
            const std::string stem = path.stem().string();  // <day>-<hh>-<mm>-<ss>-<channel>
            if (seen.second >= 2) grown.insert(std::atoi(stem.substr(stem.rfind('-') + 1).c_str()));
        }
        return grown.size() >= static_cast<size_t>(channels);
    }, 60000)) << growth.size() << " record files of " << channels << " channels, not each grown twice";

    rec::NetServer* server = rec::Server();
    ASSERT_NE(server, nullptr);
    plat::Socket control = servertest::Connect(server->BoundControlPort());
    const servertest::Bytes answer = servertest::LoginAnswerFor(control, "admin", "1234");
    ASSERT_EQ(answer.size(), hncs::kLoginAnswerSize);
    EXPECT_EQ(hncs::GetLe32(&answer[12]), 1);
    plat::Socket transport = servertest::Connect(server->BoundTransportPort());
    ASSERT_TRUE(servertest::WaitUntil([&] { return server->TransportsConnected() == 1; }));
    servertest::Send(control, hncs::LiveRequest(hncs::CMD_LIVE_OPEN, 2));
    ASSERT_EQ(servertest::Receive(control, hncs::kLiveOpenAnswerSize).size(), hncs::kLiveOpenAnswerSize);
    auto decoder = decoder::PictureDecoder::Create(352, 288);
    int decoded = 0;
    for (int i = 0; i < 60 && decoded < 25; ++i) {
        servertest::StreamPacket packet;
        ASSERT_TRUE(servertest::ReceivePacket(transport, packet));
        EXPECT_EQ(packet.id, 2);
        int type = 0;
        SYSTEMTIME time{};
        if (decoder->Decode(packet.payload.data(), packet.payload.size(), type, time) > 0) ++decoded;
    }
    EXPECT_GE(decoded, 25) << "a second of live pictures";
    EXPECT_EQ(KvlNetServerStop(), 0);

    for (int c = 0; c < channels; ++c) ASSERT_EQ(KvlCloseChannel(c), 0);
    EXPECT_EQ(KvlStopCapture(), 0);
    // One closed file per channel, or two where the recording went past the hour (and an index
    // file per channel and day); each channel's files hold its seconds.
    const auto records = Files(root_ / "C", ".avi");
    std::map<int, uint32_t> entries;  // by channel
    for (const auto& path : records) {
        rec::AviFile file;
        ASSERT_TRUE(file.Open(path.string(), rec::AviFile::kRead, 0, 0, 0, 0, 0, SYSTEMTIME{})) << path;
        const std::string stem = path.stem().string();
        entries[std::atoi(stem.substr(stem.rfind('-') + 1).c_str())] += file.EntryCount();
    }
    EXPECT_GE(records.size(), 4u);
    EXPECT_LE(records.size(), 8u);
    ASSERT_EQ(entries.size(), 4u) << "a record file for every channel";
    for (const auto& [channel, count] : entries) EXPECT_GT(count, 25u) << "channel " << channel;
    EXPECT_GE(Files(root_ / "INDEX", ".idx").size(), 4u);
    EXPECT_LE(Files(root_ / "INDEX", ".idx").size(), 8u);
}

}  // namespace

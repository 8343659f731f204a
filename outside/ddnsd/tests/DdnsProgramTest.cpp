// ddnsd as a program: started on free ports, spoken to over UDP and TCP, stopped and started again
// on the same station table.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plat/Tcp.h"
#include "plat/Udp.h"
#include "rec/HndsProtocol.h"

extern char** environ;

namespace {

constexpr uint32_t kDeadlineMs = 10000;  // a safety net against hangs

class RunningService {
public:
    explicit RunningService(const std::string& database) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args = {DDNSD_PROGRAM, "--db", database, "--udp-port", "0", "--tcp-port", "0",
                                         "--bind", "127.0.0.1"};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, DDNSD_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        FILE* output = fdopen(out[0], "r");
        char line[128] = {};
        unsigned udp = 0, tcp = 0;
        if (output && std::fgets(line, sizeof line, output) &&
            std::sscanf(line, "ddnsd: udp port %u, tcp port %u", &udp, &tcp) == 2) {
            udpPort_ = static_cast<uint16_t>(udp);
            tcpPort_ = static_cast<uint16_t>(tcp);
        }
        if (output) std::fclose(output);
    }
    ~RunningService() { Stop(); }

    // Stops the program as an operator would and returns its exit status.
    int Stop() {
        if (pid_ <= 0) return -1;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool Ready() const { return pid_ > 0 && udpPort_ != 0 && tcpPort_ != 0; }
    plat::Ipv4Endpoint Udp() const { return {plat::LoopbackIpv4(), udpPort_}; }
    plat::Ipv4Endpoint Tcp() const { return {plat::LoopbackIpv4(), tcpPort_}; }

private:
    pid_t pid_ = -1;
    uint16_t udpPort_ = 0;
    uint16_t tcpPort_ = 0;
};

template <size_t N>
std::vector<uint8_t> OverUdp(const plat::Ipv4Endpoint& service, const rec::HndsBytes<N>& request) {
    plat::Socket socket = plat::OpenUdp(0, plat::LoopbackIpv4());
    socket.SetReceiveTimeout(kDeadlineMs);
    plat::SendDatagram(socket, request.data(), request.size(), service);
    std::vector<uint8_t> answer(512);
    long size = plat::ReceiveDatagram(socket, answer.data(), answer.size());
    answer.resize(size > 0 ? static_cast<size_t>(size) : 0);
    return answer;
}

template <size_t N>
std::vector<uint8_t> OverTcp(const plat::Ipv4Endpoint& service, const rec::HndsBytes<N>& request) {
    plat::Socket socket = plat::ConnectTcp(service, kDeadlineMs);
    socket.SetReceiveTimeout(kDeadlineMs);
    std::vector<uint8_t> answer(512);
    if (!plat::SendAll(socket, request.data(), request.size())) return {};
    long size = plat::ReceiveOnce(socket, answer.data(), answer.size());
    answer.resize(size > 0 ? static_cast<size_t>(size) : 0);
    return answer;
}

rec::HndsBytes<rec::kHndsQuerySize> QueryFor(const char* name) {
    rec::HndsQuery query;
    std::memcpy(query.deviceName.data(), name, std::strlen(name));
    return query.Encode();
}

TEST(DdnsProgramTest, AnswersLookupsAndKeepsItsTableAcrossARestart) {
    std::string database = ::testing::TempDir() + "ddnsd_program_" + std::to_string(getpid()) + ".db";
    std::remove(database.c_str());
    const rec::BoardIdentityBytes identity = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5};
    {
        RunningService ddnsd(database);
        ASSERT_TRUE(ddnsd.Ready());
        auto logon = OverUdp(ddnsd.Udp(), rec::HndsLogonRequest{9880, 9881, identity}.Encode());
        ASSERT_EQ(logon.size(), rec::kHndsLogonAnswerSize);
        EXPECT_EQ(rec::DecodeLogonAnswer(logon.data(), logon.size())->result, rec::HNDS_LOGON_NOT_REGISTERED);

        rec::HndsRegisterRequest registration{9880, 9881, {'s', 't', 'a', 't', 'i', 'o', 'n', '7'}, identity};
        auto registered = OverTcp(ddnsd.Tcp(), registration.Encode());
        ASSERT_EQ(registered.size(), rec::kHndsRegisterAnswerSize);
        EXPECT_EQ(rec::DecodeRegisterAnswer(registered.data(), registered.size())->result, rec::HNDS_REGISTER_OK);

        auto found = OverTcp(ddnsd.Tcp(), QueryFor("station7"));
        ASSERT_EQ(found.size(), rec::kHndsQueryAnswerSize);
        auto answer = *rec::DecodeQueryAnswer(found.data(), found.size());
        EXPECT_EQ(answer.result, rec::HNDS_QUERY_FOUND);
        EXPECT_STREQ(answer.address.data(), "127.0.0.1");
        EXPECT_EQ(answer.transportPort, 9880);
        EXPECT_EQ(answer.controlPort, 9881);
        EXPECT_EQ(ddnsd.Stop(), 0);
    }
    {
        RunningService ddnsd(database);
        ASSERT_TRUE(ddnsd.Ready());
        auto found = OverUdp(ddnsd.Udp(), QueryFor("station7"));
        ASSERT_EQ(found.size(), rec::kHndsQueryAnswerSize);
        EXPECT_EQ(rec::DecodeQueryAnswer(found.data(), found.size())->result, rec::HNDS_QUERY_FOUND);
        EXPECT_EQ(OverUdp(ddnsd.Udp(), QueryFor("nobody"))[8], 0x4C);  // 1100, not found
    }
    std::remove(database.c_str());
}

// The table holds the identities, with which anyone could log on as those stations.
TEST(DdnsProgramTest, TheStationTableIsForItsOwnerOnly) {
    const std::string fresh = ::testing::TempDir() + "ddnsd_private_" + std::to_string(getpid()) + ".db";
    const std::string older = ::testing::TempDir() + "ddnsd_older_" + std::to_string(getpid()) + ".db";
    std::remove(fresh.c_str());
    std::remove(older.c_str());
    const int fd = ::open(older.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ::fchmod(fd, 0644);
    ::close(fd);
    const auto modeOf = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777u;
    };
    for (const std::string& database : {fresh, older}) {
        RunningService ddnsd(database);
        ASSERT_TRUE(ddnsd.Ready()) << database;
        const rec::BoardIdentityBytes identity = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
        ASSERT_EQ(OverUdp(ddnsd.Udp(), rec::HndsLogonRequest{9880, 9881, identity}.Encode()).size(),
                  rec::kHndsLogonAnswerSize);
        EXPECT_EQ(modeOf(database), 0600u) << database;
        EXPECT_EQ(ddnsd.Stop(), 0);
        std::remove(database.c_str());
    }
}

TEST(DdnsProgramTest, RefusesBadCommandLines) {
    for (std::vector<std::string> args : {std::vector<std::string>{DDNSD_PROGRAM},
                                          {DDNSD_PROGRAM, "--db", "x.db", "--udp-port", "70000"},
                                          {DDNSD_PROGRAM, "--db", "x.db", "--refuse", "12"}}) {
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, DDNSD_PROGRAM, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args.back();
    }
}

}  // namespace

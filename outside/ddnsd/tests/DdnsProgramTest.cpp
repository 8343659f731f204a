// ddnsd as a program: started on free ports, spoken to over UDP and TCP, stopped and started again
// on the same station table.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plat/Tcp.h"
#include "plat/Udp.h"
#include "fmt/HndsProtocol.h"

// POSIX leaves this declaration to the program. Passing it to posix_spawn gives ddnsd the test's
// own environment.
extern char** environ;

namespace {

constexpr uint32_t kDeadlineMs = 10000;  // a safety net against hangs

// Runs ddnsd as a child process for the length of a scope. The constructor starts it and waits
// until it has printed its ports; the destructor stops it, so a test that returns early from an
// ASSERT leaves no process behind. A failed start shows only in Ready(), which has to be checked
// before the ports are used.
class RunningService {
public:
    explicit RunningService(const std::string& database) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the write end of the pipe, through which the parent
        // learns the ports.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // Port 0 makes the service pick free ports, so tests running side by side do not collide.
        std::vector<std::string> args = {DDNSD_PROGRAM, "--db", database, "--udp-port", "0", "--tcp-port", "0",
                                         "--bind", "127.0.0.1"};
        std::vector<char*> argv;
        // argv points into the strings of args, so args must stay unchanged until the spawn has
        // returned.
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, DDNSD_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent has to give up its write end before it reads. Otherwise a child that dies
        // without printing would never cause an end of file, and fgets would wait forever.
        close(out[1]);
        FILE* output = fdopen(out[0], "r");
        char line[128] = {};
        unsigned udp = 0, tcp = 0;
        // ddnsd prints this line only after its server has started, so reading it also means that
        // the service can be reached. Any other line, or none, leaves both ports at 0.
        if (output && std::fgets(line, sizeof line, output) &&
            std::sscanf(line, "ddnsd: udp port %u, tcp port %u", &udp, &tcp) == 2) {
            udpPort_ = static_cast<uint16_t>(udp);
            tcpPort_ = static_cast<uint16_t>(tcp);
        }
        // Closes the read end of the pipe as well, since the stream owns it.
        if (output) std::fclose(output);
    }
    ~RunningService() { Stop(); }

    // Stops the program as an operator would and returns its exit status.
    int Stop() {
        // Makes a second call harmless, such as the destructor's after an explicit Stop. It must
        // come before the kill, because a pid of -1 would signal every process the user may
        // signal.
        if (pid_ <= 0) return -1;
        kill(pid_, SIGTERM);
        int status = 0;
        // Waiting here means the old process has let go of the database before a test starts
        // another one on it.
        waitpid(pid_, &status, 0);
        pid_ = -1;
        // A child ended by the signal itself gives -1, so a result of 0 shows that ddnsd took
        // SIGTERM and left main normally.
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

// Sends one request from a socket of its own and returns the answer cut to the length received. A
// time-out gives an empty vector, which the size checks in the tests catch.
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

// Like OverUdp, but on a new TCP connection, taking what a single receive returns as the whole
// answer.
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

// A TCP connection to the service from the loopback source address; invalid when it cannot connect.
plat::Socket ConnectFrom(const plat::Ipv4Endpoint& service, const char* from) {
    plat::Socket socket = plat::OpenTcp();
    sockaddr_in local{};
    local.sin_family = AF_INET;
    plat::ParseIpv4(from, local.sin_addr.s_addr);
    if (::bind(socket.Fd(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        !plat::ConnectTcp(socket, service, kDeadlineMs))
        return {};
    return socket;
}

// The name has to fit into deviceName, as its full length is copied without a check.
rec::HndsBytes<rec::kHndsQuerySize> QueryFor(const char* name) {
    rec::HndsQuery query;
    std::memcpy(query.deviceName.data(), name, std::strlen(name));
    return query.Encode();
}

// Takes one station from an unknown logon through registration to a lookup. The order matters,
// since the first logon is expected to find no registration. The second run never logs the station
// on, so its answer can come only from the file.
TEST(DdnsProgramTest, AnswersLookupsAndKeepsItsTableAcrossARestart) {
    std::string database = ::testing::TempDir() + "ddnsd_program_" + std::to_string(getpid()) + ".db";
    // A file left by an earlier run with the same process id could already hold the station and
    // spoil the first expectation.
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
        // The registration carries ports but no address, so this one was taken from the connection
        // it arrived on.
        EXPECT_STREQ(answer.address.data(), "127.0.0.1");
        EXPECT_EQ(answer.transportPort, 9880);
        EXPECT_EQ(answer.controlPort, 9881);
        // Stopped explicitly, so that the exit status is checked as well.
        EXPECT_EQ(ddnsd.Stop(), 0);
    }
    {
        RunningService ddnsd(database);
        ASSERT_TRUE(ddnsd.Ready());
        // Asked over UDP although the station was registered over TCP, as both serve the same
        // table.
        auto found = OverUdp(ddnsd.Udp(), QueryFor("station7"));
        ASSERT_EQ(found.size(), rec::kHndsQueryAnswerSize);
        EXPECT_EQ(rec::DecodeQueryAnswer(found.data(), found.size())->result, rec::HNDS_QUERY_FOUND);
        // 1100 is 0x44C, so the low byte of the result, at offset 8, is 0x4C.
        EXPECT_EQ(OverUdp(ddnsd.Udp(), QueryFor("nobody"))[8], 0x4C);  // 1100, not found
    }
    std::remove(database.c_str());
}

// The table holds the identities, with which anyone could log on as those stations.
TEST(DdnsProgramTest, TheStationTableIsForItsOwnerOnly) {
    // Two cases: a file that ddnsd has to create, and one that already exists and is readable by
    // others.
    const std::string fresh = ::testing::TempDir() + "ddnsd_private_" + std::to_string(getpid()) + ".db";
    const std::string older = ::testing::TempDir() + "ddnsd_older_" + std::to_string(getpid()) + ".db";
    std::remove(fresh.c_str());
    std::remove(older.c_str());
    // The umask can take bits away from the mode given to open, so fchmod sets 0644 explicitly;
    // with a umask of 077 the file would already be private and the case would test nothing.
    const int fd = ::open(older.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ::fchmod(fd, 0644);
    ::close(fd);
    // A failed stat gives 07777, which can never pass for the expected 0600.
    const auto modeOf = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777u;
    };
    for (const std::string& database : {fresh, older}) {
        RunningService ddnsd(database);
        ASSERT_TRUE(ddnsd.Ready()) << database;
        const rec::BoardIdentityBytes identity = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
        // The mode is looked at after a logon has been answered, while the service has the
        // database open.
        ASSERT_EQ(OverUdp(ddnsd.Udp(), rec::HndsLogonRequest{9880, 9881, identity}.Encode()).size(),
                  rec::kHndsLogonAnswerSize);
        EXPECT_EQ(modeOf(database), 0600u) << database;
        EXPECT_EQ(ddnsd.Stop(), 0);
        std::remove(database.c_str());
    }
}

// The answer to a lookup over TCP from the source address (empty when the service closed the
// connection unanswered).
std::vector<uint8_t> LookupOverTcpFrom(const plat::Ipv4Endpoint& service, const char* from) {
    // An empty result is a normal outcome here, not a test failure: callers compare the size to
    // tell whether the address was served.
    plat::Socket socket = ConnectFrom(service, from);
    const auto query = QueryFor("nobody");
    if (!socket.Valid() || !plat::SendAll(socket, query.data(), query.size())) return {};
    socket.SetReceiveTimeout(kDeadlineMs);
    std::vector<uint8_t> answer(512);
    const long size = plat::ReceiveOnce(socket, answer.data(), answer.size());
    answer.resize(size > 0 ? static_cast<size_t>(size) : 0);
    return answer;
}

// One address holding many slow connections gets a few places; lookups from every other address
// are answered meanwhile, and the slow address itself once its connections' deadline is over.
TEST(DdnsProgramTest, SlowConnectionsFromOneAddressLeaveTheOthersTheirLookups) {
    const std::string database = ::testing::TempDir() + "ddnsd_slow_" + std::to_string(getpid()) + ".db";
    std::remove(database.c_str());
    RunningService ddnsd(database);
    ASSERT_TRUE(ddnsd.Ready());
    // Holding the sockets here keeps the connections open from this side until the test ends.
    std::vector<plat::Socket> slow;
    for (int i = 0; i < 70; ++i) {
        // The system completes a TCP connection before the program accepts it, so this succeeds
        // even for those the service will turn away.
        plat::Socket socket = ConnectFrom(ddnsd.Tcp(), "127.0.9.9");
        ASSERT_TRUE(socket.Valid()) << i;
        slow.push_back(std::move(socket));
    }
    // Each slow connection sends a byte of its request every 500 ms, well inside a receive's
    // time-out, while the other addresses look names up.
    std::atomic<bool> trickling{true};
    // The thread reads slow by reference, so the vector must not change before the join. No ASSERT
    // may stand between here and the join either: returning with a joinable thread would terminate
    // the test program.
    std::thread trickler([&] {
        while (trickling) {
            // The result is ignored, since the service closes some of these connections while the
            // loop runs.
            for (const auto& socket : slow) plat::SendOnce(socket, "H", 1);
            // The pause is split into five steps of 100 ms, so the thread notices the end soon
            // after the flag is cleared.
            for (int i = 0; i < 5 && trickling; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    int answered = 0;
    for (int i = 1; i <= 30; ++i) {
        const std::string from = "127.0.10." + std::to_string(i);
        answered += LookupOverTcpFrom(ddnsd.Tcp(), from.c_str()).size() == rec::kHndsQueryAnswerSize;
    }
    trickling = false;
    trickler.join();
    EXPECT_EQ(answered, 30) << "lookups from 30 other addresses while one holds 70 slow connections";

    // Up to 30 s, as the places are freed only when the service ends the slow connections. They
    // are still open on this side, so early attempts may come back empty and are repeated.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs * 3);
    bool slowAddressServed = false;
    while (!slowAddressServed && std::chrono::steady_clock::now() < deadline)
        slowAddressServed = LookupOverTcpFrom(ddnsd.Tcp(), "127.0.9.9").size() == rec::kHndsQueryAnswerSize;
    EXPECT_TRUE(slowAddressServed) << "the slow address's own lookups once its slow connections ended";
    EXPECT_EQ(ddnsd.Stop(), 0);
    std::remove(database.c_str());
}

// A request that trickles in a byte at a time is closed at its deadline (3 s from the connection),
// not kept for as long as each byte comes within a receive's time-out.
TEST(DdnsProgramTest, ARequestTricklingInIsClosedAtItsDeadline) {
    // The service has to close the connection on its own: the test keeps sending and never closes
    // first.
    const std::string database = ::testing::TempDir() + "ddnsd_trickle_" + std::to_string(getpid()) + ".db";
    std::remove(database.c_str());
    RunningService ddnsd(database);
    ASSERT_TRUE(ddnsd.Ready());
    plat::Socket socket = ConnectFrom(ddnsd.Tcp(), "127.0.11.1");
    ASSERT_TRUE(socket.Valid());
    const auto query = QueryFor("nobody");
    size_t sent = 0;
    // The peer's own pace, a byte every 400 ms, well inside a receive's time-out of 3 s.
    for (; sent < query.size(); ++sent) {
        // The first send after the service has closed can still succeed, because the reset comes
        // back only in reply to it. The break may therefore come a byte late.
        if (plat::SendOnce(socket, query.data() + sent, 1) != 1) break;
        // At this pace about 8 bytes go out in the 3 s before the deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    socket.SetReceiveTimeout(kDeadlineMs);
    uint8_t answer[64];
    // Accepts both ways a closed connection can show: 0 for an orderly end and a negative value
    // for a reset.
    EXPECT_LE(plat::ReceiveOnce(socket, answer, sizeof answer), 0) << "answered after " << sent << " bytes";
    EXPECT_EQ(ddnsd.Stop(), 0);
    std::remove(database.c_str());
}

// --help and -h print the usage on standard output and end with status 0, touching no table.
TEST(DdnsProgramTest, HelpPrintsTheUsageAndSucceeds) {
    // Neither run names a database, so this also shows that help is handled before the check for
    // --db.
    for (const char* option : {"--help", "-h"}) {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args = {DDNSD_PROGRAM, option};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, DDNSD_PROGRAM, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string printed;
        char buffer[512];
        // Reads until the child's end of the pipe closes, which needs the parent's write end
        // closed above. Reading comes before waitpid, since a child that had filled the pipe would
        // otherwise block and never exit.
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, static_cast<size_t>(n));
        close(out[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << option;
        EXPECT_NE(printed.find("usage: ddnsd --db FILE"), std::string::npos) << option << ": " << printed;
        // Checks parts of the option descriptions too, so a text reduced to its first line would
        // fail.
        for (const char* says : {"--bind ADDRESS", "--udp-port, --tcp-port", "9200 (UDP) and 9202 (TCP) by default"})
            EXPECT_NE(printed.find(says), std::string::npos) << option << ": " << says;
    }
}

// The three cases are a missing --db, a port above 65535 and an identity of 2 digits instead of
// 30. ParseOptions rejects each before the table is opened, so x.db is not created.
TEST(DdnsProgramTest, RefusesBadCommandLines) {
    for (std::vector<std::string> args : {std::vector<std::string>{DDNSD_PROGRAM},
                                          {DDNSD_PROGRAM, "--db", "x.db", "--udp-port", "70000"},
                                          {DDNSD_PROGRAM, "--db", "x.db", "--refuse", "12"}}) {
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Discards the error message and usage, which would otherwise clutter the test's output.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, DDNSD_PROGRAM, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        waitpid(pid, &status, 0);
        // Status 2 stands for a bad command line; failing to open the table or bind the ports
        // gives 1, so the two cannot be confused.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args.back();
    }
}

}  // namespace

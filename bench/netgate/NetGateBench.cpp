// Attacks on the control port from many loopback addresses (127.x.y.z), with the station's own
// limits, and what viewers meet meanwhile. Run: dvr_netgate_bench [guess|flood|all]
//   guess: ten wrong passwords for a user from ten addresses, eight more at once from eight
//          fresh ones, then the right one 0.2 s later, from a fresh /24 and from the guessers'
//          own; then guesses each from a never-used address while the owner logs in 11 times.
//   flood: 200 addresses in 8 /24s holding silent, byte-at-a-time and wrong-login connections,
//          and 60 addresses in 60 /24s reconnecting unknown-name logins; fresh viewers inside a
//          flooding /24 and elsewhere, and a known address, each try to get live video 10 times.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "FloodKit.h"
#include "ServerTestKit.h"
#include "plat/SystemTime.h"
#include "plat/Tcp.h"
#include "plat/Thread.h"

namespace {

using namespace servertest;
namespace hncs = rec::hncs;

// Bounds the wait for a login answer; Describe prints the same value when none came.
constexpr uint32_t kViewerWaitMs = 6000;

// The outcome of one login try. The defaults also stand for a failed connect, a failed send and an
// answer cut short, so test result before using the other fields. afterMs stays 0 in those cases
// and cannot raise a maximum.
struct Answer {
    int32_t result = -1;  // -1: none within the viewer's wait
    int32_t retrySeconds = 0;
    uint64_t afterMs = 0;
};

// The order of the tests matters: a negative result comes first because the other fields then hold
// nothing, and a retry time has to be tested before the plain refusal, which would otherwise cover
// it.
std::string Describe(const Answer& a) {
    char text[96];
    if (a.result < 0) std::snprintf(text, sizeof text, "no answer within %u ms", kViewerWaitMs);
    else if (a.result == hncs::LOGIN_OK) std::snprintf(text, sizeof text, "accepted after %llu ms", (unsigned long long)a.afterMs);
    else if (a.retrySeconds > 0)
        std::snprintf(text, sizeof text, "held off (try again in %d s) after %llu ms", a.retrySeconds,
                      (unsigned long long)a.afterMs);
    else std::snprintf(text, sizeof text, "refused %d after %llu ms", a.result, (unsigned long long)a.afterMs);
    return text;
}

// sentAt is the caller's clock reading from just before the send, so afterMs covers sending, the
// server's delay and receiving. Anything but a full-sized answer is returned as no answer.
Answer AwaitAnswer(const plat::Socket& control, uint64_t sentAt) {
    Answer a;
    control.SetReceiveTimeout(kViewerWaitMs);
    const Bytes bytes = Receive(control, hncs::kLoginAnswerSize);
    if (bytes.size() != hncs::kLoginAnswerSize) return a;
    const auto fields = hncs::ParseLoginAnswer(bytes.data(), bytes.size());
    a.result = fields.result;
    a.retrySeconds = fields.RetrySeconds();
    a.afterMs = plat::MonotonicMs() - sentAt;
    return a;
}

// Makes one try on a connection of its own and blocks until the answer or the timeout. The clock
// starts after the connect, so connection time is not part of afterMs.
Answer LoginOnce(ServerFixture& fixture, const std::string& source, const std::string& user,
                 const std::string& password) {
    plat::Socket control = ConnectFrom(source, fixture.ControlPort());
    if (!control.Valid()) return {};
    const uint64_t at = plat::MonotonicMs();
    const Bytes login = hncs::LoginRequest(user, password);
    if (!plat::SendAll(control, login.data(), login.size())) return {};
    return AwaitAnswer(control, at);
}

// Apart from trustedFile the defaults are left alone, so the figures follow any change to them.
rec::NetServerSettings StationSettings() {
    rec::NetServerSettings settings;  // the station's own limits and throttle
    settings.throttle.trustedFile.clear();
    return settings;
}

// Each call builds its own server, so the wrong guesses of one run do not weigh on the next. Only
// the owner's address differs between the two calls in main.
void GuessBurst(const char* owner, const char* where) {
    ServerFixture fixture(StationSettings());
    for (int i = 0; i < 10; ++i) LoginOnce(fixture, "127.60.0." + std::to_string(10 + i), "alice", "guess");
    std::vector<std::thread> guesses;
    // Sized before the threads start: each thread writes only its own slot, so no lock is needed,
    // and the slots are read after the joins.
    std::vector<Answer> guessAnswers(8);
    for (int i = 0; i < 8; ++i) {
        guesses.emplace_back([&, i] { guessAnswers[i] = LoginOnce(fixture, "127.60.0." + std::to_string(100 + i), "alice", "guess"); });
    }
    // Gives the eight guesses a head start, so that the right password arrives behind them.
    plat::SleepMs(200);
    const Answer right = LoginOnce(fixture, owner, "alice", "secret");
    for (auto& t : guesses) t.join();
    std::printf("  right password %s (%s): %s\n", where, owner, Describe(right).c_str());
    int answered = 0;
    uint64_t last = 0;
    for (const Answer& a : guessAnswers) {
        if (a.result > 0) ++answered;
        last = std::max(last, a.afterMs);
    }
    std::printf("  the eight guesses: %d answered, the last after %llu ms\n", answered, (unsigned long long)last);
}

// Eight threads guess without pause while this thread logs the owner in, one login at a time. The
// threads share only atomics.
void GuessFromFreshAddresses() {
    ServerFixture fixture(StationSettings());
    std::atomic<bool> stop{false};
    std::atomic<int> next{0};
    std::atomic<int> guessed{0};
    std::atomic<int> checked{0};
    std::vector<std::thread> guessers;
    for (int t = 0; t < 8; ++t) {
        guessers.emplace_back([&] {
            while (!stop) {
                const int n = next++;  // a never-used address in a never-used /24 each time
                // For n = 300 this gives 127.101.44.1. The second number starts at 100, which
                // keeps the guessers apart from the owner's 127.90.x.1 addresses.
                const std::string source = "127." + std::to_string(100 + n / 256) + "." + std::to_string(n % 256) + ".1";
                const Answer a = LoginOnce(fixture, source, "alice", "guess" + std::to_string(n));
                if (a.result > 0) ++guessed;
                // guessed counts every refusal, held-off ones included; checked counts only those
                // where the server reported the password itself as wrong.
                if (a.result == hncs::LOGIN_BAD_PASSWORD) ++checked;
            }
        });
    }
    while (guessed < 20) plat::SleepMs(10);
    int accepted = 0, heldOff = 0, none = 0;
    uint64_t longest = 0;
    const uint64_t began = plat::MonotonicMs();
    // Guessing is already under way, so the counts so far are subtracted later to leave only
    // guesses answered during the owner's logins.
    const int guessedBefore = guessed;
    const int checkedBefore = checked;
    for (int i = 0; i < 11; ++i) {
        const Answer a = LoginOnce(fixture, "127.90." + std::to_string(i) + ".1", "alice", "secret");
        if (a.result == hncs::LOGIN_OK) ++accepted;
        else if (a.result > 0) ++heldOff;
        else ++none;
        if (a.result > 0) longest = std::max(longest, a.afterMs);
    }
    const double seconds = (plat::MonotonicMs() - began) / 1000.0;
    const int guessesDuring = guessed - guessedBefore;
    const int checksDuring = checked - checkedBefore;
    // The flag is set before the server stops, so the guessers leave their loop instead of trying
    // again. The counts and the time were taken above, so logins cut off here do not alter them.
    stop = true;
    fixture.server->Stop();
    for (auto& t : guessers) t.join();
    std::printf("  11 right logins, each from a fresh /24: %d accepted, %d held off, %d unanswered; slowest answer %llu ms\n",
                accepted, heldOff, none, (unsigned long long)longest);
    std::printf("  guesses meanwhile: %d answered in %.1f s, %d of them checked (%.2f checks per second)\n",
                guessesDuring, seconds, checksDuring, checksDuring / seconds);
}

// The argument inside must be the prefix of a /24 that sources really floods, or the first printed
// row is mislabelled.
void Flood(const char* what, const std::vector<FloodSource>& sources, int socketsPerSource, const std::string& inside) {
    ServerFixture fixture(StationSettings());
    LiveFeed feed(*fixture.server);
    const std::string known = "127.250.0.1";
    // This login comes before the flood starts, which is what makes the address a known one in the
    // rows below.
    ViewerGetsLiveVideo(fixture, known);
    int counts[3] = {};
    uint64_t slowest[3] = {};
    uint64_t connects = 0;
    double seconds = 0;
    const uint64_t sentBefore = feed.Sent();
    const uint64_t began = plat::MonotonicMs();
    {
        ControlFlood flood(fixture.ControlPort(), sources, socketsPerSource, 8);
        // With 200 sources of 4 sockets each, 800 are held and the viewers wait for 3200 connects,
        // so they meet a flood that has already been reconnecting.
        const uint64_t held = sources.size() * static_cast<uint64_t>(socketsPerSource);
        while (flood.Connects() < 4 * held) plat::SleepMs(10);
        for (int i = 0; i < 10; ++i) {
            // The first two addresses change with each pass, so they are fresh every time; the
            // known one is reused. The three try in turn and do not compete with one another.
            const std::string who[3] = {inside + std::to_string(200 + i), "127.251.0." + std::to_string(10 + i), known};
            for (int k = 0; k < 3; ++k) {
                uint64_t waited = 0;
                std::string why;
                if (ViewerGetsLiveVideo(fixture, who[k], &waited, &why)) {
                    ++counts[k];
                    slowest[k] = std::max(slowest[k], waited);
                } else {
                    std::printf("    (%s did not: %s)\n", who[k].c_str(), why.c_str());
                }
            }
        }
        // Read while the flood object still exists; it is gone after this block, before anything
        // is printed.
        connects = flood.Connects();
        seconds = (plat::MonotonicMs() - began) / 1000.0;
    }
    const double fed = (feed.Sent() - sentBefore) / seconds;
    std::printf("  %s (%llu connections in %.1f s):\n", what, (unsigned long long)connects, seconds);
    const char* names[3] = {"fresh address inside a flooding /24", "fresh address elsewhere", "known address"};
    for (int k = 0; k < 3; ++k)
        std::printf("    %-38s %2d of 10 got live video, slowest %llu ms\n", names[k], counts[k],
                    (unsigned long long)slowest[k]);
    std::printf("    live feed: %.1f pictures/s (50 asked), longest send %llu us\n", fed,
                (unsigned long long)feed.LongestSendUs());
}

}  // namespace

// The exit status is 0 whatever the figures say, so the printed lines have to be read. An unknown
// mode runs nothing.
int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "all";
    if (mode == "guess" || mode == "all") {
        std::printf("guessing alice's password (checks spaced out up to 2 s after ten wrong ones):\n");
        GuessBurst("127.61.0.1", "from a fresh /24");
        GuessBurst("127.60.0.200", "from a fresh address in the guessers' /24");
        GuessFromFreshAddresses();
    }
    if (mode == "flood" || mode == "all") {
        std::printf("flooding the control port:\n");
        Flood("200 addresses in 8 /24s: silent, byte-at-a-time, wrong logins",
              FloodSources(256, 8, 25, {Hog::Silent, Hog::ByteAtATime, Hog::WrongLogin}), 4, "127.1.0.");
        Flood("60 addresses in 60 /24s reconnecting unknown-name logins", FloodSources(1024, 60, 1, {Hog::UnknownName}),
              4, "127.4.0.");
    }
    return 0;
}

// ddnsd: the DDNS service stations log on to and viewers look station names up with.
#include <csignal>
#include <cstdio>
#include <pthread.h>

#include "Options.h"
#include "ddnsd/DdnsServer.h"
#include "ddnsd/StationTable.h"

int main(int argc, char** argv) {
    ddnsd::ProgramOptions options;
    std::string error;
    if (!ddnsd::ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "ddnsd: %s\n%s", error.c_str(), ddnsd::Usage());
        return 2;
    }
    if (options.help) {
        std::fputs(ddnsd::Usage(), stdout);
        return 0;
    }

    // The serving threads inherit the blocked signals; the main thread waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    ddnsd::StationTable table;
    if (!table.Open(options.databasePath)) {
        std::fprintf(stderr, "ddnsd: cannot open the station table %s\n", options.databasePath.c_str());
        return 1;
    }
    ddnsd::DdnsService service(table, options.service);
    ddnsd::DdnsServer server(service, options.server);
    if (!server.Start()) {
        std::fprintf(stderr, "ddnsd: cannot bind the service ports\n");
        return 1;
    }
    std::printf("ddnsd: udp port %u, tcp port %u\n", server.UdpPort(), server.TcpPort());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    server.Stop();
    table.Close();
    return 0;
}

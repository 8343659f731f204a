// Which connections may wait for a login, and which session slot a login request takes. A
// connection still to prove itself (in the gate, or in a slot with its first login being
// checked) counts against its address and its /24, and so does what they failed lately (the
// failure ledger: refused logins, logins that were no protocol, connections that never sent a
// login). When room runs out, a newcomer takes the place of the waiting connection under the
// most pressure (the address that failed most, then logins that wait for the turn of a name
// being guessed at, then addresses that have not logged in before, then the /24 that failed
// most, then the most crowded /24 and address, then the oldest), provided that one is under at
// least as much pressure as the newcomer itself: a host opening connections again and again
// only ever replaces its own kind, and a viewer whose address has not failed takes the place of
// one that has, even inside a flooding /24.
#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "NetLogEvents.h"
#include "rec/NetServer.h"

namespace rec {
namespace {

uint32_t SubnetOf(uint32_t address) { return FailureLedger::SubnetOf(address); }

struct Pressure {
    int failed = 0;         // failures of the address
    int waits = 0;          // 1: its login waits for the turn of a name being guessed at
    int stranger = 0;       // 1: the address has not logged in before
    int subnetFailed = 0;   // failures of its /24
    int subnet = 0;         // connections waiting from its /24
    int address = 0;        // connections waiting from the address
    auto operator<=>(const Pressure&) const = default;
};

// Connections waiting to prove themselves, counted per address and per /24.
class WaitingCensus {
public:
    void Add(uint32_t address) {
        ++byAddress_[address];
        ++bySubnet_[SubnetOf(address)];
    }
    int FromAddress(uint32_t address) const { return Count(byAddress_, address); }
    int FromSubnet(uint32_t address) const { return Count(bySubnet_, SubnetOf(address)); }
    Pressure Of(uint32_t address, bool known, bool waits, const FailureLedger::Standing& failed) const {
        return {failed.address, waits ? 1 : 0, known ? 0 : 1, failed.subnet, FromSubnet(address), FromAddress(address)};
    }

private:
    static int Count(const std::unordered_map<uint32_t, int>& counts, uint32_t key) {
        const auto it = counts.find(key);
        return it == counts.end() ? 0 : it->second;
    }
    std::unordered_map<uint32_t, int> byAddress_;
    std::unordered_map<uint32_t, int> bySubnet_;
};

}  // namespace

bool NetServer::IsKnownAddress(uint32_t address) const {
    return std::find(knownAddresses_.begin(), knownAddresses_.end(), address) != knownAddresses_.end();
}

void NetServer::RememberAddress(uint32_t address) {
    // Most recent last; the oldest is forgotten when the list is full.
    const auto it = std::find(knownAddresses_.begin(), knownAddresses_.end(), address);
    if (it != knownAddresses_.end()) knownAddresses_.erase(it);
    if (knownAddresses_.size() >= kMaxKnownAddresses) knownAddresses_.erase(knownAddresses_.begin());
    knownAddresses_.push_back(address);
}

// The session lock is held.
static Pressure PressureOf(const WaitingCensus& census, uint32_t address, bool known, bool waits,
                           FailureLedger& ledger, uint64_t now) {
    return census.Of(address, known, waits, ledger.Of(address, now));
}

bool NetServer::WouldWaitForTurn(const GateEntry& entry) {
    if (!entry.ready) return false;
    const uint8_t* userField = entry.login.At(hncs::kLoginUserOffset);
    return users_.HasUser(userField) && throttle_.CheckGapMs(FieldText(userField, hncs::kNameFieldSize), Now()) > 0;
}

void NetServer::OrderByLeastPressure(const std::vector<GateEntry>& entries, std::vector<size_t>& ready) {
    // A freed slot goes to the connection under the least pressure, then to the one that has
    // waited longest: a viewer that came alone is not queued behind a flood's logins.
    WaitingCensus census;
    {
        std::lock_guard guard(sessionsLock_);
        for (const auto& entry : entries) census.Add(entry.peer.address);
        for (const auto& session : sessions_) {
            if (session->Waiting() && !session->ending_) census.Add(session->peer_.address);
        }
        std::vector<std::pair<Pressure, uint64_t>> keys(entries.size());
        for (size_t i : ready) {
            const uint32_t address = entries[i].peer.address;
            keys[i] = {PressureOf(census, address, IsKnownAddress(address), WouldWaitForTurn(entries[i]),
                                  throttle_.Ledger(), Now()),
                       entries[i].order};
        }
        std::sort(ready.begin(), ready.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    }
}

NetServer::GateDecision NetServer::AdmitToGate(const std::vector<GateEntry>& entries, const plat::Ipv4Endpoint& peer,
                                               size_t& victim) {
    std::lock_guard guard(sessionsLock_);
    WaitingCensus census;
    int sameSubnetInGate = 0;
    for (const auto& entry : entries) {
        census.Add(entry.peer.address);
        if (SubnetOf(entry.peer.address) == SubnetOf(peer.address)) ++sameSubnetInGate;
    }
    bool slotToBeHad = false;
    for (const auto& session : sessions_) {
        if (!session->LoggedIn()) slotToBeHad = true;
        if (session->Waiting() && !session->ending_) census.Add(session->peer_.address);
    }
    // Sixteen viewers logged in: the seventeenth connection is closed at once, without a message.
    if (!slotToBeHad) return GateDecision::Refuse;
    census.Add(peer.address);
    // One address never has more than a few connections waiting: the rest of them are its own.
    if (census.FromAddress(peer.address) > settings_.maxPendingPerAddress) return GateDecision::Refuse;
    const bool full = static_cast<int>(entries.size()) >= settings_.maxWaiting;
    const bool subnetFull = sameSubnetInGate >= settings_.maxWaitingPerSubnet;
    if (!full && !subnetFull) return GateDecision::Admit;

    FailureLedger& ledger = throttle_.Ledger();
    const uint64_t now = Now();
    const Pressure newcomer = PressureOf(census, peer.address, IsKnownAddress(peer.address), false, ledger, now);
    std::optional<size_t> chosen;
    Pressure chosenPressure;
    for (size_t i = 0; i < entries.size(); ++i) {
        const uint32_t address = entries[i].peer.address;
        // Room in the gate but not for this /24: the place is taken from the same /24.
        if (!full && SubnetOf(address) != SubnetOf(peer.address)) continue;
        const Pressure pressure =
            PressureOf(census, address, IsKnownAddress(address), WouldWaitForTurn(entries[i]), ledger, now);
        if (pressure < newcomer) continue;
        if (!chosen || pressure > chosenPressure ||
            (pressure == chosenPressure && entries[i].order < entries[*chosen].order)) {
            chosen = i;
            chosenPressure = pressure;
        }
    }
    NoteTurnedAway(true);
    if (!chosen) return GateDecision::Refuse;
    victim = *chosen;
    return GateDecision::Replace;
}

NetServer::Placement NetServer::PlaceLogin(GateEntry& entry, const std::vector<GateEntry>& entries) {
    NetSession* placed = nullptr;
    {
        std::lock_guard guard(sessionsLock_);
        WaitingCensus census;
        for (const auto& waiting : entries) census.Add(waiting.peer.address);
        NetSession* freeSlot = nullptr;
        int strangersWaiting = 0;
        bool someEnding = false;
        for (const auto& session : sessions_) {
            if (!session->InUse()) {
                if (!freeSlot) freeSlot = session.get();
                continue;
            }
            if (session->ending_) {
                someEnding = true;
                continue;
            }
            if (!session->Waiting()) continue;
            census.Add(session->peer_.address);
            if (!IsKnownAddress(session->peer_.address)) ++strangersWaiting;
        }
        const bool known = IsKnownAddress(entry.peer.address);
        // The last few slots are kept for addresses that have logged in before.
        if (freeSlot && (known || strangersWaiting < settings_.maxPending)) {
            SetControlSendTimeout(entry.socket);
            freeSlot->Attach(std::move(entry.socket), entry.peer, nextConnectionId_++, entry.arrivedMs);
            freeSlot->TakeLogin(entry.framer, entry.login);
            placed = freeSlot;
        } else if (entry.evictionAsked && someEnding) {
            return Placement::Waits;  // the slot made for it is being freed
        } else {
            FailureLedger& ledger = throttle_.Ledger();
            const uint64_t now = Now();
            const Pressure newcomer = PressureOf(census, entry.peer.address, known, WouldWaitForTurn(entry), ledger, now);
            NetSession* victim = nullptr;
            Pressure victimPressure;
            for (const auto& session : sessions_) {
                if (!session->Waiting() || session->ending_) continue;
                const uint32_t address = session->peer_.address;
                const Pressure pressure =
                    PressureOf(census, address, IsKnownAddress(address), session->awaitingTurn_, ledger, now);
                if (pressure < newcomer) continue;
                if (!victim || pressure > victimPressure ||
                    (pressure == victimPressure && session->attachedAtMs_ < victim->attachedAtMs_)) {
                    victim = session.get();
                    victimPressure = pressure;
                }
            }
            // Only connections still to prove themselves crowding the slots make a flood; sixteen
            // viewers logged in do not.
            NoteTurnedAway(victim || strangersWaiting > 0 || someEnding);
            // No place to take: it waits its turn for a slot being freed, or freed soon (logins
            // being checked end within seconds), which goes to the least pressure first; at its
            // deadline in the gate it is answered that there is no room.
            if (!victim) return Placement::Waits;
            // Its receive is cut, not its answer: a login it is checking is still answered.
            victim->ending_ = true;
            victim->control_.ShutdownReceive();
            entry.evictionAsked = true;
            return Placement::Waits;
        }
    }
    placed->Wake();
    return Placement::Placed;
}

void NetServer::NoteTurnedAway(bool forRoom) {
    if (!forRoom) return;
    std::lock_guard guard(floodLock_);
    lastTurnedAwayMs_ = Now();
    if (flooded_) return;
    flooded_ = true;
    const unsigned port = control_.BoundPort();
    std::fprintf(stderr,
                 "network: the control port %u is flooded by connections that do not log in; viewers may have to "
                 "wait\n",
                 port);
    PostNetPortEvent(engine_, KVL_NET_PORT_FLOODED, static_cast<uint16_t>(port));
}

void NetServer::EndFloodIfQuiet(uint64_t now) {
    std::lock_guard guard(floodLock_);
    if (!flooded_ || now < lastTurnedAwayMs_ + settings_.floodQuietMs) return;
    flooded_ = false;
    const unsigned port = control_.BoundPort();
    std::fprintf(stderr, "network: the flood of connections on the control port %u is over\n", port);
    PostNetPortEvent(engine_, KVL_NET_PORT_FLOOD_OVER, static_cast<uint16_t>(port));
}

bool NetServer::FloodReported() {
    std::lock_guard guard(floodLock_);
    return flooded_;
}

}  // namespace rec

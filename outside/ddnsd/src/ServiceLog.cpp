/*
 * Writes log lines about requests, at most one per sender address and second, and makes received
 * bytes printable. Note counts the requests it holds back and adds that count to the sender's next
 * line. It writes its text as given, so escaping with Printable is up to the caller.
 */
#include "ddnsd/ServiceLog.h"

#include <cstdio>

#include "plat/Socket.h"

namespace ddnsd {
namespace {

// Senders remembered at most; beyond it those not heard from in this second are forgotten.
constexpr size_t kMostSendersKept = 4096;

void Escape(std::string& shown, unsigned char c) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
    shown += escaped;
}

// The length of the well-formed UTF-8 sequence of a printable character at text[i], 0 when
// there is none (C1 controls, surrogates and over-long forms are not printable).
size_t PrintableSequence(const std::string& text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80u) return 0;
        code = code << 6 | (byte(i + k) & 0x3Fu);
    }
    // The smallest code that needs each length, indexed by length. E0 80 AF decodes to 0x2F in
    // three bytes, below 0x800, and so is refused as over-long.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code < 0xA0) return 0;
    return length;
}

}  // namespace

std::string Printable(const std::string& bytes) {
    std::string shown;
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // Quotes and backslashes are escaped too, so a \x in the result can only come from Escape.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            shown += static_cast<char>(c);
            ++i;
        } else if (const size_t length = c >= 0x80 ? PrintableSequence(bytes, i) : 0) {
            shown.append(bytes, i, length);
            i += length;
        } else {
            // Only one byte is consumed, so reading resumes right after it: C3 28 becomes \xc3
            // followed by "(".
            Escape(shown, c);
            ++i;
        }
    }
    return shown;
}

ServiceLog::ServiceLog(Writer writer) : writer_(std::move(writer)) {}

bool ServiceLog::Note(uint32_t address, int64_t nowSeconds, const std::string& text) {
    if (senders_.size() >= kMostSendersKept && !senders_.count(address)) Forget(nowSeconds);
    auto [it, added] = senders_.try_emplace(address);
    Sender& sender = it->second;
    // A sender just added is not compared, as it has no earlier line. With three requests in
    // second 100 and one in 101, the first is logged, two are counted, and the line in 101 reports
    // 2 more.
    if (!added && sender.second == nowSeconds) {
        ++sender.heldBack;
        return false;
    }
    std::string line = "ddnsd: " + text + " from " + plat::FormatIpv4(address);
    if (sender.heldBack > 0) line += " (" + std::to_string(sender.heldBack) + " more requests not logged)";
    sender = {nowSeconds, 0};
    if (writer_) {
        writer_(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    return true;
}

void ServiceLog::Forget(int64_t nowSeconds) {
    for (auto it = senders_.begin(); it != senders_.end();) {
        it = it->second.second != nowSeconds ? senders_.erase(it) : std::next(it);
    }
}

}  // namespace ddnsd

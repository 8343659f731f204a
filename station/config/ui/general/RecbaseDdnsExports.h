#pragma once

#include "DdnsExports.h"
#include "Recbase.h"

// The registration dialog's DDNS calls, forwarded to the engine's exports as they are.
class RecbaseDdnsExports : public DdnsExports {
public:
    int GetLogonResult(int* result, int* detail) override { return KvlDDnsGetLogonResult(result, detail); }
    int GetLogonName(char name[12]) override { return KvlDDnsGetLogonName(name); }
    int GetRegName(char name[12]) override { return KvlDDnsGetRegName(name); }
    int Register(const char* utf8Name) override { return KvlDDnsHostRegiste(utf8Name); }
    int GetRegResult(int* result) override { return KvlDDnsGetRegResult(result); }
};

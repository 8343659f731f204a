#pragma once

#include "Recbase.h"

// The engine's DDNS client as the registration dialog uses it, one for one with the KvlDDns...
// exports, so the dialog can be tried against a stand-in. RecbaseDdnsExports.h forwards to the
// engine. Each returns 0 or the engine's error code.
class DdnsExports {
public:
    virtual ~DdnsExports() = default;
    virtual int GetLogonResult(int* result, int* detail) = 0;
    virtual int GetLogonName(char name[12]) = 0;
    virtual int GetRegName(char name[12]) = 0;
    virtual int Register(const char* utf8Name) = 0;
    virtual int GetRegResult(int* result) = 0;
};


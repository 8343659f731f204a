/*
 * Supplies the two value types the component layer passes around: signed 32-bit result codes,
 * where failures have the top bit set and so are negative, and the 128-bit identity that is parsed
 * from text, compared by value and written back in one canonical spelling.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace plat::com {

using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);
inline constexpr HRESULT SELFREG_E_TYPELIB = static_cast<HRESULT>(0x80040200);
inline constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201);
inline constexpr HRESULT REGDB_E_WRITEREGDB = static_cast<HRESULT>(0x80040151);

// Tests only the sign, so S_FALSE (1) counts as success too; a caller that must tell yes from no,
// as with CanUnloadNow, compares with S_OK instead.
inline bool Succeeded(HRESULT hr) { return hr >= 0; }

// A 128-bit class, interface or category identity.
struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};

    // Reads "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional, any case).
    static std::optional<Guid> Parse(const std::string& text);
    // Upper-case text with braces, the form the key store keeps.
    std::string ToString() const;
    // Compares the three numbers and all eight bytes of data4.
    bool operator==(const Guid& other) const = default;
};

}  // namespace plat::com

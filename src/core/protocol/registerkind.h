#pragma once
// The two registers as the wire names them: each register's name, its list
// path and the member that holds its number. The client's pages, the server's
// routes and storage, and darta-tool all take these from here.

#include <array>
#include <string_view>

enum class RegisterKind { Darta, Chalani };

namespace protocol {

struct RegisterWire
{
    RegisterKind kind;
    std::string_view name;        // "darta": as the server's tables and commands name it
    std::string_view pathSegment; // "dartas"
    std::string_view listPath;    // "/dartas"
    std::string_view numberKey;   // "dartaNumber"
};

inline constexpr std::array<RegisterWire, 2> kRegisters = {{
    {RegisterKind::Darta, "darta", "dartas", "/dartas", "dartaNumber"},
    {RegisterKind::Chalani, "chalani", "chalanis", "/chalanis", "chalaniNumber"},
}};

[[nodiscard]] constexpr const RegisterWire &wire(RegisterKind kind)
{
    return kRegisters[kind == RegisterKind::Darta ? 0 : 1];
}

} // namespace protocol

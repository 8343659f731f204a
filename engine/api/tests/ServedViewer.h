#pragma once
// Starts the engine's network server on free ports with one administrator and logs a viewer in
// on both of its connections.
#include <gtest/gtest.h>

#include "Recbase.h"
#include "ServerHolder.h"
#include "ServerTestKit.h"
#include "fmt/HncsProtocol.h"

namespace enginetest {

inline void ServeAndLogIn(servertest::Viewer& viewer) {
    ASSERT_EQ(KvlNetSetPort(0, 0), 0);
    ASSERT_EQ(KvlNetAddUser("admin", "1234", 1), 0);
    ASSERT_EQ(KvlNetServerStart(), 0);
    rec::NetServer* server = rec::Server();
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(servertest::WaitUntil([&] { return server->BoundControlPort() != 0 && server->BoundTransportPort() != 0; }));
    viewer.control = servertest::Connect(server->BoundControlPort());
    ASSERT_EQ(servertest::LoginAnswerFor(viewer.control, "admin", "1234").size(), rec::hncs::kLoginAnswerSize);
    viewer.transport = servertest::Connect(server->BoundTransportPort());
    ASSERT_TRUE(servertest::WaitUntil([&] { return server->TransportsConnected() == 1; }));
}

}  // namespace enginetest

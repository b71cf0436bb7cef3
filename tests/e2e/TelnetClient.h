// The harness's telnet client: between the caller's terminal (a pty in raw mode, whose master the
// harness reads through libvterm) and a TCP connection to the door. It answers the door's option
// negotiation as a client in character mode does, takes the commands out of what the door sends (a
// doubled 255 is one byte again) and doubles every 255 the caller's side sends, so that a receiver on
// the caller's side gets the engine's bytes as they were. Written apart from the door's own codec, so
// that each checks the other. Either side closing closes the other: the caller's side closed is the
// caller hanging up, the connection closed is the door gone.
#pragma once

#include <mutex>
#include <string>
#include <thread>

namespace e2e {

struct TelnetClient {
    int tty = -1;     // the pty slave: the caller's terminal's side
    int socket = -1;  // the connection to the door
    bool refuseBinary = false;  // a client that will not go binary: Enter goes out as CR NUL
    int wake[2] = {-1, -1};
    bool stop = false;
    std::thread thread;
    mutable std::mutex lock;
    std::string commands;  // every telnet command the door sent, as sent
    std::string answers;   // every answer sent back
    std::string flood;     // once set: the client reads nothing more and sends these bytes over and over
    size_t flooded = 0;    // bytes of the flood the connection has taken

    TelnetClient() = default;
    TelnetClient(const TelnetClient&) = delete;
    TelnetClient& operator=(const TelnetClient&) = delete;
    ~TelnetClient();
};

// Takes both descriptors over and starts the client.
bool StartTelnetClient(TelnetClient& client, int tty, int socket, bool refuseBinary);

// From now on the client stops reading what the door sends and sends `bytes` again and again, as fast as
// the connection takes them, until the door is gone.
void StartFlood(TelnetClient& client, const std::string& bytes);
// How many bytes of the flood the connection has taken so far.
size_t Flooded(TelnetClient& client);

// A connected pair of TCP sockets over 127.0.0.1 on an ephemeral port: the client's end and the end the
// door is given.
bool ConnectOverLoopback(int& clientEnd, int& doorEnd);

}  // namespace e2e

// The front-end's command lines ("port N handshake both sx|sb|sz [-m] FILE") and the protocol table
// that turns the engine word into the engine's arguments, its log letter and its block size.
#pragma once

#include <string>
#include <vector>

struct DszProtocol {
    const char* word;                     // the engine word of the command line
    bool moby;                            // "-m" follows the word
    std::vector<std::string> engineArgs;  // the engine and its options; the file name follows "--"
    char logCode;                         // the log letter for a file sent
    unsigned blockSize;
    bool streams;  // ZModem streams its blocks; XModem and YModem wait for the answer to each one
};

const std::vector<DszProtocol>& DszProtocols();

struct DszRequest {
    const DszProtocol* protocol = nullptr;  // null when the command line is not understood
    int port = 0;
    std::string file;                        // as written on the command line
    std::string problem;                     // why the command line is not understood
};

extern const char* const kDszUsage;

// Words are compared without regard to letter case, as DOS programs take their options.
bool DszWordIs(const std::string& word, const char* expected);

// args are the command-line words after the program name.
DszRequest ParseDszArgs(const std::vector<std::string>& args);

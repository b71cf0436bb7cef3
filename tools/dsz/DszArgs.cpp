// Reading dsz's command line against its protocol table.
#include "dsz/DszArgs.h"

#include <algorithm>

#include "base/Text.h"

// Matches the command words one check after another and stops at the first that fails, with a null
// protocol and the reason in problem. A line that passes yields a pointer to its table row, from
// which RunEngine takes the engine's words.
const char* const kDszUsage = "usage: dsz port N handshake both sx|sb|sz [-m] FILE";

// sx alone would wait twelve minutes for a receiver that never starts; "-t 20" makes it give up
// after about half a minute, as sz and sb do by themselves.
const std::vector<DszProtocol>& DszProtocols() {
    // Static because each parsed request keeps a pointer into this table.
    static const std::vector<DszProtocol> table = {
        {"sx", false, {"sx", "-t", "20"}, 'S', 128, false},
        {"sb", false, {"sb", "-k"}, 'S', 1024, false},
        {"sz", false, {"sz"}, 'z', 1024, true},
        {"sz", true, {"sz", "--try-8k"}, 'z', 8192, true},
    };
    return table;
}

bool DszWordIs(const std::string& word, const char* expected) { return Upper(word) == Upper(expected); }

DszRequest ParseDszArgs(const std::vector<std::string>& args) {
    DszRequest request;
    auto fail = [&](std::string why) {
        request.protocol = nullptr;
        request.problem = std::move(why);
        return request;
    };
    if (args.size() < 6) return fail("too few words on the command line");
    if (!DszWordIs(args[0], "port")) return fail("expected \"port\", found \"" + args[0] + "\"");
    const std::string& port = args[1];
    // At most three digits keeps std::stoi from throwing: "007" gives 7, while "-1" and "1000" are
    // refused.
    if (port.empty() || port.size() > 3 || !std::all_of(port.begin(), port.end(), IsDigit))
        return fail("the port is not a number: \"" + port + "\"");
    request.port = std::stoi(port);
    if (!DszWordIs(args[2], "handshake") || !DszWordIs(args[3], "both"))
        return fail("expected \"handshake both\", found \"" + args[2] + " " + args[3] + "\"");
    // Only seven words can carry the option; with six, a last word "-m" is the file name.
    bool moby = args.size() == 7 && DszWordIs(args[5], "-m");
    if (args.size() != (moby ? 7u : 6u)) return fail("unexpected words after the engine word");
    // Word and option must both match: "sz" alone finds the 1024 row, "sz -m" the 8192 one, and
    // "sb -m" none.
    for (const DszProtocol& p : DszProtocols())
        if (p.moby == moby && DszWordIs(args[4], p.word)) request.protocol = &p;
    if (request.protocol == nullptr)
        return fail(moby ? "\"-m\" goes only with sz" : "unknown engine word \"" + args[4] + "\"");
    request.file = args.back();
    return request;
}

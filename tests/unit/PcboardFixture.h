// PCBoard's binary files for the tests, laid out byte by byte: records filled with a pattern that no
// field leaves in place by chance, the fields written over it, and a node folder holding PCBOARD.SYS,
// PCBOARD.DAT and a user file of three callers.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "SessionFixture.h"
#include "TempFolder.h"

struct Layout {
    std::string bytes;

    Layout(size_t size, unsigned seed) : bytes(size, '\0') {
        for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 131 + seed * 29 + 17) & 0xFF);
    }
    Layout& Text(size_t offset, std::string_view text) {
        bytes.replace(offset, text.size(), text);
        return *this;
    }
    Layout& Byte(size_t offset, int value) {
        bytes[offset] = char(value & 0xFF);
        return *this;
    }
    Layout& Int16(size_t offset, int value) { return Byte(offset, value).Byte(offset + 1, value >> 8); }
    Layout& Int32(size_t offset, long value) { return Int16(offset, int(value & 0xFFFF)).Int16(offset + 2, int(value >> 16)); }
};

inline std::string Padded(std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
}

// A caller on COM2 at 14400 on node 3, user record 3, logged on at 10:00 with 45 minutes, a 2048 K
// allowance; printer and alarm off, local display and page bell on, no sysop flag.
inline Layout PcboardSysLayout() {
    Layout r(128, 1);
    return r.Text(0, "-1").Text(2, " 0").Text(4, "-1").Text(6, " 0").Text(8, " ").Text(9, "-1").Text(11, "Y")
        .Text(12, "U").Text(13, "38400").Text(18, "14400").Int16(23, 3).Text(25, Padded("EDNA", 15))
        .Int16(52, 600).Int16(54, 0x1234).Text(56, "10:00").Int16(63, 2048).Text(80, " FRA")
        .Text(84, Padded("EDNA PRUSKE", 25)).Int16(109, 45).Byte(111, 3).Text(125, "2");
}

// Record n of the user file: last call on 92-11-30 for the caller (record 3), other values for the others.
inline Layout UserRecordLayout(int n) {
    Layout r(400, unsigned(10 + n));
    if (n != 3) return r.Text(87, "880101").Byte(107, 5).Int16(108, 1).Int16(111, 1).Int16(113, 1);
    return r.Text(87, "921130").Byte(107, 110).Int16(108, 347).Int16(111, 17).Int16(113, 2210);
}

// 90 lines; line 29 names the user file.
inline std::string PcboardDat(const std::string& userFile, int lineCount = 90) {
    std::string bytes;
    for (int n = 1; n <= lineCount; ++n) bytes += (n == 29 ? userFile : "PCBOARD.DAT line " + std::to_string(n)) + "\r\n";
    return bytes;
}

// The node's folder is the current directory. The BBS wrote its files in lower case; the configured
// path is upper case, as start-up leaves it.
struct PcboardNode : SessionFixture {
    TempFolder folder;
    std::string pcbSys = PcboardSysLayout().bytes;
    std::string userFile = UserRecordLayout(1).bytes + UserRecordLayout(2).bytes + UserRecordLayout(3).bytes;

    void SetUp() override {
        SessionFixture::SetUp();
        unsetenv("PCBDAT");
        session.dropFilePath = folder.path + "/PCBOARD.SYS";
    }
    void TearDown() override {
        unsetenv("PCBDAT");
        SessionFixture::TearDown();
    }
    // Writes pcboard.sys, pcboard.dat and the user file "users" as they stand.
    void WriteFiles() {
        WriteBytes("pcboard.sys", pcbSys);
        WriteBytes("pcboard.dat", PcboardDat(folder.path + "/USERS"));
        WriteBytes("users", userFile);
    }
};

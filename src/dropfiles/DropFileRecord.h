// The drop-file record: what the BBS's drop file told the door about the caller and the call, as its
// reader left it, and what its writer gives back. The lines a format keeps for the BBS alone stay here as
// data, as do PCBoard's two binary records. Numbers are 16-bit (int16_t) or 32-bit (int32_t) as the
// formats hold them; flags are bool, whatever form ("-1", "Y", "TRUE", ...) the file writes them in.
// Texts are CP437 byte strings.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// The drop-file format a session was started from; selects the writer at the end of the session.
enum DropFileKind : int16_t {
    kNoDropFile = 0,
    kPcboardSys = 1,
    kUsersSys = 2,
    kDoorSys = 3,
    kCallinfoBbs = 4,
    kChainTxt = 5,
    kDorinfoDef = 6,
    kSfdoorsDat = 7,
    kUserinfoDat = 8,
    kGtuserBbs = 9,
    kTribbsSys = 10,
    kDoor32Sys = 11,
};

struct DropFileRecord {
    // The format it was read from (its reader sets it first, so a failed read still says which).
    DropFileKind kind = kNoDropFile;

    // The caller.
    std::string fullName{};
    std::string firstName{};
    std::string lastName{};
    std::string alias{};
    std::string city{};
    std::string homePhone{};
    std::string dataPhone{};
    std::string password{};
    std::string birthDate{};
    int32_t securityLevel{};
    int16_t userRecord{};
    int16_t timesOn{};
    std::string lastCallDate{};
    std::string lastCallTime{};
    std::string expirationDate{};
    std::string lastFileScanDate{};
    std::string comment{};
    std::string expertMode{};
    std::string protocol{};
    std::string graphicsMode{};
    std::string languageExt{};
    std::string conference{};
    std::string conferenceList{};
    int16_t pageLength{};
    int16_t defaultColor{};
    int16_t timeCredits{};
    int16_t doorsOpened{};
    int16_t messagesLeft{};
    int16_t maxDailyFiles{};

    // Transfers and their limits.
    int32_t uploads{};
    int32_t downloads{};
    int32_t uploadTotalK{};
    int32_t downloadTotalK{};
    int32_t downloadedTodayK{};
    int32_t dailyDownloadLimitK{};
    int32_t filesDownloadedToday{};
    int32_t bytesAllowed{};

    // The line and the node.
    std::string portName{};
    int16_t commPort{};
    std::string connectSpeed{};
    std::string portSpeed{};
    std::string baudLine{};
    std::string doorSysBaud{};
    int16_t doorSysParity{};
    int16_t node{};
    // DOOR32.SYS's comm type (0 local, 1 serial, 2 telnet) and the descriptor it names.
    int16_t door32CommType{};
    int32_t door32Handle{};

    // The flags.
    bool localOnly = false;  // the caller is at the BBS's own keyboard
    bool localDisplay = false;  // the sysop's local screen shows the session
    bool ansiOn = false;
    bool colorOn = false;
    bool printerOn = false;
    bool pageBell = false;
    bool callerAlarm = false;
    bool errorCorrected = false;

    // The caller's time. The minutes left and used and the sysop's changes to them are the session's time
    // account's while it runs; they are here because the writers give them back to the BBS, and the
    // session puts them here before a writer runs.
    std::string logonTime{};
    std::string logonTimeText{};
    int16_t logonMinute{};
    int32_t logonSeconds{};
    int16_t minutesGiven{};
    int16_t minutesLeft{};
    int16_t minutesUsed{};
    int16_t timeAllowed{};
    int16_t elapsedToday{};
    int16_t timeAdjust{};
    std::string secondsLeftText{};
    std::string eventTime{};

    // The BBS and its sysop.
    std::string boardName{};
    std::string sysopName{};
    std::string doorSysSysopName{};
    std::string dorinfoSysopFirst{};
    std::string dorinfoSysopLast{};
    std::string sysopFlag{};
    std::string nodeChatStatus{};
    std::string mainDirPath{};
    std::string genDirPath{};

    // Lines kept only to be given back as they came.
    std::string doorSysLine39{};
    std::string doorSysLine40{};
    std::string dorinfoLine13{};
    std::string tribbsLine15{};
    std::string callInfoLine10{};
    int32_t callInfoLine16{};
    std::string callInfoLine18{};
    std::string callInfoLine24{};
    std::string callInfoLine27{};
    std::string callInfoLine28{};
    std::string callInfoLine32{};
    std::string callInfoLine33{};
    std::string callInfoLine34{};
    std::string callInfoLine36{};
    int32_t sfDoorsLine8{};
    std::string sfDoorsLine9{};
    std::string sfDoorsLine10{};
    int32_t sfDoorsLine16{};
    std::string sfDoorsLine17{};
    std::string sfDoorsLine18{};
    std::string sfDoorsLine19{};
    std::string sfDoorsLine20{};
    std::string sfDoorsLine22{};
    std::string sfDoorsLine23{};
    int32_t sfDoorsLine25{};
    int32_t sfDoorsLine27{};
    int32_t usersSysLong154{};
    int16_t usersSysWord226{};
    int32_t usersSysLong228{};
    int32_t usersSysLong232{};
    int16_t usersSysByte236{};
    int16_t usersSysWord250{};

    // PCBOARD.SYS's 128-byte record and USERS.SYS's first 258 bytes, kept whole from reading to writing.
    std::array<uint8_t, 128> pcbSysRecord{};
    std::array<uint8_t, 258> usersSysRecord{};
};
